"""The set-up: the servers that it installs for the tests stay off, where Debian would start them at every boot."""

import os
import shutil
import signal
import subprocess
from pathlib import Path

import pytest
from conftest import AS_UNKNOWN_USER, BIN, ROOT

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


# snmpd comes with snmptrapd, and Debian starts it too.
@pytest.mark.parametrize("lists, servers", [("build test", "openssh-server slapd snmpd snmptrapd"), ("build", None)],
                         ids=["with servers", "without"])
def test_without_sudo_the_missing_packages_and_the_way_out_are_named(tmp_path, lists, servers):
    env = fake_debian(tmp_path, {"git": ["/usr/bin/git"]})
    run = common(f"install_packages {lists}", env=env, user=[shutil.which("unshare"), *AS_UNKNOWN_USER[1:]])
    assert run.returncode == 1 and "default-jdk-headless" in listed("build", "test")
    missing = " ".join(package for package in listed(*lists.split()) if package != "git")
    assert f"These Debian packages are missing: {missing}\n" in run.stderr, run.stderr
    # The line that installs them as the scripts do, asking nothing, and no advice to run the script as root, whose
    # build the user could not remove.
    line = f"apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends {missing}"
    assert f"\n    {line}\n" in run.stderr, run.stderr
    assert "once as root" not in run.stderr and "command not found" not in run.stderr
    # The servers that Debian would start are named where the line installs some.
    assert ("Debian starts the servers among them" in run.stderr) == bool(servers), run.stderr
    if servers:
        assert f"({servers})" in run.stderr, run.stderr
    assert not (tmp_path / "calls").exists()


# As dpkg does at Ctrl-C, which the terminal sends to the whole group: it finishes its work and ends with 0.
INTERRUPTED_APT_GET = '#!/bin/sh\necho "apt-get $*" >>"$CALLS"\n[ "$1" != install ] || kill -INT $PPID\n'


def test_an_interrupt_during_the_installation_stops_the_set_up_once_it_has_tidied_up(tmp_path):
    env = fake_debian(tmp_path, {"git": ["/usr/bin/git"]})
    bin = Path(env["PATH"])
    for tool in ("chmod", "env", "rm", "tee"):
        (bin / tool).symlink_to(shutil.which(tool))
    (bin / "apt-get").write_text(INTERRUPTED_APT_GET)
    # For an ordinary user: a sudo that runs the command as it is.
    (bin / "sudo").write_text('#!/bin/sh\nexec "$@"\n')
    (bin / "sudo").chmod(0o755)
    policy = tmp_path / "policy-rc.d"
    run = subprocess.run(["/bin/bash", "-c", f'source "$1"; policy_file={policy}; install_packages build; echo built',
                          "-", ROOT / "scripts/common.sh"], capture_output=True, text=True, env=env, timeout=60)
    assert run.returncode == -signal.SIGINT and "built" not in run.stdout, run.stdout + run.stderr
    assert "The installation of the packages was interrupted; nothing is built." in run.stderr, run.stderr
    missing = " ".join(package for package in listed("build") if package != "git")
    assert (tmp_path / "calls").read_text() == f"apt-get update\napt-get install -y --no-install-recommends {missing}\n"
    assert not policy.exists()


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


def test_another_user_is_told_whose_clone_it_is_where_it_has_no_build(as_another_user, tmp_path):
    clone = tmp_path / "clone"
    shutil.copytree(ROOT / "scripts", clone / "scripts", ignore=shutil.ignore_patterns("__pycache__"))
    shutil.copy(ROOT / "CMakePresets.json", clone)
    clone.chmod(0o755)
    result = as_another_user(clone / "scripts/brevikc")("-listsfxtypes", status=1)
    assert result.err == (f"The clone in {clone} belongs to root and has no build; only they can build it, or build in"
                          " a clone of your own.\n"), result.err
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
