"""The set-up: the servers that it installs for the tests stay off, where Debian would start them at every boot."""

import os
import subprocess

import pytest
from conftest import BIN, ROOT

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


def test_another_user_runs_the_programs_of_an_up_to_date_build_through_the_scripts(as_another_user):
    if BIN != ROOT / "build/release/bin":
        pytest.skip("the scripts run the release build")
    before = sorted((path.name, path.stat().st_mtime_ns) for path in BIN.parent.iterdir())
    result = as_another_user(ROOT / "scripts/brevikc")("-listsfxtypes")
    assert "LNX2X_" in result.out and result.err == ""
    assert sorted((path.name, path.stat().st_mtime_ns) for path in BIN.parent.iterdir()) == before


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
