"""Faults from outside during a change to an archive: interrupts and kills at many moments, a full disk, an unreadable
source, other runs that change the same archive, a source that grows while it is moved. Afterwards the archive is the
old or the new one, no source is lost, and only finished work ends with 0."""

import contextlib
import fcntl
import itertools
import os
import random
import re
import select
import shlex
import signal
import stat
import struct
import subprocess
import sys
import threading
import time
import zipfile
from pathlib import Path
from typing import NamedTuple

import pytest
from conftest import AS_UNKNOWN_USER, BIN, FAILURE, OTHER_USER, SANITIZER_OPTIONS, Program, files_held_open, in_small_file_system, kill_once_it_holds, says

SECRET = "long enough secret"
LOCKED = [f"-passphrase={SECRET}"]
GPG = ["gpg", "--batch", "--quiet", "--no-symkey-cache", "--pinentry-mode", "loopback", "--passphrase", SECRET, "-o",
       "/dev/null", "-d"]  # fmt: skip


class Format(NamedTuple):
    """A format that is written: the archive's name and the options that write it, those that read it, whether it holds
    one file only, the changes that it refuses, and a peer's command that checks it."""

    archive: str
    writing: list
    reading: list = []
    single: bool = False
    refused: tuple = ()
    peer: list = []


# Every format that the program writes, with its own options.
FORMATS = {
    "zip": Format("a.zip", [], peer=["unzip", "-tqq"]),
    "tar": Format("a.tar", [], peer=["bsdtar", "-tf"]),
    "tgz": Format("a.tgz", [], peer=["bsdtar", "-tf"]),
    "tbz": Format("a.tbz", [], peer=["bsdtar", "-tf"]),
    "zip-aes": Format("a.zip", [*LOCKED, "-cryptalgorithm=aes,256"], LOCKED, peer=["7z", "t", f"-p{SECRET}"]),
    "zip-traditional": Format("a.zip", LOCKED, LOCKED, peer=["unzip", "-tqq", "-P", SECRET]),
    # An archive is split only as it is made: a split set is never changed once written, and -span does not go with
    # a change of an archive in one piece.
    "zip-split": Format("a.zip", ["-span=64k"], refused=("update", "delete", "move"), peer=["7z", "t"]),
    "sfx": Format("a.exe", ["-sfx"], peer=["unzip", "-tqq"]),
    # Several files or a folder travel in a message as tar.
    "pgp-tar": Format("a.pgp", LOCKED, LOCKED, peer=GPG),
    "pgp": Format("a.pgp", LOCKED, LOCKED, single=True, refused=("delete",), peer=GPG),
    "gz": Format("a.gz", [], single=True, refused=("delete",), peer=["gzip", "-t"]),
    # A bzip2 stream keeps no name, so its file is named after the archive and no other file can replace it.
    "bz2": Format("a.bz2", [], single=True, refused=("update", "delete"), peer=["bzip2", "-t"]),
    "uue": Format("a.uue", [], single=True, refused=("delete",), peer=["uudecode", "-o", "/dev/stdout"]),
    "xxe": Format("a.xxe", [], single=True, refused=("delete",)),
}
MOMENTS = 6
SOURCES = {
    "small.txt": b"a small file\n" * 40,
    "sub/notes.txt": b"some notes\n" * 300,
    # Compressible enough to be quick, random enough that the save takes a while.
    "large.bin": bytes(random.Random(7).choices(b"abcdefgh ", k=1 << 20)) * 2,
}
OLD = {"old.txt": b"was there before\n", "small.txt": b"an older small file\n"}
ONE_SOURCE = {"large.bin": SOURCES["large.bin"]}


class Change(NamedTuple):
    """A change: its options and names, the files that the archive starts from, and what it holds when done (None
    when the format refuses the change)."""

    options: list
    names: list
    before: dict
    done: dict


def change_of(name, form):
    """What the change called `name` is for the format `form`."""
    if form.single:
        changes = {
            "add": Change(["-add"], ["large.bin"], None, ONE_SOURCE),
            "update": Change(["-add=update"], ["large.bin"], {"large.bin": b"an older large file\n"}, ONE_SOURCE),
            "delete": Change(["-delete"], ["large.bin"], ONE_SOURCE, {}),
            # Into a new archive, since one that exists holds its only file already.
            "move": Change(["-add", "-move"], ["large.bin"], None, ONE_SOURCE),
        }
    else:
        changes = {
            "add": Change(["-add", "-directories"], ["*"], None, SOURCES),
            "update": Change(["-add=update", "-directories"], ["*"], OLD, {**OLD, **SOURCES}),
            "delete": Change(["-delete"], ["large.bin"], {**OLD, **SOURCES},
                             {name: data for name, data in {**OLD, **SOURCES}.items() if name != "large.bin"}),
            "move": Change(["-add", "-move", "-directories"], ["*"], OLD, {**OLD, **SOURCES}),
        }  # fmt: skip
    change = changes[name]
    return change._replace(done=None) if name in form.refused else change


def sources_of(form):
    return ONE_SOURCE if form.single else SOURCES


def write_tree(folder, files):
    for name, data in files.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)


def read_tree(folder):
    return {str(path.relative_to(folder)): path.read_bytes() for path in folder.rglob("*") if path.is_file()}


def is_part(form, name):
    """Whether a file of that name belongs to the archive: its last part or, for a split set, any volume."""
    split = any(option.startswith("-span") for option in form.writing)
    return name == form.archive or (split and re.fullmatch(r"a\.z[0-9]{2}", name) is not None)


def archive_state(work, form):
    """The bytes of each file of the archive."""
    return {path.name: path.read_bytes() for path in work.iterdir() if is_part(form, path.name)}


def holding(form, files):
    """What matters of the files that an archive holds: a single file's name may come from the archive's."""
    return sorted(files.values()) if form.single and files is not None else files


def extracted(brevikc, work, form):
    """What the archive holds, or None when it cannot be read whole."""
    out = work / "check"
    result = brevikc("-extract", "-directories", *form.reading, form.archive, "check/", status=None, cwd=work)
    files = read_tree(out) if result.status == 0 else None
    subprocess.run(["rm", "-rf", out], check=True)
    return holding(form, files)


@pytest.fixture
def peer_accepts(work, environment):
    """Whether the format's peer finds the archive sound."""
    env = {**environment, "GNUPGHOME": str(work.parent / "gnupg")}
    os.mkdir(env["GNUPGHOME"], mode=0o700)

    def accepts(form):
        if not form.peer:
            return True
        run = subprocess.run([*form.peer, form.archive], cwd=work, env=env, capture_output=True, timeout=120)
        return run.returncode == 0

    yield accepts
    subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, check=False)


@pytest.fixture
def prepared(brevikc, work):
    """Makes the archive that a change starts from and the sources; gives back the archive's state before."""

    def prepare(change, form):
        for path in [*(work / name for name in archive_state(work, form)), work / "tree"]:
            subprocess.run(["rm", "-rf", path], check=True)
        if change.before is not None:
            (work / "tree").mkdir()
            write_tree(work / "tree", change.before)
            brevikc("-add", "-directories", *form.writing, f"../{form.archive}", *change.before, cwd=work / "tree")
            subprocess.run(["rm", "-rf", work / "tree"], check=True)
        (work / "tree").mkdir()
        write_tree(work / "tree", sources_of(form))
        # The update must see every source as newer than what the archive holds.
        stamp = time.time() + 60
        for path in (work / "tree").rglob("*"):
            os.utime(path, (stamp, stamp))
        return archive_state(work, form) if change.before is not None else None

    return prepare


def is_complete(brevikc, path, form, change):
    """Whether the file of a private name holds what the changed archive is to hold. The name is one in the temporary
    folder's form, of a copy made there and moved beside the archive, or the archive's own with a dot in front and
    letters behind, of a file made without a name and linked beside it (the name that the next run removes)."""
    private = rf"VX[0-9A-Za-z]{{6}}|\.{re.escape(form.archive)}\.[0-9A-Za-z]{{6}}"
    if change.done is None or not re.fullmatch(private, path.name):
        return False
    aside = path.parent.parent / "aside"
    aside.mkdir()
    try:
        os.link(path, aside / form.archive)
        return extracted(brevikc, aside, form) == holding(form, change.done)
    finally:
        subprocess.run(["rm", "-rf", aside], check=True)


def faults_of_outcome(brevikc, work, tmp_path, peer_accepts, form, change, before, status, interrupted_by):
    """What is wrong with the state that a change left: a list of texts, empty when all is well."""
    report = f"{form.archive} after {interrupted_by and interrupted_by.name}, status {status}"
    state = archive_state(work, form)
    present = bool(state)
    is_old = present and state == before
    holds = extracted(brevikc, work, form) if present and not is_old else None
    is_new = change.done is not None and holds == holding(form, change.done)

    faults = []
    if before is None and present and not is_new:
        faults.append("a partial archive was left")
    if before is not None and not (is_old or is_new):
        faults.append("the archive is neither the old nor the new one")
    if is_new and not peer_accepts(form):
        faults.append("the peer refuses the new archive")
    if status == 0 and not is_new:
        faults.append("success was reported for work not done")
    # An interrupt that comes before the program has set its handler ends it as the signal's default does; one that
    # comes while a change is refused, before anything polls for it, leaves the refusal's own error.
    ended_by_refusal = change.done is None and status not in (0, None)
    if interrupted_by == signal.SIGINT and status not in (0, 255, -signal.SIGINT) and not ended_by_refusal:
        faults.append("an interrupt did not end with 255")
    # Not even a kill leaves a file of the run's own beside the archive or in the temporary folder, but for one that
    # comes between the two steps that no order can join: a complete new archive has a private name beside the old
    # one, to be renamed over it.
    leftovers = {path.name for path in work.iterdir() if not is_part(form, path.name)} - {"tree"}
    if interrupted_by == signal.SIGKILL and before is not None and len(leftovers) == 1:
        leftovers -= {name for name in leftovers if is_complete(brevikc, work / name, form, change)}
    if leftovers | set(os.listdir(tmp_path / "tmp")):
        faults.append(f"left {sorted(leftovers | set(os.listdir(tmp_path / 'tmp')))}")

    sources = read_tree(work / "tree")
    for name, data in sources_of(form).items():
        if name in sources and sources[name] != data:
            faults.append(f"{name} was changed")
        if name not in sources and not ("-move" in change.options and is_new):
            faults.append(f"{name} was lost")
    return [f"{report}: {fault}" for fault in faults]


def remove_leftovers(work, tmp_path):
    for leftover in [*(tmp_path / "tmp").iterdir(), *(path for path in work.iterdir() if path.name != "tree")]:
        subprocess.run(["rm", "-rf", leftover], check=True)


@pytest.mark.parametrize(
    "format_name, change_name", [(form, change) for form in FORMATS for change in ("add", "update", "delete", "move")]
)
def test_an_interrupt_or_a_kill_at_any_moment_loses_nothing(brevikc, work, environment, tmp_path, prepared,
                                                             peer_accepts, format_name, change_name):
    form = FORMATS[format_name]
    change = change_of(change_name, form)
    command = [*change.options, *form.writing, f"../{form.archive}", *change.names]
    before = prepared(change, form)
    started = time.monotonic()
    status = brevikc(*command, cwd=work / "tree", status=0 if change.done is not None else None).status
    duration = time.monotonic() - started
    faults = faults_of_outcome(brevikc, work, tmp_path, peer_accepts, form, change, before, status, None)
    # A refused change is refused before it starts: no moment of it is worth more than the first.
    moments = MOMENTS if change.done is not None else 1

    for moment in range(moments):
        for interrupt in (signal.SIGINT, signal.SIGKILL):
            before = prepared(change, form)
            process = subprocess.Popen(
                brevikc.argv(*command),
                cwd=work / "tree",
                env=environment,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                start_new_session=True,
            )
            time.sleep(duration * moment / moments)
            # The kill goes to the whole group: the program runs below a namespace helper.
            os.killpg(process.pid, interrupt) if interrupt == signal.SIGKILL else process.send_signal(interrupt)
            status = process.wait(120)
            faults += faults_of_outcome(brevikc, work, tmp_path, peer_accepts, form, change, before, status, interrupt)
            remove_leftovers(work, tmp_path)
    assert not faults, "\n".join(faults)


# The end of a script that puts the seccomp filter `program`, a list of (code, jump if true, jump if false, value),
# in place and runs the command after it under it, which inherits it.
LOAD_FILTER_AND_RUN = r"""
code = b"".join(struct.pack("HBBI", *step) for step in program)
buffer = ctypes.create_string_buffer(code)
fprog = struct.pack("HxxxxxxQ", len(program), ctypes.addressof(buffer))
libc = ctypes.CDLL(None, use_errno=True)
PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP, SECCOMP_MODE_FILTER = 38, 22, 2
if libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) or libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, fprog, 0, 0):
    sys.exit(f"no seccomp filter: {os.strerror(ctypes.get_errno())}")
os.execvp(sys.argv[1], sys.argv[1:])
"""


# Runs the command after it, and kills it as it renames anything: by a seccomp filter that the command inherits.
# x86-64 only.
KILLED_AT_RENAME = r"""
import ctypes, os, struct, sys
LOAD, JUMP_IF_EQUAL, RETURN = 0x20, 0x15, 0x06
ARCH_X86_64, RENAME, RENAMEAT, RENAMEAT2 = 0xC000003E, 82, 264, 316
ALLOW, KILL = 0x7FFF0000, 0x80000000
program = [
    (LOAD, 0, 0, 4), (JUMP_IF_EQUAL, 0, 5, ARCH_X86_64),
    (LOAD, 0, 0, 0), (JUMP_IF_EQUAL, 2, 0, RENAME), (JUMP_IF_EQUAL, 1, 0, RENAMEAT), (JUMP_IF_EQUAL, 0, 1, RENAMEAT2),
    (RETURN, 0, 0, KILL), (RETURN, 0, 0, ALLOW),
]
""" + LOAD_FILTER_AND_RUN


@pytest.mark.skipif(os.uname().machine != "x86_64", reason="the filter is written for x86-64")
@pytest.mark.parametrize("format_name, change_name", [("zip-aes", "delete"), ("tgz", "update"), ("pgp", "update")])
def test_a_kill_between_linking_the_new_archive_beside_the_old_and_renaming_it_over_leaves_both_whole(
        brevikc, work, environment, tmp_path, prepared, peer_accepts, format_name, change_name):
    # The moment that a kill at random meets about once in 300: the new archive has a name of its own beside the old
    # one, which no order of the two steps avoids.
    form = FORMATS[format_name]
    change = change_of(change_name, form)
    before = prepared(change, form)
    command = brevikc.argv(*change.options, *form.writing, f"../{form.archive}", *change.names)
    killed = subprocess.run([sys.executable, "-c", KILLED_AT_RENAME, *command], cwd=work / "tree", env=environment,
                            capture_output=True, timeout=120)
    assert killed.returncode == -signal.SIGSYS, killed.stderr
    assert [path.name for path in work.iterdir() if not is_part(form, path.name) and path.name != "tree"], \
        "the run was killed before it linked the new archive"
    assert not faults_of_outcome(brevikc, work, tmp_path, peer_accepts, form, change, before, killed.returncode,
                                 signal.SIGKILL)


# A second file of an old archive, so that an OpenPGP message holds them as tar.
OTHER = {"other.txt": b"too\n"}


@pytest.mark.parametrize("format_name", FORMATS)
# Which folder is full: the archive's, or the one for temporary files, which only a change to an old archive uses.
@pytest.mark.parametrize("full, old", [("archive", False), ("archive", True), ("temporary", True)])
def test_a_full_disk_keeps_the_old_archive_and_the_sources(brevikc, work, environment, format_name, full, old):
    form = FORMATS[format_name]
    archive = form.archive
    write_tree(work, {"room.txt": b"fits\n", "big.bin": random.Random(3).randbytes(3 << 20)})
    (work / "disk").mkdir()
    (work / "roomy").mkdir()
    if old:
        # The old archive holds a small file of the name that the change adds, which a single file may replace.
        write_tree(work / "first", {"big.bin": b"fits\n"} if form.single else {"room.txt": b"fits\n", **OTHER})
        brevikc("-add", "-move", *form.writing, archive, *os.listdir(work / "first"), cwd=work / "first")
    program = " ".join(f"'{word}'" for word in brevikc.argv(*form.writing))
    names = "big.bin" if form.single else "room.txt big.bin"
    place, temporary = ('"$disk"', environment["TMPDIR"]) if full == "archive" else ("roomy", '"$disk"')
    script = f"""
        disk=$1
        [ ! -d first ] || cp first/* {place}/
        before=$(cat {place}/* 2>/dev/null | sha256sum)
        set +e
        TMPDIR={temporary} {program} -add -move {place}/{archive} {names} >/dev/null 2>errors
        echo "status $?"
        set -e
        [ "$(cat {place}/* 2>/dev/null | sha256sum)" = "$before" ] && echo unchanged
        echo archive; ls -A {place}
        echo temporary; ls -A {temporary}
    """
    # Room for the old archive, and a little more.
    room = sum(path.stat().st_size for path in (work / "first").iterdir()) if old else 0
    result = subprocess.run(in_small_file_system(room + (1 << 20), script, work / "disk"), cwd=work, env=environment,
                            capture_output=True, check=True, text=True)
    lines = result.stdout.split()
    assert lines[:2] != ["status", "0"], result.stdout
    assert "unchanged" in lines, result.stdout
    left = lines[lines.index("archive") + 1 : lines.index("temporary")]
    assert left == (sorted(os.listdir(work / "first")) if old else []), result.stdout
    assert (work / "room.txt").exists() and (work / "big.bin").exists()
    # A new archive that is complete but cannot be copied into the old one's place is given up, since the old one
    # is whole: kept in the temporary folder, it would fill that anew at every try. The full disk is named.
    errors = (work / "errors").read_text()
    assert "saved as" not in "".join(errors.split()) and lines[lines.index("temporary") + 1 :] == [], result.stdout
    # Unless the change was refused before anything was written: a split set or a single file takes no more.
    if "(E21)" not in errors and "(E77)" not in errors:
        assert lines[1] == "11" and says(errors, "(E11) Disk full, file: "), result.stdout + errors


@pytest.mark.parametrize("format_name", FORMATS)
@pytest.mark.parametrize("old", [False, True])
def test_an_unreadable_source_is_not_moved_and_not_a_success(brevikc, work, tmp_path, format_name, old):
    form = FORMATS[format_name]
    if old:
        # A single file of the same name would be replaced.
        write_tree(work / "first", {"secret.txt": b"older\n"} if form.single else {"old.txt": b"was there\n"})
        brevikc("-add", "-move", *form.writing, f"../{form.archive}", *os.listdir(work / "first"), cwd=work / "first")
        (work / "first").rmdir()
    before = archive_state(work, form)
    write_tree(work, {"readable.txt": b"readable\n", "secret.txt": b"hidden\n"})
    (work / "secret.txt").chmod(0)
    names = ["secret.txt"] if form.single else ["readable.txt", "secret.txt"]
    result = brevikc("-add", "-move", *form.writing, form.archive, *names, status=None)
    assert result.status != 0, result.text
    (work / "secret.txt").chmod(0o644)
    assert (work / "secret.txt").read_bytes() == b"hidden\n"
    holds = extracted(brevikc, work, form._replace(single=False))
    assert holds is None or b"hidden\n" not in holds.values()
    assert (work / "readable.txt").exists() == (holds is None or "readable.txt" not in holds)
    # A message is encrypted anew when it is saved again, so the old one may come back in other bytes.
    if old:
        assert archive_state(work, form) == before or b"older\n" in holds.values() or b"was there\n" in holds.values()
    # Nothing but the sources and the archive.
    left = [name for name in os.listdir(work) if not is_part(form, name) and not name.endswith(".txt")]
    assert not left + os.listdir(tmp_path / "tmp"), left


# Runs that meet on one archive. Each round starts them together; the sources are large enough that each run is still
# saving when the others read the archive.
ROUNDS = 3


def start(brevikc, *args, cwd):
    return subprocess.Popen(brevikc.argv(*args), cwd=cwd, env=brevikc.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)  # fmt: skip


def finish(process):
    """The status and the whole output of a started run."""
    out, err = process.communicate(timeout=300)
    return process.returncode, (out + err).decode(errors="replace")


def unique_data(round_number, name):
    return bytes(random.Random(f"{round_number} {name}").choices(b"abcdefghijklmnop\n", k=600_000))


def is_zip(form):
    return form.archive.endswith((".zip", ".exe"))


# Formats whose archive holds many files and can be changed once written.
CHANGEABLE = [name for name, form in FORMATS.items() if not form.single and "delete" not in form.refused]


@pytest.mark.parametrize(
    "format_name, threads",
    [(name, threads) for name in CHANGEABLE for threads in ([[], ["-mt"]] if is_zip(FORMATS[name]) else [[]])],
)
def test_runs_that_change_one_archive_at_once_keep_the_work_of_each(brevikc, work, peer_accepts, format_name,
                                                                    threads):
    form = FORMATS[format_name]
    old = {"kept.txt": b"stays\n", "gone1.txt": b"deleted by one\n", "gone2.txt": b"deleted by another\n"}
    faults = []
    for round_number in range(ROUNDS):
        subprocess.run(["rm", "-rf", *(work / name for name in archive_state(work, form)), work / "first"], check=True)
        write_tree(work / "first", old)
        brevikc("-add", "-move", *form.writing, f"../{form.archive}", *old, cwd=work / "first")
        added = {f"new{number}.bin": unique_data(round_number, number) for number in range(3)}
        write_tree(work, added)

        runs = [start(brevikc, "-add", "-move", *threads, *form.writing, form.archive, name, cwd=work)
                for name in added]  # fmt: skip
        runs += [start(brevikc, "-delete", *form.reading, form.archive, name, cwd=work)
                 for name in ("gone1.txt", "gone2.txt")]  # fmt: skip
        outcomes = [finish(run) for run in runs]

        report = f"round {round_number}"
        faults += [f"{report}: status {status}\n{text[-2000:]}" for status, text in outcomes if status != 0]
        expected = {"kept.txt": old["kept.txt"], **added}
        if extracted(brevikc, work, form) != expected:
            faults.append(f"{report}: the archive holds {sorted(extracted(brevikc, work, form) or [])}")
        if not peer_accepts(form):
            faults.append(f"{report}: the peer refuses the archive")
        faults += [f"{report}: {name} stayed" for name in added if (work / name).exists()]
    assert not faults, "\n".join(faults)


@pytest.mark.parametrize("format_name", FORMATS)
def test_runs_that_make_one_archive_at_once_lose_no_moved_file(brevikc, work, peer_accepts, format_name):
    form = FORMATS[format_name]
    faults = []
    for round_number in range(ROUNDS):
        subprocess.run(["rm", "-rf", *(work / name for name in archive_state(work, form))], check=True)
        sources = {f"made{number}.bin": unique_data(round_number, number) for number in range(2)}
        write_tree(work, sources)
        runs = [start(brevikc, "-add", "-move", *form.writing, form.archive, name, cwd=work) for name in sources]
        statuses = dict(zip(sources, (finish(run)[0] for run in runs)))

        report = f"round {round_number}, statuses {statuses}"
        holds = extracted(brevikc, work, form._replace(single=False))
        if holds is None or not peer_accepts(form):
            faults.append(f"{report}: the archive cannot be read")
            continue
        for name, data in sources.items():
            on_disk = (work / name).exists()
            if not on_disk and data not in holds.values():
                faults.append(f"{report}: {name} is neither on the disk nor in the archive")
            if statuses[name] == 0 and (on_disk or data not in holds.values()):
                faults.append(f"{report}: {name} was reported moved")
        # Only a format that holds one file, or a split set, which is never changed, may turn the second run away.
        if 0 in statuses.values() and set(statuses.values()) != {0} and not (form.single or "delete" in form.refused):
            faults.append(f"{report}: a run failed")
    assert not faults, "\n".join(faults)


def archived_by_peer(archive, name, cwd):
    """The data of `name` in the ZIP archive, as 7z reads it; a split set too."""
    run = subprocess.run(["7z", "x", "-so", archive, name], cwd=cwd, capture_output=True, timeout=120)
    return run.stdout if run.returncode == 0 else None


def archived_in(folder):
    """The data of the one file of each archive in the folder, as 7z reads them."""
    return sorted(archived_by_peer(path.name, "*", folder) or b"" for path in folder.glob("*.zip"))


@pytest.mark.parametrize("split", [[], ["-span=64k"]])
def test_archive_each_runs_at_once_keep_every_archive_and_source(brevikc, work, split):
    faults = []
    for round_number in range(ROUNDS):
        subprocess.run(["rm", "-rf", work / "src", work / "arch"], check=True)
        # The files of two folders have the same names, so the two runs want the same archives.
        ours = {f"src/{group}/{number}.log": unique_data(round_number, f"{group}{number}") for group in "ab"
                for number in range(2)}  # fmt: skip
        write_tree(work, ours)
        runs = [start(brevikc, "-add", "-archiveeach=arch", "-move", *split, f"src/{group}/*.log", cwd=work)
                for group in "ab"]  # fmt: skip
        outcomes = [finish(run) for run in runs]
        report = f"round {round_number}"
        faults += [f"{report}: status {status}\n{text[-2000:]}" for status, text in outcomes if status != 0]
        faults += [f"{report}: {name} stayed" for name in ours if (work / name).exists()]
        if archived_in(work / "arch") != sorted(ours.values()):
            faults.append(f"{report}: the archives do not hold each file once: {sorted(os.listdir(work / 'arch'))}")

        # Two runs on the same files, each of which replaces what it finds.
        write_tree(work, ours)
        runs = [start(brevikc, "-add", "-archiveeach=arch", "-overwrite=all", "-move", *split, "src/a/*.log", cwd=work)
                for _ in range(2)]  # fmt: skip
        outcomes = [finish(run) for run in runs]
        for name, data in ours.items():
            if name.startswith("src/a/") and not (work / name).exists() and data not in archived_in(work / "arch"):
                faults.append(f"{report}: {name} is neither on the disk nor in an archive")
    assert not faults, "\n".join(faults)


@pytest.mark.parametrize("each", [False, True])
def test_runs_that_make_archives_in_a_folder_that_they_cannot_list_take_turns(brevikc, work, each):
    # A drop box: its users may make files in it and search it, but not list it. The runs that make an archive of each
    # file all want the same archive name, and take the next free one in turn.
    sources = {(f"src/{number}/big.bin" if each else f"src/big{number}.bin"): unique_data(0, number)
               for number in range(5)}  # fmt: skip
    write_tree(work, sources)
    drop = work / "drop"
    drop.mkdir(mode=0o333)
    drop.chmod(0o333)
    try:
        into = ["-archiveeach=drop", "-overwrite=increment"] if each else ["drop/drop.zip"]
        runs = [start(brevikc, "-add", "-move", *into, name, cwd=work) for name in sources]
        outcomes = [finish(run) for run in runs]
    finally:
        drop.chmod(0o755)
    faults = [f"status {status}\n{text[-2000:]}" for status, text in outcomes if status != 0]
    faults += [f"{name} stayed" for name in sources if (work / name).exists()]
    held = []
    for path in drop.glob("*.zip"):
        with zipfile.ZipFile(path) as archive:
            held += [archive.read(entry) for entry in archive.namelist()]
    if sorted(held) != sorted(sources.values()):
        faults.append(f"the folder holds {sorted(os.listdir(drop))}, not each file once")
    faults += [f"{name} was left" for name in os.listdir(drop) if not name.endswith(".zip")]
    assert not faults, "\n".join(faults)


@pytest.mark.parametrize("leave, reason", [
    ("umask 777; : >drop/.x.zip.lock", "Permission denied"),
    ("ln -s /nonexistent drop/.x.zip.lock", "Too many levels of symbolic links"),
    # Taken as the lock, these would be held, or removed at the end of the run, in place of a lock file.
    ("mkfifo drop/.x.zip.lock", "No such device or address"),
    ("mkdir drop/.x.zip.lock", "Is a directory"),
    ('echo "not a lock" >"$HOME/own.txt"; ln "$HOME/own.txt" drop/.x.zip.lock', "Too many links"),
], ids=["unreadable", "symbolic link", "pipe", "folder", "hard link"])  # fmt: skip
def test_a_file_beside_a_new_archive_that_cannot_be_locked_stops_the_run_and_keeps_the_source(
        brevikc, as_another_user, work, leave, reason):
    # Another user of the drop box leaves, under the name of the file that stands for the archive, one that cannot be
    # locked. Going on without the lock would let two runs make the archive at once, one losing the other's file.
    drop = work / "drop"
    drop.mkdir()
    drop.chmod(0o1733)
    as_another_user("/bin/sh")("-c", leave, cwd=work)
    planted = os.lstat(drop / ".x.zip.lock")
    (work / "small.txt").write_text("small\n")
    result = brevikc("-add", "-move", "drop/x.zip", "small.txt", status=13)
    assert says(result.err, f"(E13) Cannot open file: drop/.x.zip.lock ({reason})"), result.err
    assert (work / "small.txt").exists() and not (drop / "x.zip").exists()
    # What was planted stays as it was.
    left = os.lstat(drop / ".x.zip.lock")
    assert (left.st_ino, left.st_mode, left.st_nlink) == (planted.st_ino, planted.st_mode, planted.st_nlink)


@pytest.mark.parametrize("elsewhere", [False, True], ids=["temporary folder beside", "on a file system of its own"])
@pytest.mark.parametrize("refusal, reason", [("read-only folder", "Permission denied"),
                                             ("another's archive in a sticky folder", "Operation not permitted")])
def test_an_archive_that_the_system_will_not_let_be_replaced_is_refused_with_its_reason(
        brevikc, as_another_user, work, environment, elsewhere, refusal, reason):
    drop = work / "drop"
    drop.mkdir()
    for name in ("old.txt", "new.txt"):
        (work / name).write_text(f"{name}\n")
    if refusal == "read-only folder":
        brevikc("-add", "drop/x.zip", "old.txt")
        drop.chmod(0o555)
    else:
        os.chown(drop, OTHER_USER, OTHER_USER)
        drop.chmod(0o1777)
        as_another_user("brevikc")("-add", drop / "x.zip", work / "old.txt")
        # Anyone may write it, but only its owner may replace it there.
        (drop / "x.zip").chmod(0o666)
    before = (drop / "x.zip").read_bytes()
    (work / "tmp").mkdir()
    mount = 'mount -t tmpfs -o size=16m tmpfs "$1"' if elsewhere else ":"
    script = f"""
        {mount}
        set +e
        TMPDIR="$1" {shlex.join(brevikc.argv("-add", "-move", "drop/x.zip", "new.txt"))} >/dev/null 2>errors
        echo "status $?"
        ls -A "$1"
    """
    result = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-ec", script, "sh", work / "tmp"],
                            cwd=work, env=environment, capture_output=True, text=True)
    drop.chmod(0o755)
    errors = (work / "errors").read_text()
    assert result.stdout.split() == ["status", "14"], result.stdout + result.stderr + errors
    assert says(errors, f"(E14) Can't create archive: drop/x.zip ({reason})"), errors
    assert os.listdir(drop) == ["x.zip"] and (drop / "x.zip").read_bytes() == before
    assert (work / "new.txt").exists()


@pytest.mark.parametrize("refusal", ["read-only folder", "another's archive in a sticky folder"])
def test_a_repaired_archive_that_the_system_will_not_let_be_written_is_refused_with_its_reason(
        brevikc, as_another_user, work, refusal):
    (work / "one.txt").write_text("one\n")
    brevikc("-add", "a.zip", "one.txt")
    drop = work / "drop"
    drop.mkdir()
    if refusal == "read-only folder":
        drop.chmod(0o555)
    else:
        os.chown(drop, OTHER_USER, OTHER_USER)
        drop.chmod(0o1777)
        as_another_user("brevikc")("-add", drop / "x.zip", work / "one.txt")
    before = sorted(os.listdir(drop))
    held = (drop / "x.zip").read_bytes() if before else None
    result = brevikc("-fix=drop/x.zip", "a.zip", status=16)
    drop.chmod(0o755)
    assert says(result.err, "(E16) Cannot open file for write access: drop/x.zip (Permission denied)"), result.err
    assert sorted(os.listdir(drop)) == before
    assert held is None or (drop / "x.zip").read_bytes() == held


def test_a_folder_made_read_only_during_the_run_is_named_as_the_reason_and_the_archive_stays(
        brevikc, work, environment):
    drop = work / "drop"
    drop.mkdir()
    (work / "old.txt").write_text("old\n")
    brevikc("-add", "drop/x.zip", "old.txt")
    before = (drop / "x.zip").read_bytes()
    (work / "big").write_bytes(os.urandom(64 << 20))
    temporary = environment["TMPDIR"]
    process = start(brevikc, "-add", "-move", "-level=1", "drop/x.zip", "big", cwd=work)
    try:
        # Once the new archive is being written, past every check that the run makes before.
        while not files_held_open(process.pid, temporary):
            assert process.poll() is None, "the run ended before it wrote its archive"
            time.sleep(0.001)
        drop.chmod(0o555)
        status, output = finish(process)
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(process.pid, signal.SIGKILL)
        drop.chmod(0o755)
    assert status == 14 and says(output, "(E14) Can't create archive: drop/x.zip (Permission denied)"), output
    assert os.listdir(drop) == ["x.zip"] and (drop / "x.zip").read_bytes() == before
    assert (work / "big").exists() and os.listdir(temporary) == []


def access_list(user, permissions):
    """What `setfacl -m u:USER:PERMISSIONS` makes of a folder of mode 0750, in the kernel's own form."""
    undefined = 0xFFFFFFFF
    user_obj, named_user, group_obj, mask, other = 0x01, 0x02, 0x04, 0x10, 0x20
    entries = [(user_obj, 7, undefined), (named_user, permissions, user), (group_obj, 5, undefined),
               (mask, 5 | permissions, undefined), (other, 0, undefined)]  # fmt: skip
    return struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries)


def test_runs_take_turns_in_a_folder_whose_access_list_lets_some_write_who_cannot_list_it(
        brevikc, as_another_user, work):
    # The owner can list the folder; the other user may only make files in it and search it. Its mode bits show 0770.
    shared = work / "acl"
    shared.mkdir(mode=0o750)
    os.setxattr(shared, "system.posix_acl_access", access_list(OTHER_USER, 0o3))
    assert stat.S_IMODE(shared.stat().st_mode) == 0o770
    (work / "bigA.bin").write_bytes(os.urandom(8 << 20))
    (work / "srcB").mkdir()
    (work / "srcB/smallB.txt").write_text("small\n")
    for path in (work / "srcB", work / "srcB/smallB.txt"):
        os.chown(path, OTHER_USER, OTHER_USER)
    other = as_another_user("brevikc")
    # Each may replace the other's archive.
    umask = os.umask(0)
    try:
        first = start(brevikc, "-add", "-store", "acl/x.zip", "bigA.bin", cwd=work)
        while not files_held_open(first.pid, shared):
            assert first.poll() is None, "the first run ended before it wrote"
            time.sleep(0.005)
        os.kill(first.pid, signal.SIGSTOP)
        second = start(other, "-add", "-move", "acl/x.zip", "srcB/smallB.txt", cwd=work)
        time.sleep(1.5)
        os.kill(first.pid, signal.SIGCONT)
        outcomes = [finish(first), finish(second)]
    finally:
        os.umask(umask)
    assert [status for status, _ in outcomes] == [0, 0], outcomes
    with zipfile.ZipFile(shared / "x.zip") as archive:
        assert sorted(Path(name).name for name in archive.namelist()) == ["bigA.bin", "smallB.txt"]
    assert not (work / "srcB/smallB.txt").exists()


@pytest.mark.parametrize("archive, held", [("a.zip", "a.zip"), ("n.zip", "."), ("drop/n.zip", "drop/.n.zip.lock")],
                         ids=["an archive", "the folder of a new one", "the file beside a new one in a drop box"])
def test_a_run_waits_for_what_a_reader_holds_no_longer_than_the_timeout(brevikc, work, archive, held):
    (work / "f.txt").write_text("f\n")
    brevikc("-add", "a.zip", "f.txt")
    before = (work / "a.zip").read_bytes()
    (work / "drop").mkdir(mode=0o733)
    (work / "drop").chmod(0o733)
    (work / "drop/.n.zip.lock").touch()
    # Anyone who can read the file or folder can hold it, as `flock -s FILE sleep 1000` would.
    reader = os.open(work / held, os.O_RDONLY)
    try:
        fcntl.flock(reader, fcntl.LOCK_SH)
        started = time.monotonic()
        result = brevikc("-add", "-move", "-timeout=2", archive, "f.txt", status=28)
        waited = time.monotonic() - started
    finally:
        os.close(reader)
    # A wait for the reader, or for the default of 30 s, is what the bound catches.
    assert 2 <= waited < 20, waited
    assert says(result.text, f"(E28) Share violation, file is in use by another process: {archive}"), result.text
    assert (work / "f.txt").exists() and (work / "a.zip").read_bytes() == before
    assert not (work / "n.zip").exists() and not (work / "drop/n.zip").exists()


@contextlib.contextmanager
def held_by_flock(path, seconds):
    """`flock -s PATH sleep SECONDS`, once it holds the file."""
    holder = subprocess.Popen(["flock", "-s", path, "sleep", str(seconds)], start_new_session=True)
    try:
        with open(path, "rb") as probe:
            while True:
                try:
                    fcntl.flock(probe, fcntl.LOCK_EX | fcntl.LOCK_NB)
                except BlockingIOError:
                    break
                fcntl.flock(probe, fcntl.LOCK_UN)
                assert holder.poll() is None, "flock ended before it held the file"
                time.sleep(0.01)
        yield holder
    finally:
        os.killpg(holder.pid, signal.SIGKILL)
        holder.wait(60)


# The wait takes the time-out stored with -configuration as mail and uploads do; one given on the command line, 0 as
# well, stands above it.
@pytest.mark.parametrize("given, status, waited", [([], 28, (2, 10)), (["-timeout=0"], 0, (3, 30))],
                         ids=["stored alone", "0 given over it"])
def test_a_stored_timeout_bounds_the_wait_for_another_run(brevikc, work, given, status, waited):
    (work / "f.txt").write_text("f\n")
    brevikc("-add", "a.zip", "f.txt")
    before = (work / "a.zip").read_bytes()
    assert "Timeout = 2" in brevikc("-configuration", "-timeout=2").out
    # Held long enough that a slow start of the run cannot bring the end of the hold below the shortest wait.
    with held_by_flock(work / "a.zip", 8):
        started = time.monotonic()
        result = brevikc("-add", "-move", *given, "a.zip", "f.txt", status=status)
        took = time.monotonic() - started
    assert waited[0] <= took < waited[1], took
    if status == 28:
        assert says(result.text, "(E28) Share violation, file is in use by another process: a.zip"), result.text
        assert (work / "f.txt").exists() and (work / "a.zip").read_bytes() == before
    else:
        assert not (work / "f.txt").exists()


def test_the_file_that_a_killed_run_leaves_beside_a_new_archive_keeps_nobody_out(brevikc, work):
    # Only in a folder that some of its writers cannot list does a new archive need a file beside it.
    drop = work / "drop"
    drop.mkdir()
    drop.chmod(0o333)
    (work / "big").write_bytes(os.urandom(40 << 20))
    process = start(brevikc, "-add", "-level=9", "drop/x.zip", "big", cwd=work)
    try:
        while not (drop / ".x.zip.lock").exists():
            assert process.poll() is None, "the run ended before it held the archive"
            time.sleep(0.005)
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(60)
    # Only its owner may list the folder, and only while the runs are not at work.
    drop.chmod(0o733)
    assert os.listdir(drop) == [".x.zip.lock"]
    drop.chmod(0o333)
    (work / "small").write_text("small\n")
    brevikc("-add", "drop/x.zip", "small", timeout=60)
    drop.chmod(0o733)
    assert os.listdir(drop) == ["x.zip"]


@contextlib.contextmanager
def held_by_another_run(path):
    """Holds the archive as another run that is changing it would."""
    with open(path, "rb") as archive:
        fcntl.flock(archive, fcntl.LOCK_EX)
        yield


def read_until(stream, text, timeout=30):
    """What a started run writes up to a line with `text`; fails when it ends or stalls first."""
    seen, ends = b"", time.monotonic() + timeout
    while text.encode() not in seen:
        ready, _, _ = select.select([stream], [], [], max(0.0, ends - time.monotonic()))
        chunk = os.read(stream.fileno(), 4096) if ready else b""
        assert chunk, f"no {text!r} after {seen!r}"
        seen += chunk
    return seen.decode(errors="replace")


@pytest.mark.parametrize(
    "interrupt, line",
    [(None, None), (signal.SIGINT, "User pressed control-c"), (signal.SIGTERM, "Stopped by signal SIGTERM")],
)
def test_a_run_that_waits_for_another_run_says_so_and_may_be_interrupted(brevikc, work, interrupt, line):
    (work / "f.txt").write_text("new\n")
    brevikc("-add", "a.zip", "f.txt")
    with held_by_another_run(work / "a.zip"):
        started = time.monotonic()
        run = start(brevikc, "-add", "-move", "a.zip", "f.txt", cwd=work)
        shown = read_until(run.stdout, "Waiting for another run that is changing archive: a.zip")
        # About a second passes first, so that a short wait goes unremarked.
        assert time.monotonic() - started >= 0.9, shown
        if interrupt:
            run.send_signal(interrupt)
            status, text = finish(run)
            assert status == 255 and f"(E255) {line}" in text, text
            assert (work / "f.txt").exists()
    if not interrupt:
        status, text = finish(run)
        assert status == 0 and text.count("Waiting for another run") == 0, shown + text
        assert not (work / "f.txt").exists()


class GrowingLog:
    """Appends numbered lines to a file, every millisecond, until stopped; knows everything that it wrote."""

    def __init__(self, path):
        self.path, self.written = path, path.read_bytes()
        self.stopped = threading.Event()
        self.thread = threading.Thread(target=self.grow)

    def grow(self):
        with open(self.path, "ab", buffering=0) as log:
            for number in itertools.count():
                if self.stopped.wait(0.001):
                    return
                line = f"line {number} appended while the archive was being made\n".encode()
                log.write(line)
                self.written += line

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.stopped.set()
        self.thread.join()


def archived_log(work, archive, name):
    """The data of `name` in the archive that a move of logs made, read by a peer."""
    if archive.endswith(".tgz"):
        run = subprocess.run(["bsdtar", "-xOf", archive, name], cwd=work, capture_output=True, timeout=120)
        return run.stdout if run.returncode == 0 else None
    return archived_by_peer(archive, name, work)


@pytest.mark.parametrize(
    "options, archive",
    [
        (["-add", "-move", "arch/logs.zip"], "arch/logs.zip"),
        (["-add", "-move", "-mt", "arch/logs.zip"], "arch/logs.zip"),
        (["-add", "-move", "arch/logs.tgz"], "arch/logs.tgz"),
        (["-add", "-archiveeach=arch", "-move"], "arch/{name}.zip"),
    ],
)
def test_a_log_that_grows_while_it_is_moved_stays_whole(brevikc, work, options, archive):
    faults = []
    for round_number in range(ROUNDS):
        subprocess.run(["rm", "-rf", work / "arch", work / "live"], check=True)
        (work / "arch").mkdir()
        logs = {"live/app.log": unique_data(round_number, "app") * 4, "live/quiet.log": b"nothing new\n"}
        write_tree(work, logs)
        with GrowingLog(work / "live/app.log") as log:
            result = brevikc(*options, "live/*.log", status=None)
        report = f"round {round_number}, status {result.status}"

        if (work / "live/app.log").exists():
            if (work / "live/app.log").read_bytes() != log.written:
                faults.append(f"{report}: the kept log was changed")
            # The console breaks long lines.
            warnings = re.sub(r"\s", "", result.err)
            if result.status != 1 or not re.search(r"\(W\d+\)Warning!Couldnotdeletefile:\S*live/app\.log", warnings):
                faults.append(f"{report}: the kept log was not named in a warning\n{result.err}")
        elif archived_log(work, archive.format(name="app.log"), "app.log") != log.written:
            faults.append(f"{report}: lines appended to the log were lost")
        quiet = archived_log(work, archive.format(name="quiet.log"), "quiet.log")
        if (work / "live/quiet.log").exists() or quiet != logs["live/quiet.log"]:
            faults.append(f"{report}: the log that did not grow was not moved")
    assert not faults, "\n".join(faults)


def archived_by_tar_peer(archive, name, cwd):
    run = subprocess.run(["bsdtar", "-xOf", archive, name], cwd=cwd, capture_output=True, timeout=120)
    return run.stdout if run.returncode == 0 else None


# Where the header goes out before the data, the entry keeps the size that the file had; elsewhere it holds what was
# read, under its true size.
@pytest.mark.parametrize(
    "archive, padded, archived",
    [
        ("s.tgz", True, archived_by_tar_peer),
        ("s.tbz", True, archived_by_tar_peer),
        ("s.tar", False, archived_by_tar_peer),
        ("s.zip", False, archived_by_peer),
    ],
)
def test_a_file_that_shrinks_while_it_is_added_is_named(brevikc, work, tmp_path, archive, padded, archived):
    data = bytes(random.Random(5).choices(b"abcdefghijklmnop\n", k=4_000_000))
    kept = 1_000_000
    (work / "v").write_bytes(data)
    # Each read of the file is held for a while, so that it is cut short once the first has been seen.
    trace = tmp_path / "trace"
    held = ["strace", "-f", "-qq", "-o", trace, "-P", work / "v", "-e", "inject=read:delay_exit=20000"]
    held += ["env", f"ASAN_OPTIONS={SANITIZER_OPTIONS['ASAN_OPTIONS']}:detect_leaks=0"]
    run = subprocess.Popen([*map(str, held), *brevikc.argv("-add", "-move", archive, "v")], cwd=work,
                           env=brevikc.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)  # fmt: skip
    deadline = time.monotonic() + 120
    while "read(" not in (trace.read_text() if trace.exists() else ""):
        assert run.poll() is None and time.monotonic() < deadline, "the program ended, or never read the file"
        time.sleep(0.01)
    os.truncate(work / "v", kept)
    status, text = finish(run)
    shown = " ".join(text.split())
    assert status == 1 and "(W9) Warning! Could not delete file: v (it changed after it was read)" in shown, text
    assert "Move finished; files left in place: 1" in shown, text
    assert (work / "v").read_bytes() == data[:kept]
    if padded:
        assert "(W105) Warning! File shrank while it was read, the rest was padded with zeros: v" in shown, text
        assert archived(archive, "v", work) == data[:kept] + bytes(len(data) - kept)
    else:
        assert archived(archive, "v", work) == data[:kept]


@pytest.mark.parametrize("first_size, second_size, second_split",
                         [(300_000, 100_000, ["-span=64k"]), (100_000, 300_000, ["-span=64k"]), (300_000, 1000, [])])
def test_archive_each_replaces_an_older_split_set(brevikc, work, peer, first_size, second_size, second_split):
    write_tree(work, {"f01.dat": random.Random(1).randbytes(first_size)})
    brevikc("-add", "-archiveeach", "-span=64k", "f01.dat")

    second = random.Random(2).randbytes(second_size)
    write_tree(work, {"f01.dat": second})
    brevikc("-add", "-archiveeach", *second_split, "-overwrite=all", "-move", "-silent=input", "f01.dat")
    assert not (work / "f01.dat").exists()
    # Exactly the pieces of the new set: none of the older one is left, and no unfinished piece either.
    pieces = set(os.listdir(work))
    assert pieces == {"f01.dat.zip", *(f"f01.dat.z{number:02d}" for number in range(1, len(pieces)))}, pieces
    assert (len(pieces) > 1) == bool(second_split)
    assert archived_by_peer("f01.dat.zip", "f01.dat", work) == second
    peer("7z", "t", "f01.dat.zip")


@pytest.mark.parametrize("threads", [[], ["-mt=4"]])
# The folder of the new archive is full; or that of the temporary file that an update writes, or of those that the
# threads of a new archive write their items into; or a file may grow no more.
@pytest.mark.parametrize("full", ["archive", "temporary", "spilled", "file size"])
# Where files without a name are refused (NFS, FUSE), temporary files have names of their own from the start.
@pytest.mark.parametrize("nameless", ["made", "refused"], ids=["files without a name", "none"])
def test_a_full_disk_is_reported_as_such_whichever_thread_meets_it(brevikc, work, environment, threads, full, nameless):
    if nameless == "refused" and os.uname().machine != "x86_64":
        pytest.skip("the filter is written for x86-64")
    if full == "spilled" and not threads:
        pytest.skip("a single thread writes its items into the archive itself")
    write_tree(work, {"big.bin": random.Random(5).randbytes(3 << 20)})
    (work / "disk").mkdir()
    wrapper = [sys.executable, "-c", WITHOUT_NAMELESS_FILES] if nameless == "refused" else []
    program = " ".join(f"'{word}'" for word in [*wrapper, *brevikc.argv("-add", "-move", *threads)])
    archive = "disk/a.zip" if full == "archive" else "a.zip"
    if full == "temporary":
        write_tree(work, {"old.txt": b"was there\n"})
        brevikc("-add", "a.zip", "old.txt")
    temporary = '"$disk"' if full in ("temporary", "spilled") else environment["TMPDIR"]
    # With the signal ignored, a write past the limit fails as one to a full disk does.
    limit = "trap '' XFSZ; ulimit -f 2048" if full == "file size" else ":"
    script = f"""
        disk=$1
        set +e
        ({limit}; TMPDIR={temporary} exec {program} {archive} big.bin) >/dev/null 2>errors
        echo "status $?"
    """
    result = subprocess.run(in_small_file_system(1 << 20, script, work / "disk"), cwd=work, env=environment,
                            capture_output=True, check=True, text=True)
    errors = (work / "errors").read_text()
    assert (work / "big.bin").exists()
    assert "E255" not in errors, errors
    if full == "file size":
        # No room on a disk mends that: the archive cannot be as large as it would be.
        assert result.stdout.split() == ["status", "14"], result.stdout + errors
        assert says(errors, f"(E14) Can't create archive: {archive} (File too large)"), errors
        return
    assert result.stdout.split() == ["status", "11"], result.stdout + errors
    # The folder to make room in: the temporary one, when that is full, and not the archive's.
    full_one = str(work / "disk") if full in ("temporary", "spilled") else archive
    assert says(errors, f"(E11) Disk full, file: {full_one}"), errors


@pytest.mark.parametrize("threads", [[], ["-mt=3"]])
def test_a_full_temporary_folder_behind_the_threads_is_named_and_not_the_archive(brevikc, work, environment, threads):
    # Each file fits in a thread's buffer in memory: only the output, the new archive in the temporary folder, fills it.
    write_tree(work, {"old.txt": b"was there\n", **{f"r{n}": random.Random(n).randbytes(150_000) for n in range(3)}})
    brevikc("-add", "q.zip", "old.txt")
    before = (work / "q.zip").read_bytes()
    (work / "disk").mkdir()
    program = shlex.join(brevikc.argv("-add", *threads, "q.zip", "r0", "r1", "r2"))
    script = f'set +e; TMPDIR="$1" {program} >/dev/null 2>errors; echo "status $?"; ls -A "$1"'
    result = subprocess.run(in_small_file_system("256k", script, work / "disk"), cwd=work, env=environment,
                            capture_output=True, check=True, text=True)
    errors = (work / "errors").read_text()
    assert result.stdout.split() == ["status", "11"], result.stdout + errors
    assert says(errors, f"(E11) Disk full, file: {work / 'disk'}"), errors
    assert (work / "q.zip").read_bytes() == before


@pytest.mark.parametrize("archive", ["a.zip", "a.tgz"])
@pytest.mark.parametrize("how", ["file", "pipe", "console"])
def test_a_file_larger_than_the_process_may_write_is_said_to_be_so(brevikc, work, archive, how):
    write_tree(work, {"big.bin": random.Random(6).randbytes(3 << 20), "small.txt": b"small\n"})
    brevikc("-add", archive, "small.txt", "big.bin")
    program = shlex.join(brevikc.argv())
    read = {
        "file": f"{program} -extract {archive} out/",
        "pipe": f"{program} -extract -archivetype={archive[2:]} - out/ <{archive}",
        "console": f"{program} -extract -console {archive} big.bin >out.bin",
    }[how]
    named = {"file": "out/big.bin", "pipe": "out/big.bin", "console": "-"}[how]
    # With the signal ignored, a write past the limit fails as one to a full disk does; no room on a disk mends it.
    script = f"trap '' XFSZ; ulimit -f 2048; {read} 2>errors; echo $?"
    result = subprocess.run(["sh", "-c", script], cwd=work, env=brevikc.env, capture_output=True, text=True)
    errors = (work / "errors").read_text()
    assert result.stdout.split()[-1] == "7", result.stdout + errors
    assert says(errors, f"(E7) Can't create: {named} (File too large)") and "E11" not in errors, errors


def test_a_tar_gz_being_extracted_stops_at_an_interrupt_and_at_a_full_disk(brevikc, work, environment):
    # The stream is inflated ahead of the files being written: both ends must stop it, at any moment.
    write_tree(work / "tree", {f"f{number}.bin": random.Random(number).randbytes(200_000) for number in range(40)})
    subprocess.run(["tar", "-czf", "a.tgz", "tree"], cwd=work, check=True)
    for delay in (0, 0.01, 0.03, 0.1):
        process = subprocess.Popen(brevikc.argv("-extract", "a.tgz", "out/"), cwd=work, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        process.send_signal(signal.SIGINT)
        assert process.wait(30) in (0, 255, -signal.SIGINT), delay
        subprocess.run(["rm", "-rf", work / "out"], check=True)

    (work / "disk").mkdir()
    program = " ".join(f"'{word}'" for word in brevikc.argv("-extract", "a.tgz"))
    script = f"""
        set +e
        {program} "$1/" >/dev/null 2>errors
        echo "status $?"
    """
    result = subprocess.run(in_small_file_system(1 << 20, script, work / "disk"), cwd=work, env=environment,
                            capture_output=True, check=True, text=True, timeout=60)
    errors = (work / "errors").read_text()
    assert result.stdout.split() == ["status", "11"], result.stdout + errors
    assert "(E11) Disk full" in errors, errors



# Data that no compressor shrinks, so that they reach every buffer and file as they are.
PLAIN = random.Random(9).randbytes(48 << 20)
PROBES = [PLAIN[offset : offset + 32] for offset in range(0, len(PLAIN), 1 << 20)]


def contents_below(*folders, unless=(), group=None):
    """The bytes of every file below the folders but those named, as far as they can be read, and of those without a
    name there that the processes of the group hold open."""
    found = []
    held = [Path(f"/proc/{pid}/fd/{descriptor}") for pid in processes_of(group) for folder in folders
            for descriptor in descriptors_into(pid, folder)]  # fmt: skip
    for path in [*(path for folder in folders for path in folder.rglob("*") if path not in unless), *held]:
        try:
            found.append(path.read_bytes())
        except (FileNotFoundError, IsADirectoryError, ProcessLookupError):
            pass
    return found


def processes_of(group):
    if group is None:
        return []
    found = []
    for entry in os.listdir("/proc"):
        with contextlib.suppress(OSError, ValueError):
            if entry.isdigit() and os.getpgid(int(entry)) == group:
                found.append(int(entry))
    return found


def descriptors_into(pid, folder):
    """The descriptors by which the process holds files below the folder that have lost their names."""
    found = []
    with contextlib.suppress(OSError):
        for descriptor in os.listdir(f"/proc/{pid}/fd"):
            with contextlib.suppress(OSError):
                target = os.readlink(f"/proc/{pid}/fd/{descriptor}")
                if target.startswith(f"{folder}/") and target.endswith(" (deleted)"):
                    found.append(descriptor)
    return found


ZIP_CIPHERS = {"traditional": [], "ae-2": ["-cryptalgorithm=ae2"], "aes-256": ["-cryptalgorithm=aes,256"],
               "3des": ["-cryptalgorithm=3des"]}  # fmt: skip
# An archive that goes to a pipe cannot be rewritten, and waits in a buffer.
WAYS = {"file": ["../out/a.zip"], "threads": ["-mt=4", "../out/a.zip"], "pipe": ["-noarchiveextension", "-"]}
SAVES = {f"{cipher}-{way}": [*ZIP_CIPHERS[cipher], *WAYS[way]] for cipher in ZIP_CIPHERS for way in WAYS}
# Files of a message travel as tar, whose entries wait in a buffer when their size is not known before.
SAVES["message"] = ["-archivetype=pgp", "-translate=dos", "../out/a.pgp"]
# The tar of a message of many files waits in a file while it is read for the new message.
SAVES["message-update"] = ["../out/a.pgp"]


@pytest.mark.parametrize("save", SAVES)
def test_no_plain_byte_of_an_entry_to_be_encrypted_reaches_the_disk(brevikc, work, environment, tmp_path, save):
    (work / "tree").mkdir()
    (work / "tree/plain.bin").write_bytes(PLAIN)
    (work / "tree/more.bin").write_bytes(PLAIN[: 3 << 20])
    (work / "out").mkdir()
    names = ["plain.bin", "more.bin"]
    if save == "message-update":
        write_tree(work / "tree", {f"small{number}.txt": b"small\n" for number in range(5)})
        # Out of the order of names, in which the new message takes them.
        brevikc("-add", *LOCKED, "-archivetype=pgp", "../out/a.pgp", *sorted(os.listdir(work / "tree"), reverse=True),
                cwd=work / "tree")  # fmt: skip
        names = ["small0.txt"]
    command = brevikc.argv("-add", *LOCKED, *SAVES[save], *names)
    if "-" in SAVES[save]:
        command = ["sh", "-c", '"$@" | cat >../out/a.zip', "sh", *command]
    process = subprocess.Popen(
        command,
        cwd=work / "tree",
        env=environment,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        start_new_session=True,
    )
    # The save runs in short steps, and is looked at half-way: everything that it has written by then, and what a kill
    # then leaves.
    seen = []
    while process.poll() is None and sum(map(len, seen)) < 8 << 20:
        os.killpg(process.pid, signal.SIGCONT)
        time.sleep(0.002)
        os.killpg(process.pid, signal.SIGSTOP)
        seen = contents_below(work / "out", tmp_path / "tmp", unless=[work / "out/a.pgp"], group=process.pid)
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait(60)
    assert sum(map(len, seen)) >= 8 << 20, "the save ended before it was half-way"
    seen += contents_below(work / "out", tmp_path / "tmp")
    assert not [probe for probe in PROBES if any(probe in data for data in seen)]


def test_a_killed_run_leaves_nothing_in_the_temporary_folder(brevikc, work, environment):
    # The new archive is written in the temporary folder too, for it is to take the place of an old one.
    (work / "small").write_text("small")
    brevikc("-add", "a.zip", "small")
    for index in range(4):
        (work / f"big{index}").write_bytes(os.urandom(40 << 20))
    temporary = environment["TMPDIR"]
    process = start(brevikc, "-add", "-mt=4", "a.zip", "big*", cwd=work)
    try:
        # The buffers of the compressing threads spill into files once an entry outgrows them.
        while len(files_held_open(process.pid, temporary)) < 2:
            assert process.poll() is None, "the run ended before any buffer spilled"
            time.sleep(0.005)
        assert all(name.endswith(" (deleted)") for name in files_held_open(process.pid, temporary))
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(60)
    assert os.listdir(temporary) == []


def test_an_embedded_archive_that_does_not_fit_in_the_temporary_folder_is_said_to_fill_it(brevikc, work, environment):
    (work / "big").write_bytes(os.urandom(3 << 20))
    brevikc("-add", "-store", "inner.zip", "big")
    brevikc("-add", "-store", "outer.zip", "inner.zip")
    (work / "disk").mkdir()
    program = shlex.join(brevikc.argv("-embedded=zip"))
    script = f"""
        set +e
        for command in -test -extract; do
            TMPDIR="$1" {program} $command outer.zip out/ >/dev/null 2>>errors
            echo "status $?"
        done
        ls -A "$1"
    """
    result = subprocess.run(in_small_file_system(1 << 20, script, work / "disk"), cwd=work, env=environment,
                            capture_output=True, check=True, text=True)
    errors = (work / "errors").read_text()
    assert result.stdout.split() == ["status", "11", "status", "11"], result.stdout + errors
    assert " ".join(errors.split()).count(f"(E11) Disk full, file: {work / 'disk'}") == 2 and "W1" not in errors, errors
    assert not (work / "out").exists()


def test_a_run_killed_inside_an_embedded_archive_leaves_nothing_in_the_temporary_folder(brevikc, work, environment):
    # The inner archive is decrypted on its way out of the outer one: no copy of it may outlive the run.
    (work / "big").write_bytes(os.urandom(80 << 20))
    brevikc("-add", "-store", "inner.zip", "big")
    brevikc("-add", "-store", "-passphrase=at-rest-1", "outer.zip", "inner.zip")
    temporary = environment["TMPDIR"]
    process = start(brevikc, "-test", "-embedded=zip", "-passphrase=at-rest-1", "outer.zip", cwd=work)
    kill_once_it_holds(process, temporary, "copied the inner archive")
    assert os.listdir(temporary) == []


@pytest.mark.parametrize(
    "options", [["n.zip"], ["-mt=4", "n.zip"], ["-span=1m", "n.zip"], ["n.tgz"], ["-archivetype=pgp", "n.pgp"]]
)
def test_a_run_killed_while_it_makes_a_new_archive_leaves_nothing_beside_it(brevikc, work, options):
    (work / "big").write_bytes(os.urandom(60 << 20))
    process = start(brevikc, "-add", "-level=9", *options, "big", cwd=work)
    try:
        # The archive is written beside its place, under no name until it is complete.
        while not [name for name in files_held_open(process.pid, work) if name != f"{work}/big"]:
            assert process.poll() is None, "the run ended before it wrote"
            time.sleep(0.005)
    finally:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(60)
    assert os.listdir(work) == ["big"]


# Runs the command after it as on a file system that cannot make a file without a name (NFS, SMB, FUSE): the system
# refuses every open with O_TMPFILE, as those do, by a seccomp filter that the command inherits. x86-64 only.
WITHOUT_NAMELESS_FILES = r"""
import ctypes, os, struct, sys
LOAD, JUMP_IF_EQUAL, JUMP_IF_SET, RETURN = 0x20, 0x15, 0x45, 0x06
ARCH_X86_64, OPENAT, O_TMPFILE_BIT = 0xC000003E, 257, 0o20000000
ALLOW, REFUSE = 0x7FFF0000, 0x00050000 | 95  # EOPNOTSUPP
program = [
    (LOAD, 0, 0, 4), (JUMP_IF_EQUAL, 0, 5, ARCH_X86_64),
    (LOAD, 0, 0, 0), (JUMP_IF_EQUAL, 0, 3, OPENAT),
    (LOAD, 0, 0, 32), (JUMP_IF_SET, 0, 1, O_TMPFILE_BIT),
    (RETURN, 0, 0, REFUSE), (RETURN, 0, 0, ALLOW),
]
""" + LOAD_FILTER_AND_RUN


def leftovers_of(folder, archive):
    return sorted(name for name in os.listdir(folder) if re.fullmatch(rf"\.{re.escape(archive)}\.[A-Za-z0-9]{{6}}", name))


@pytest.mark.skipif(os.uname().machine != "x86_64", reason="the filter is written for x86-64")
@pytest.mark.parametrize(
    "options", [["n.zip"], ["-mt=4", "n.zip"], ["n.tgz"], ["-archivetype=pgp", "n.pgp"]]
)
def test_a_part_that_a_killed_run_left_beside_an_archive_says_whose_it_is_and_goes_with_the_next_run_that_holds_it(
        work, environment, options):
    brevikc = Program([sys.executable, "-c", WITHOUT_NAMELESS_FILES, *AS_UNKNOWN_USER, BIN / "brevikc"], work,
                      environment)  # fmt: skip
    archive = options[-1]
    (work / "out").mkdir()
    (work / "big").write_bytes(os.urandom(60 << 20))
    (work / "small").write_text("small\n")
    process = start(brevikc, "-add", "-level=9", *options[:-1], f"out/{archive}", "big", cwd=work)
    kill_once_it_holds(process, work / "out", "wrote the archive")
    # Without a file without a name, the new archive has had a name from the start: one that tells whose it is.
    (left,) = leftovers_of(work / "out", archive)
    assert os.listdir(work / "out") == [left]
    # What is not such a part of this archive stays: another program's file of that form, another archive's part.
    decoys = [f".{archive}.rsyncX", f".other{archive}{left[len(archive) + 1:]}"]
    for name in decoys:
        (work / "out" / name).write_text("someone's\n")
    # A run that only reads holds nothing, and so removes nothing; the next that makes the archive does.
    brevikc("-test", f"out/{archive}", status=FAILURE)
    assert sorted(os.listdir(work / "out")) == sorted([left, *decoys])
    brevikc("-add", *options[:-1], f"out/{archive}", "small")
    assert sorted(os.listdir(work / "out")) == sorted([archive, *decoys])
    brevikc("-test", *options[:-1], f"out/{archive}")


# Run in a mount namespace where $1 may be a file system of its own: starts the command after it, and kills it as soon
# as the result of its work has a name in the temporary folder, or a file other than the archive is open beside it;
# then lists both folders. A run that got so far in none of its steps ends by itself.
KILL_ONCE_RESULT_IS_PLACED = r"""
import os, signal, subprocess, sys, time
folder, archive, temporary, *command = sys.argv[1:]
run = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

def open_beside():
    try:
        targets = [os.readlink(f"/proc/{run.pid}/fd/{fd}") for fd in os.listdir(f"/proc/{run.pid}/fd")]
    except OSError:
        return False
    # The old archive may have lost its name already, while it is still open.
    return any(t.startswith(folder + "/") and not t.startswith(f"{folder}/{archive}") for t in targets)

while run.poll() is None and not os.listdir(temporary) and not open_beside():
    time.sleep(0.001)
print("killed" if run.poll() is None else f"ended {run.returncode}")
if run.poll() is None:
    os.killpg(run.pid, signal.SIGKILL)
run.wait()
print(" ".join(sorted(os.listdir(folder))) or "-")
print(" ".join(sorted(os.listdir(temporary))) or "-")
"""


@pytest.mark.parametrize("place", ["same", "another"], ids=["on the file system of TMPDIR", "on another"])
@pytest.mark.parametrize("archive, options", [("a.zip", []), ("a.tar", []), ("a.tgz", []), ("a.pgp", ["-archivetype=pgp"])])
def test_a_run_killed_while_it_puts_its_archive_in_place_leaves_no_temporary_file(
        brevikc, work, environment, place, archive, options):
    # An update is written in TMPDIR, synced there and then renamed into place or, from another file system, copied
    # beside the archive first.
    (work / "big").write_bytes(os.urandom(64 << 20))
    (work / "small").write_text("small\n")
    disk = work / "disk"
    disk.mkdir()
    mount = 'mount -t tmpfs -o size=512m tmpfs "$1"' if place == "another" else ":"
    # The old archive is made on the file system where it is to be replaced.
    make_old = shlex.join(brevikc.argv("-add", *options, f"disk/{archive}", "small"))
    command = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-ec",
               f'{mount}; {make_old} >/dev/null; shift; exec "$@"', "sh", disk,
               sys.executable, "-c", KILL_ONCE_RESULT_IS_PLACED, disk, archive, environment["TMPDIR"],
               *brevikc.argv("-add", "-level=1", *options, f"disk/{archive}", "big")]  # fmt: skip
    result = subprocess.run(command, cwd=work, env=environment, capture_output=True, text=True, timeout=300)
    outcome, beside, temporary = result.stdout.splitlines()
    assert (outcome in ("killed", "ended 0"), beside, temporary) == (True, archive, "-"), result.stdout
