"""Faults from outside during a change to an archive: interrupts and kills at many moments, a full disk, an unreadable
source. Afterwards the archive is the old or the new one, no source is lost, and only finished work ends with 0."""

import os
import random
import re
import signal
import subprocess
import time
from typing import NamedTuple

import pytest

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
    # A split set is never changed once written; one that fits in one piece is a plain archive.
    "zip-split": Format("a.zip", ["-span=64k"], refused=("delete",), peer=["7z", "t"]),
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
    if interrupted_by != signal.SIGKILL:
        leftovers = {path.name for path in work.iterdir() if not is_part(form, path.name)} - {"tree"}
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


def in_small_file_system(size, script, *args):
    """Runs the shell `script` with a tmpfs of `size` mounted on $1, in a mount namespace of its own."""
    return [
        "unshare", "--user", "--map-root-user", "--mount", "sh", "-ec",
        f'mount -t tmpfs -o size={size} tmpfs "$1"\n{script}', "sh", *map(str, args),
    ]  # fmt: skip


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
    # When the new archive is complete but cannot take the old one's place, it stays where the message says.
    saved = re.search(r"saved as:\s*(\S+)", (work / "errors").read_text())
    if saved is None:
        assert lines[lines.index("temporary") + 1 :] == [], result.stdout
        return
    assert lines[1] == "15" and lines[lines.index("temporary") + 1 :] == [os.path.basename(saved[1])], result.stdout
    (work / "saved").mkdir()
    os.rename(saved[1], work / "saved" / archive)
    expected = {name: (work / name).read_bytes() for name in names.split()} | ({} if form.single else OTHER)
    assert extracted(brevikc, work / "saved", form) == holding(form, expected)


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
