"""Fixtures that run the real programs in a private folder, as a user who has no real home."""

import contextlib
import fcntl
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BIN = Path(os.environ.get("VX_BIN", ROOT / "build/release/bin"))

# The programs prefer the password database to HOME, so they run under a user id that has no entry in it.
AS_UNKNOWN_USER = ["unshare", "--user", "--map-user=54321", "--map-group=54321"]

# No program under test uses this status, so a sanitizer's report cannot pass for an expected failure.
SANITIZER_STATUS = 249
SANITIZER_OPTIONS = {name: f"exitcode={SANITIZER_STATUS}" for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS")}

# The status of a run whose tests were all skipped because no user namespace can be made; CTest counts the file as
# skipped by it.
SKIPPED_STATUS = 77


def pytest_configure(config):
    """The folders of the tests lie in one of their own, with a name short enough for the sockets of the servers
    in them, and it goes when the run has passed."""
    if not config.option.basetemp:
        config.option.basetemp = config.own_basetemp = tempfile.mkdtemp(prefix="vxcli-")


def _why_no_user_namespace():
    """Why the programs cannot be run as a user without an entry in the password database, or None where they can."""
    try:
        made = subprocess.run([*AS_UNKNOWN_USER, "true"], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=60)
    except OSError as error:
        return str(error)
    return (made.stderr.strip() or f"unshare ended with {made.returncode}") if made.returncode else None


def pytest_collection_modifyitems(session, config, items):
    """Where no user namespace can be made (a chroot, a container that forbids them), every test here would fail,
    since each runs the programs or a peer in one: they are skipped with the reason instead."""
    reason = _why_no_user_namespace() if items else None
    if reason:
        config.no_user_namespace = reason
        for item in items:
            item.add_marker(pytest.mark.skip(reason=f"no user namespace can be made here: {reason}"))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Notes a test's own folder, and whether any step of the test failed."""
    report = (yield).get_result()
    if item.funcargs and "tmp_path" in item.funcargs:
        item.own_folder = item.funcargs["tmp_path"]
    item.has_failed = getattr(item, "has_failed", False) or report.failed


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_protocol(item, nextitem):
    """A test's own folder goes as soon as it has passed, so that a failure keeps only the folders that show it."""
    yield
    folder = getattr(item, "own_folder", None)
    if folder and not item.has_failed and getattr(item.config, "own_basetemp", None):
        _remove_all(folder)
        # With the link that stands for the latest folder of that name.
        latest = folder.parent / (folder.name.rstrip("0123456789") + "current")
        if latest.is_symlink() and not latest.exists():
            latest.unlink()


def pytest_sessionfinish(session, exitstatus):
    folder = getattr(session.config, "own_basetemp", None)
    if folder and exitstatus == 0:
        _remove_all(folder)
    elif folder:
        print(f"\nThe folders of the failed tests are kept in {folder}")
    reason = getattr(session.config, "no_user_namespace", None)
    if reason and exitstatus == 0:
        print(f"\nEvery test here was skipped: no user namespace can be made here ({reason}).")
        session.exitstatus = SKIPPED_STATUS


def _remove_all(folder):
    """Also what a test has shut, which root alone could remove as it is."""
    for top, folders, _ in os.walk(folder):
        for name in folders:
            with contextlib.suppress(OSError):
                if not os.path.islink(os.path.join(top, name)):
                    os.chmod(os.path.join(top, name), 0o700)
    # An agent that gpg left running removes its sockets as it notices that its home has gone.
    shutil.rmtree(folder, onerror=lambda call, path, error: _ignore_if_gone(error))


def _ignore_if_gone(error):
    if not issubclass(error[0], FileNotFoundError):
        raise error[1]


def says(text, line):
    """Whether the text holds the line however the long lines were wrapped, which may be inside a long name."""
    return "".join(line.split()) in "".join(text.split())


FAILURE = object()
"""As the expected `status` of a run: any status but 0."""


def files_held_open(pid, folder):
    """The files below `folder` that the process holds open, by the names that they had."""
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:  # it has ended
        return []
    held = []
    for descriptor in descriptors:
        with contextlib.suppress(OSError):
            target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
            if target.startswith(f"{folder}/"):
                held.append(target)
    return held


def kill_once_it_holds(process, folder, what):
    """Kills the process group of a run started in a session of its own as soon as it holds a file below `folder`
    open; `what` tells what it did not do if it ends before."""
    try:
        while not files_held_open(process.pid, folder):
            assert process.poll() is None, f"the run ended before it {what}"
            time.sleep(0.002)
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(60)


def in_small_file_system(size, script, *args):
    """Runs the shell `script` with a tmpfs of `size` mounted on $1, in a mount namespace of its own."""
    return [
        "unshare", "--user", "--map-root-user", "--mount", "sh", "-ec",
        f'mount -t tmpfs -o size={size} tmpfs "$1"\n{script}', "sh", *map(str, args),
    ]  # fmt: skip


def changed_while_printing(argv, cwd, env, path, offset, data):
    """Runs `argv` with its output to a pipe that is not read until it is full, writes `data` into the file `path` at
    `offset` then, and returns the finished run: its `returncode` beside `out` and `err`, its two outputs.

    Once the output is full, a program that prints a large file waits in the midst of its printing, after whatever it
    read before: the file is changed under it there."""
    with subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as run:
        # The pipe's pages are filled one write at a time, so full is within a page of its capacity.
        full = fcntl.fcntl(run.stdout.fileno(), fcntl.F_GETPIPE_SZ) - 2 * 4096
        for _ in range(3000):
            if struct.unpack("i", fcntl.ioctl(run.stdout.fileno(), termios.FIONREAD, b"\0" * 4))[0] >= full:
                break
            time.sleep(0.01)
        else:
            pytest.fail("the output never filled")
        with open(path, "r+b") as file:
            file.seek(offset)
            file.write(data)
        run.out, run.err = run.communicate(timeout=120)
    return run


class Result:
    """What a finished program left: `status`, standard output as `data` and `out`, standard error as `err`."""

    def __init__(self, process):
        self.status = process.returncode
        self.data = process.stdout
        self.out = process.stdout.decode(errors="replace")
        self.err = process.stderr.decode(errors="replace")

    @property
    def text(self):
        return self.out + self.err


class Program:
    """Calling it runs `command` with more arguments and checks the status; `status=None` accepts any but a crash."""

    def __init__(self, command, cwd, env):
        self.command, self.cwd, self.env = command, cwd, env

    def argv(self, *args):
        return [str(word) for word in (*self.command, *args)]

    def __call__(self, *args, status=0, input=b"", cwd=None, env=None, timeout=300):
        process = subprocess.run(
            self.argv(*args),
            input=input.encode() if isinstance(input, str) else input,
            cwd=cwd or self.cwd,
            env={**self.env, **(env or {})},
            capture_output=True,
            timeout=timeout,
            start_new_session=True,
        )
        result = Result(process)
        report = f"{process.args} ended with {result.status}:\n{result.out[-3000:]}{result.err[-6000:]}"
        assert result.status >= 0 and result.status != SANITIZER_STATUS, report
        if status is FAILURE:
            assert result.status != 0, report
        elif status is not None:
            assert result.status == status, report
        return result


def _folder(path):
    path.mkdir()
    return path


@pytest.fixture
def work(tmp_path):
    """The current folder of the programs."""
    return _folder(tmp_path / "work")


@pytest.fixture
def home(tmp_path):
    return _folder(tmp_path / "home")


@pytest.fixture
def environment(tmp_path, home):
    temporary = _folder(tmp_path / "tmp")
    return {
        "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
        "HOME": str(home),
        "TMPDIR": str(temporary),
        # Java, which runs one of the peers, looks at no TMPDIR, and leaves a folder of its statistics in /tmp.
        "JAVA_TOOL_OPTIONS": f"-XX:-UsePerfData -Djava.io.tmpdir={temporary}",
        "LC_ALL": "C.UTF-8",
        "TZ": "UTC",
        **SANITIZER_OPTIONS,
    }


@pytest.fixture
def brevikc(work, environment):
    return Program([*AS_UNKNOWN_USER, BIN / "brevikc"], work, environment)


@pytest.fixture
def vxcerttool(work, environment):
    return Program([*AS_UNKNOWN_USER, BIN / "vxcerttool"], work, environment)


@pytest.fixture
def peer(work, environment):
    """Runs another tool in the same folder: peer("unzip", "-t", "a.zip")."""
    return Program([], work, environment)


OTHER_USER = 54321


def _reachable_by_others(path):
    return all(folder.stat().st_mode & 0o001 for folder in (path, *path.parents))


@pytest.fixture
def as_another_user(tmp_path, tmp_path_factory):
    """Makes a program (by its name in the build, or by its path) run as a user who owns nothing of the build, in a
    folder of its own that is also its home.

    Only root can become someone else, and only where the programs can be reached by everyone."""
    if os.geteuid() != 0:
        pytest.skip("only root can run a program as another user")
    if not _reachable_by_others(BIN):
        pytest.skip(f"{BIN} cannot be reached by other users")
    base = tmp_path_factory.getbasetemp()
    for folder in (tmp_path, *tmp_path.parents):
        if not _reachable_by_others(folder):
            folder.chmod(folder.stat().st_mode | 0o001)
        if folder == base:
            break
    if not _reachable_by_others(tmp_path):
        pytest.skip(f"{tmp_path} cannot be reached by other users")
    own = _folder(tmp_path / "other")
    environment = {
        "PATH": "/usr/bin:/bin",
        "HOME": str(own),
        "TMPDIR": str(_folder(own / "tmp")),
        "LC_ALL": "C.UTF-8",
        "TZ": "UTC",
        **SANITIZER_OPTIONS,
    }
    for path in (own, own / "tmp"):
        os.chown(path, OTHER_USER, OTHER_USER)
    switch = ["setpriv", f"--reuid={OTHER_USER}", f"--regid={OTHER_USER}", "--clear-groups"]
    return lambda program: Program([*switch, program if "/" in str(program) else BIN / program], own, environment)
