"""The libraries that the program opens only when a command first calls them: a command that does not need them runs
without them, and one that does stops as the loader would have stopped the program at its start."""

import os
import shutil
import subprocess

import pytest
from conftest import AS_UNKNOWN_USER, BIN, Program

OPENED_ON_FIRST_USE = ["libcrypto.so.3", "libsqlite3.so.0", "libz.so.1", "libbz2.so.1.0", "liblzma.so.5", "libwavpack.so.1"]

# Lays an empty file over each library in a private mount table, then runs the rest of the line as the user without a
# password entry.
HIDE = 'empty=$1; shift; while [ "$1" != -- ]; do mount --bind "$empty" "$1" || exit 99; shift; done; shift; exec "$@"'


def loader_path(soname):
    # An ordinary user's PATH does not lead to the system's own programs.
    ldconfig = shutil.which("ldconfig", path="/usr/sbin:/sbin:" + os.environ.get("PATH", ""))
    for line in subprocess.run([ldconfig, "-p"], capture_output=True, text=True, check=True).stdout.splitlines():
        name, _, path = line.strip().partition(" => ")
        if name.startswith(soname + " ") and "x86-64" in name:
            return path
    raise AssertionError(f"the loader does not know {soname}")


@pytest.fixture
def without_libraries(tmp_path, work, environment):
    program = BIN / "brevikc"
    needed = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    if any(f"[{soname}]" in needed for soname in OPENED_ON_FIRST_USE):
        pytest.skip("this build links the libraries at its start")
    empty = tmp_path / "empty"
    empty.touch()
    paths = [loader_path(soname) for soname in OPENED_ON_FIRST_USE]
    hide = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", HIDE, "hide", empty, *paths, "--"]
    return Program([*hide, *AS_UNKNOWN_USER, program], work, environment), paths


def test_only_a_command_that_needs_a_missing_library_stops(brevikc, without_libraries, work):
    hidden, paths = without_libraries
    crypto, _, _, bzip2, lzma, _ = paths
    (work / "one.txt").write_text("one file\n")
    (work / "secret.txt").write_text("a long enough passphrase\n")
    brevikc("-add", "-cryptalgorithm=aes,256", "-passphrase=@secret.txt", "locked.zip", "one.txt")
    (work / "text.txt").write_text("text that compresses\n" * 1000)
    brevikc("-add", "-bzip2", "bzip2.zip", "text.txt")

    hidden("-add", "plain.zip", "one.txt")
    assert "one.txt" in hidden("-view", "plain.zip").out and "one.txt" in hidden("-view", "locked.zip").out
    for command, library in (
        (["-extract", "-passphrase=@secret.txt", "locked.zip", "out/"], crypto),
        (["-add", "-cryptalgorithm=aes,256", "-passphrase=@secret.txt", "new.zip", "one.txt"], crypto),
        (["-extract", "bzip2.zip", "out/"], bzip2),
        (["-add", "-lzma", "new.zip", "text.txt"], lzma),
    ):
        result = hidden(*command, status=127)
        assert f"brevikc: error while loading shared libraries: {library}: " in result.err
    assert not (work / "out").exists() and not (work / "new.zip").exists()
    assert hidden("-extract", "plain.zip", "out/").status == 0 and (work / "out" / "one.txt").read_text() == "one file\n"
