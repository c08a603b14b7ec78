"""The set-up: the servers that it installs for the tests stay off, where Debian would start them at every boot."""

import os
import pty
import pwd
import select
import shutil
import signal
import subprocess
import termios
import time
from pathlib import Path

import pytest
from conftest import AS_UNKNOWN_USER, BIN, OTHER_USER, ROOT

UNITS = {
    "trap.socket": "[Socket]\nListenDatagram=162\n[Install]\nWantedBy=sockets.target\n",
    "trap.service": "[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\nRequiredBy=traps.target\n",
    "ssh.service": "[Service]\nExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\nAlias=sshd.service\n",
    "helper.service": "[Service]\nExecStart=/bin/true\n",
}
# The links of an enabled unit, by the folder below etc/systemd/system and the name of the link.
LINKS = {
    "trap.socket": ["sockets.target.wants/trap.socket"],
    "trap.service": ["multi-user.target.wants/trap.service", "traps.target.requires/trap.service"],
    "ssh.service": ["multi-user.target.wants/ssh.service", "sshd.service"],
}
MASK = "helper.service"


@pytest.fixture(params=["systemctl", "links alone"])
def path(request, tmp_path):
    """Where the commands are found: with systemctl, or without it, as in a root that has no systemd."""
    if request.param == "systemctl":
        return os.environ.get("PATH", "/usr/bin:/bin")
    bin = tmp_path / "bin"
    bin.mkdir()
    for tool in ("dirname", "find", "readlink"):
        (bin / tool).symlink_to(f"/usr/bin/{tool}")
    return str(bin)


def make_system(tmp_path, links):
    """A root with the units, the given links of each and one masked unit; its etc/systemd/system."""
    system = tmp_path / "root"
    units, config = system / "lib/systemd/system", system / "etc/systemd/system"
    units.mkdir(parents=True)
    for name, text in UNITS.items():
        (units / name).write_text(text)
        for link in links.get(name, []):
            (config / link).parent.mkdir(parents=True, exist_ok=True)
            (config / link).symlink_to(f"/lib/systemd/system/{name}")
    (config / MASK).symlink_to("/dev/null")
    return system, config


def disable_units(system, path, *command):
    script = 'source "$1"; shift; disable_units "$@"'
    return subprocess.run(["/bin/bash", "-c", script, "-", ROOT / "scripts/common.sh", system, *UNITS, *command],
                          capture_output=True, text=True, env={"PATH": path})


def test_the_units_of_the_installed_servers_are_left_disabled(tmp_path, path):
    system, config = make_system(tmp_path, LINKS)
    run = disable_units(system, path)
    assert run.returncode == 0 and run.stderr == "", run.stderr
    # The aliases go with the rest; the mask stays.
    assert [link for link in config.rglob("*") if link.is_symlink()] == [config / MASK]


@pytest.mark.parametrize("links", [LINKS, {"ssh.service": ["sshd.service"]}], ids=["all", "an alias alone"])
def test_a_unit_that_stays_enabled_is_named(tmp_path, path, links):
    system, _ = make_system(tmp_path, links)
    # A command in front of every change that makes none of them.
    run = disable_units(system, path, "--", "true")
    assert run.returncode == 1
    assert run.stderr == f"These units are still enabled: {' '.join(links)}\n"


# A Debian of the test's own, to the set-up: the packages installed and the files of each, by the package's name.
FAKE_DPKG = """#!/bin/sh
case $1 in
-W) for list in "$FAKE"/*; do echo "installed ${list##*/}"; done ;;
-L) cat "$FAKE/$2" ;;
-S) for list in "$FAKE"/*; do grep -qx "$2" "$list" && echo "${list##*/}: $2"; done ;;
esac
exit 0
"""
# Tells what it was asked to do, and does nothing.
RECORDER = '#!/bin/sh\necho "${0##*/} $*" >>"$CALLS"\n'


def fake_debian(tmp_path, packages):
    """A PATH with no sudo, whose dpkg-query knows only `packages`, and whose apt-get, invoke-rc.d and update-rc.d
    record their calls; its environment."""
    bin, files = tmp_path / "bin", tmp_path / "packages"
    bin.mkdir()
    files.mkdir()
    for package, listed in packages.items():
        (files / package).write_text("".join(f"{file}\n" for file in listed))
    for tool in ("cat", "dirname", "grep", "readlink", "sed"):
        (bin / tool).symlink_to(f"/usr/bin/{tool}")
    tools = {"dpkg-query": FAKE_DPKG, **dict.fromkeys(["apt-get", "invoke-rc.d", "update-rc.d"], RECORDER)}
    for name, text in tools.items():
        (bin / name).write_text(text)
        (bin / name).chmod(0o755)
    return {"PATH": str(bin), "FAKE": str(files), "CALLS": str(tmp_path / "calls")}


def common(script, *args, env, user=()):
    return subprocess.run([*user, "/bin/bash", "-c", f'source "$1"; shift; {script}', "-", ROOT / "scripts/common.sh",
                           *args], capture_output=True, text=True, env=env)  # fmt: skip


def listed(*names):
    lists = [(ROOT / f"scripts/packages/{name}.txt").read_text() for name in names]
    return [line for text in lists for line in text.split("\n") if line and not line.startswith("#")]


# As sudo answers a user who must give a password: -n refuses, and without a terminal it has nowhere to ask.
SUDO_WITHOUT_TERMINAL = """#!/bin/sh
echo "sudo $*" >>"$CALLS"
[ "$1" = -n ] && { echo "sudo: a password is required" >&2; exit 1; }
echo "sudo: a terminal is required to read the password" >&2
exit 1
"""
WAYS_OUT = {None: ("There is no sudo to install them with; as root, run:", "Or install sudo."),
            SUDO_WITHOUT_TERMINAL: ("sudo needs a password to install them, and there is no terminal to ask for it; as"
                                    " root, run:", "")}  # fmt: skip


# snmpd comes with snmptrapd, and Debian starts it too.
@pytest.mark.parametrize("sudo", WAYS_OUT, ids=["without sudo", "sudo without a terminal"])
@pytest.mark.parametrize("lists, servers", [("build test", "openssh-server slapd snmpd snmptrapd"), ("build", None)],
                         ids=["with servers", "without"])
def test_where_nothing_can_be_installed_the_missing_packages_and_the_way_out_are_named(tmp_path, sudo, lists, servers):
    env = fake_debian(tmp_path, {"git": ["/usr/bin/git"]})
    if sudo:
        (Path(env["PATH"]) / "sudo").write_text(sudo)
        (Path(env["PATH"]) / "sudo").chmod(0o755)
    # No terminal, as under cron or CI.
    run = common(f"install_packages {lists}", env=env, user=[shutil.which("setsid"), "-w", shutil.which("unshare"),
                                                             *AS_UNKNOWN_USER[1:]])  # fmt: skip
    assert run.returncode == 1 and "default-jdk-headless" in listed("build", "test")
    missing = " ".join(package for package in listed(*lists.split()) if package != "git")
    why, way_out = WAYS_OUT[sudo]
    # The line that installs them as the scripts do, asking nothing, and no advice to run the script as root, whose
    # build the user could not remove.
    line = f"apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends {missing}"
    assert run.stderr.startswith(f"These Debian packages are missing: {missing}\n{why}\n    {line}\n"), run.stderr
    assert "once as root" not in run.stderr and "command not found" not in run.stderr
    # The servers that Debian would start are named where the line installs some.
    assert ("Debian starts the servers among them" in run.stderr) == bool(servers), run.stderr
    if servers:
        assert f"({servers})" in run.stderr, run.stderr
    assert run.stderr.endswith(f"{way_out}\n" if way_out else "\n"), run.stderr
    # sudo is asked only whether it needs a password.
    assert not (tmp_path / "calls").exists() or (tmp_path / "calls").read_text() == "sudo -n true\n"


# An installation that makes a server's files and is stopped: as dpkg does at Ctrl-C, which the terminal sends to the
# whole group, it finishes its work and ends with 0; or the set-up alone is sent TERM or HUP, as by a service manager or
# a terminal that has gone; or, through sudo, which runs it in a terminal of its own, apt-get alone is interrupted.
STOPPED_APT_GET = """#!/bin/sh
echo "apt-get $*" >>"$CALLS"
[ "$1" = install ] || exit 0
echo /etc/init.d/ssh >"$FAKE/openssh-server"
[ -n "$TO_SET_UP" ] && kill -"$TO_SET_UP" $PPID
[ -n "$TO_ITSELF" ] && kill -"$TO_ITSELF" $$
exit 0
"""
ADMINISTRATORS_POLICY = "#!/bin/sh\nexit 0\n"


def stoppable_debian(tmp_path):
    env = fake_debian(tmp_path, {"git": ["/usr/bin/git"]})
    bin = Path(env["PATH"])
    for tool in ("chmod", "env", "rm", "tee", "true"):
        (bin / tool).symlink_to(shutil.which(tool))
    (bin / "apt-get").write_text(STOPPED_APT_GET)
    return env


# Root, and an ordinary user through sudo.
AS_WHOM = {"root": ["unshare", "--user", "--map-root-user"], "a user": AS_UNKNOWN_USER}


@pytest.mark.parametrize("as_whom", AS_WHOM)
@pytest.mark.parametrize("policy_before", [None, ADMINISTRATORS_POLICY], ids=["no policy", "the administrator's"])
@pytest.mark.parametrize("sent, signal_number", [
    ({"TO_SET_UP": "INT"}, signal.SIGINT),
    ({"TO_SET_UP": "TERM"}, signal.SIGTERM),
    ({"TO_SET_UP": "HUP"}, signal.SIGHUP),
    ({"TO_ITSELF": "INT"}, signal.SIGINT),
], ids=["INT", "TERM", "HUP", "INT to apt-get alone"])  # fmt: skip
def test_a_stopped_installation_stops_the_set_up_once_it_has_tidied_up(tmp_path, sent, signal_number, policy_before,
                                                                       as_whom):
    env = {**stoppable_debian(tmp_path), **sent}
    # For the ordinary user: a sudo that needs no password, and runs the command as it is.
    (Path(env["PATH"]) / "sudo").write_text('#!/bin/sh\n[ "$1" != -n ] || shift\nexec "$@"\n')
    (Path(env["PATH"]) / "sudo").chmod(0o755)
    policy = tmp_path / "policy-rc.d"
    if policy_before:
        policy.write_text(policy_before)
    run = subprocess.run([shutil.which("unshare"), *AS_WHOM[as_whom][1:], "/bin/bash", "-c",
                          f'source "$1"; policy_file={policy}; install_packages build; echo built', "-",
                          ROOT / "scripts/common.sh"], capture_output=True, text=True, env=env, timeout=60)  # fmt: skip
    assert run.returncode == -signal_number and "built" not in run.stdout, run.stdout + run.stderr
    said = "interrupted" if signal_number == signal.SIGINT else f"ended by {signal_number.name}"
    assert f"The installation of the packages was {said}; nothing is built.\n" in run.stderr, run.stderr
    missing = " ".join(package for package in listed("build") if package != "git")
    # The server that it installed is off.
    installed = f"apt-get update\napt-get install -y --no-install-recommends {missing}\n"
    turned_off = "invoke-rc.d --force --quiet ssh stop\nupdate-rc.d ssh disable\n"
    assert (tmp_path / "calls").read_text() == installed + turned_off
    # The policy that it put there goes, and one that was there before stays.
    assert (policy.read_text() if policy.exists() else None) == policy_before


def run_in_terminal(argv, env, keys, when, timeout=60):
    """Runs `argv` at a terminal of its own, types `keys` there once `when(terminal)` holds, and returns its wait
    status and what it printed."""
    pid, terminal = pty.fork()
    if pid == 0:
        try:
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    printed, typed, deadline = b"", False, time.monotonic() + timeout
    try:
        while time.monotonic() < deadline:
            if not typed and when(terminal):
                os.write(terminal, keys)
                typed = True
            ready, _, _ = select.select([terminal], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(terminal, 4096)
                except OSError:  # the terminal is gone with its last process
                    break
                if not chunk:
                    break
                printed += chunk
        else:
            os.kill(pid, signal.SIGKILL)
        return os.waitpid(pid, 0)[1], printed.decode(errors="replace")
    finally:
        os.close(terminal)


# Installs a server's files, and then takes its time.
INSTALLING_APT_GET = """#!/bin/sh
echo "apt-get $*" >>"$CALLS"
[ "$1" = install ] || exit 0
echo /etc/init.d/ssh >"$FAKE/openssh-server"
echo installing >>"$CALLS"
exec sleep 60
"""


def as_a_sudoer(tmp_path, rule, script):
    """The command that runs the shell `script`, with scripts/common.sh as $1, as an ordinary user whom Debian's sudo
    (with use_pty) lets do what `rule` says. The user and the sudoers exist only in a mount namespace of the test's own,
    where sudo keeps its timestamps in the test's folder and logs nothing."""
    if os.geteuid() != 0 or not shutil.which("sudo"):
        pytest.skip("only root can make a user who may use sudo, and this needs sudo")
    etc = tmp_path / "etc"
    etc.mkdir()
    user = OTHER_USER
    (etc / "passwd").write_text(Path("/etc/passwd").read_text() + f"tester:x:{user}:{user}::/nonexistent:/bin/sh\n")
    (etc / "group").write_text(Path("/etc/group").read_text() + f"tester:x:{user}:\n")
    # That of the user alone, whose password nothing can give.
    (etc / "shadow").touch(0o600)
    (etc / "shadow").write_text("tester:!:19000:0:99999:7:::\n")
    (etc / "sudoers").write_text(f"Defaults use_pty, !syslog, !lecture, timestampdir={tmp_path}/timestamps\n"
                                 'Defaults env_keep += "CALLS FAKE"\n'
                                 f"tester ALL=(ALL:ALL) {rule}\n")  # fmt: skip
    (etc / "sudoers").chmod(0o440)
    for path in (tmp_path, *tmp_path.parents):
        path.chmod(path.stat().st_mode | 0o001)
    (tmp_path / "calls").touch(0o666)
    (tmp_path / "calls").chmod(0o666)
    binds = "".join(f"mount --bind {etc / name} /etc/{name}\n" for name in ("passwd", "group", "shadow", "sudoers"))
    return [shutil.which("unshare"), "--mount", "--propagation=private", "/bin/sh", "-ec",
            f'{binds}exec setpriv --reuid={user} --regid={user} --clear-groups /bin/bash -c "$@"', "-", script,
            "-", str(ROOT / "scripts/common.sh")]  # fmt: skip


def test_ctrl_c_that_sudo_hands_to_apt_get_alone_stops_the_set_up(tmp_path):
    """sudo runs apt-get at a terminal of its own, and passes Ctrl-C on to it, so that the set-up is never interrupted
    itself and sees only how apt-get ended."""
    env = stoppable_debian(tmp_path)
    bin = Path(env["PATH"])
    (bin / "apt-get").write_text(INSTALLING_APT_GET)
    policy = tmp_path / "policy-rc.d"
    argv = as_a_sudoer(tmp_path, "NOPASSWD: ALL",
                       f'source "$1"; policy_file={policy}; install_packages build; echo went on')
    env["PATH"] = f"{bin}:/usr/bin:/bin"

    def installing(terminal):
        # Once sudo has taken the terminal's keys to pass them on, Ctrl-C there is a key, which stops nothing itself.
        return "installing" in (tmp_path / "calls").read_text() and not termios.tcgetattr(terminal)[3] & termios.ISIG

    status, printed = run_in_terminal(argv, env, b"\x03", installing)
    assert os.waitstatus_to_exitcode(status) == -signal.SIGINT and "went on" not in printed, printed
    assert "The installation of the packages was interrupted; nothing is built." in printed, printed
    assert (tmp_path / "calls").read_text().endswith("update-rc.d ssh disable\n")
    assert not policy.exists()


def test_a_sudoer_who_needs_a_password_and_has_no_terminal_is_told_the_apt_get_line(tmp_path):
    env = stoppable_debian(tmp_path)
    env["PATH"] = f"{env['PATH']}:/usr/bin:/bin"
    argv = as_a_sudoer(tmp_path, "ALL", "source \"$1\"; install_packages build")
    run = subprocess.run([shutil.which("setsid"), "-w", *argv], capture_output=True, text=True, env=env, timeout=60)
    missing = " ".join(package for package in listed("build") if package != "git")
    assert run.returncode == 1 and run.stderr == (
        f"These Debian packages are missing: {missing}\n"
        "sudo needs a password to install them, and there is no terminal to ask for it; as root, run:\n"
        f"    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends {missing}\n"
    ), run.stderr
    assert (tmp_path / "calls").read_text() == ""


def test_where_no_user_namespace_can_be_made_every_test_is_skipped_with_the_reason(tmp_path):
    bin = tmp_path / "bin"
    bin.mkdir()
    (bin / "unshare").write_text("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n")
    (bin / "unshare").chmod(0o755)
    (tmp_path / "test_sample.py").write_text(
        "def test_fails(tmp_path):\n    (tmp_path / 'big').write_bytes(b'0' * 4096)\n    assert False\n")
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    run = subprocess.run(["/usr/bin/python3", "-B", "-m", "pytest", "-q", "-rs", "-p", "no:cacheprovider", "-p",
                          "conftest", "--rootdir", tmp_path, "test_sample.py"],
                         cwd=tmp_path, capture_output=True, text=True,
                         env={**os.environ, "PATH": f"{bin}:{os.environ['PATH']}", "TMPDIR": str(temporary),
                              "PYTHONPATH": str(ROOT / "tests/cli")})
    assert run.returncode == 77, run.stdout
    reason = "no user namespace can be made here: unshare: unshare failed: Operation not permitted"
    assert "1 skipped" in run.stdout and reason in run.stdout, run.stdout
    assert list(temporary.iterdir()) == []


def test_the_benchmark_is_skipped_with_the_reason_where_no_user_namespace_can_be_made(tmp_path):
    bin = tmp_path / "bin"
    bin.mkdir()
    (bin / "unshare").write_text("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n")
    (bin / "unshare").chmod(0o755)
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    run = subprocess.run(["/usr/bin/python3", "-B", ROOT / "bench/programs", "--quick"], capture_output=True, text=True,
                         env={**os.environ, "PATH": f"{bin}:{os.environ['PATH']}", "TMPDIR": str(temporary)},
                         timeout=600)  # fmt: skip
    reason = "no user namespace can be made here: unshare: unshare failed: Operation not permitted"
    assert run.returncode == 0 and run.stderr == f"Skipped: {reason}\n", run.stderr
    # No corpus is made for it.
    assert list(temporary.iterdir()) == []


# Records each step of the checks, in place of the step.
STEP = '#!/bin/sh\necho "${0##*/}" "$@" >>"$CALLS"\n'
STEPS = "test\nformat --check\ntidy\ntest asan\ntest fuzz -R ^fuzz\\.\ntest-big-endian\nprograms --quick\n"


@pytest.mark.parametrize("repository, said, steps", [
    (None, "The files could not be searched for merge markers (git grep ended with 127).", ""),
    ("no repository", "The files could not be searched for merge markers (git grep ended with 128).", ""),
    ("=======\n", "Unresolved merge markers in the files above.", ""),
    ("a == b\n", "", STEPS),
], ids=["no git", "no repository", "a marker", "none"])  # fmt: skip
def test_the_checks_stop_where_merge_markers_are_found_or_cannot_be_looked_for(tmp_path, repository, said, steps):
    clone, bin = tmp_path / "clone", tmp_path / "bin"
    for folder in (clone / ".ci", clone / "scripts", clone / "bench", bin):
        folder.mkdir(parents=True)
    shutil.copy(ROOT / ".ci/run", clone / ".ci")
    for step in ("scripts/test", "scripts/format", "scripts/tidy", "scripts/test-big-endian", "bench/programs"):
        (clone / step).write_text(STEP)
        (clone / step).chmod(0o755)
    (bin / "dirname").symlink_to(shutil.which("dirname"))
    if repository:
        (bin / "git").symlink_to(shutil.which("git"))
    env = {"PATH": str(bin), "CALLS": str(tmp_path / "calls"), "GIT_CEILING_DIRECTORIES": str(tmp_path),
           "HOME": str(tmp_path)}  # fmt: skip
    if repository and repository != "no repository":
        (clone / "notes.txt").write_text(repository)
        subprocess.run(["git", "init", "-q"], cwd=clone, env=env, check=True)
        subprocess.run(["git", "add", "notes.txt"], cwd=clone, env=env, check=True)
    run = subprocess.run(["/bin/bash", clone / ".ci/run"], capture_output=True, text=True, env=env)
    assert run.returncode == (1 if said else 0) and said in run.stderr, run.stderr
    assert ((tmp_path / "calls").read_text() if steps else "") == steps


def test_only_the_servers_are_kept_from_starting_and_left_disabled(tmp_path):
    # procps' boot script applies the kernel settings, slapd was there before the set-up and is the administrator's.
    packages = {"procps": ["/etc/init.d/procps"], "openssh-server": ["/etc/init.d/ssh", "/usr/sbin/sshd"],
                "slapd": ["/etc/init.d/slapd"], "snmptrapd": ["/lib/systemd/system/snmptrapd.socket"]}  # fmt: skip
    env = fake_debian(tmp_path, packages)
    policy = tmp_path / "policy-rc.d"
    policy.write_text(common("start_policy", env=env).stdout)
    policy.chmod(0o755)
    asked = {"ssh start": 101, "--quiet snmptrapd.socket start": 101, "procps start": 0, "cron start": 0}
    answers = {call: subprocess.run([policy, *call.split()], env=env).returncode for call in asked}
    assert answers == asked
    # snmptrapd's unit would be disabled on the real system, so it is not among the newly installed here.
    run = common('leave_services_off "$1"', "installed snmptrapd\ninstalled slapd", env=env)
    assert run.returncode == 0, run.stderr
    assert (tmp_path / "calls").read_text() == "invoke-rc.d --force --quiet ssh stop\nupdate-rc.d ssh disable\n"


def test_another_user_runs_the_programs_of_an_up_to_date_build_through_the_scripts(as_another_user):
    if BIN != ROOT / "build/release/bin":
        pytest.skip("the scripts run the release build")
    before = sorted((path.name, path.stat().st_mtime_ns) for path in BIN.parent.iterdir())
    result = as_another_user(ROOT / "scripts/brevikc")("-listsfxtypes")
    assert "LNX2X_" in result.out and result.err == ""
    assert sorted((path.name, path.stat().st_mtime_ns) for path in BIN.parent.iterdir()) == before


# The scripts that build, by the build that each makes or brings up to date.
BUILDS = {"brevikc": "release", "test": "release", "tidy": "release", "fuzz": "fuzz", "test-big-endian": "bigendian"}


def bare_clone(tmp_path):
    """A clone with the scripts alone, of which any build would fail at once, but leave its folder."""
    clone = tmp_path / "clone"
    shutil.copytree(ROOT / "scripts", clone / "scripts", ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(ROOT / "CMakePresets.json", clone)
    clone.chmod(0o755)
    return clone


@pytest.mark.parametrize("script", BUILDS)
@pytest.mark.parametrize("has_build", [False, True], ids=["no build", "a build"])
def test_another_user_is_told_whose_clone_or_build_it_is_before_anything_is_built(as_another_user, tmp_path, script,
                                                                                  has_build):
    clone = bare_clone(tmp_path)
    build = clone / "build" / BUILDS[script]
    if has_build:
        build.mkdir(parents=True)
    arguments = ["-listsfxtypes"] if script == "brevikc" else []
    result = as_another_user(clone / "scripts" / script)(*arguments, status=1)
    if has_build:
        said = f"The build in {build} belongs to root; only they can bring it up to date"
    else:
        said = f"The clone in {clone} belongs to root and has no build; only they can build it"
    assert result.err == f"{said}, or build in a clone of your own.\n", result.err
    assert sorted(clone.glob("build/**/*")) == ([build] if has_build else [])


@pytest.mark.parametrize("script", BUILDS)
def test_root_builds_nothing_in_the_clone_of_another_user(tmp_path, script):
    if os.geteuid() != 0:
        pytest.skip("only root can give a clone to another user")
    clone = bare_clone(tmp_path)
    for path in (clone, *clone.rglob("*")):
        os.lchown(path, OTHER_USER, OTHER_USER)
    run = subprocess.run([clone / "scripts" / script, *(["-listsfxtypes"] if script == "brevikc" else [])],
                         stdin=subprocess.DEVNULL, capture_output=True, text=True,
                         env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin"})  # fmt: skip
    # A user without a name is given by number.
    try:
        user = pwd.getpwuid(OTHER_USER).pw_name
    except KeyError:
        user = f"user {OTHER_USER}"
    said = (f"The clone in {clone} belongs to {user}; a build that root made in it would be root's, and {user} could"
            f" neither use nor remove it. Build as {user}, or in a clone of your own.\n")
    assert run.returncode == 1 and run.stderr == said, run.stderr
    assert not (clone / "build").exists()


@pytest.mark.parametrize("changed, built", [
    (None, {"brevikc", "vxcerttool"}),
    ("Tools/VXCertTool/Store.cpp", {"brevikc"}),
    ("CLI/BREVIKC/main.cpp", {"vxcerttool"}),
    ("Tools/VXSfx/stub/main.cpp", {"vxcerttool"}),
    ("SDK/VXArchive/core/Buffer.cpp", set()),
    ("CMakeLists.txt", set()),
], ids=["nothing", "vxcerttool's own", "brevikc's own", "the self-extractor's", "the engine", "the set-up"])
def test_a_build_is_up_to_date_for_a_program_unless_a_source_of_its_own_changed(tmp_path, changed, built):
    # Each program is linked again only for its own sources, so a change to another's leaves it older, and up to date.
    clone, build = tmp_path / "clone", tmp_path / "clone/build/release"
    sources = ["SDK/VXArchive/core/Buffer.cpp", "Libraries/text/Text.cpp", "CLI/BREVIKC/main.cpp",
               "Tools/VXCertTool/Store.cpp", "Tools/VXSfx/stub/main.cpp", "CMakeLists.txt", "CMakePresets.json"]
    made = ["bin/brevikc", "bin/vxcerttool", "bin/vxsfxs.dat", "build.ninja"]
    for path, when in [*((clone / name, 1000) for name in sources), *((build / name, 2000) for name in made)]:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("")
        path.chmod(0o755)
        os.utime(path, (when, when))
    (clone / "scripts").mkdir()
    shutil.copy(ROOT / "scripts/common.sh", clone / "scripts")
    if changed:
        os.utime(clone / changed, (3000, 3000))
    for program in ("brevikc", "vxcerttool"):
        run = subprocess.run(["/bin/bash", "-c", 'source "$1"; is_built "$2" "$3"', "-", clone / "scripts/common.sh",
                              build, program], capture_output=True, text=True)  # fmt: skip
        assert (run.returncode == 0) == (program in built), (program, run.stderr)


def test_a_peer_that_runs_in_java_leaves_nothing_in_the_temporary_folder(peer, work):
    # A /tmp of its own shows what the peer would have left in the one that everybody shares.
    (work / "f").write_text("f\n")
    script = 'mount -t tmpfs tmpfs /tmp && "$@" >/dev/null && ls -A /tmp'
    result = peer("unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "-", "jlha", "a", "f.lzh", "f")
    assert result.out == "" and (work / "f.lzh").exists()


def test_a_failed_run_of_the_tests_keeps_the_folders_of_the_failed_tests_alone(tmp_path):
    (tmp_path / "test_sample.py").write_text(
        "import pytest\n"
        "def test_passes(tmp_path):\n    (tmp_path / 'big').write_bytes(b'0' * 4096)\n"
        "@pytest.mark.parametrize('case', [1, 2])\n"
        "def test_fails_once(tmp_path, case):\n    (tmp_path / 'shown').write_text('x')\n    assert case == 1\n"
        "def test_fails_in_its_set_up(tmp_path, missing_fixture):\n    pass\n")
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    run = subprocess.run(["/usr/bin/python3", "-B", "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "conftest",
                          "--rootdir", tmp_path, "test_sample.py"],
                         cwd=tmp_path, capture_output=True, text=True,
                         env={**os.environ, "TMPDIR": str(temporary), "PYTHONPATH": str(ROOT / "tests/cli")})
    assert run.returncode == 1, run.stdout
    [base] = temporary.iterdir()
    assert f"The folders of the failed tests are kept in {base}" in run.stdout
    kept = sorted(str(path.relative_to(base)) for path in base.rglob("*") if not path.is_symlink())
    assert kept == ["test_fails_in_its_set_up0", "test_fails_once_2_0", "test_fails_once_2_0/shown"]
    assert all(path.exists() for path in base.iterdir()), "a link to a removed folder is left"
