"""The repair of every writer's archives, whole and damaged, against what extracting the damaged archive gives.

A repair keeps each entry that extracting the damaged archive gives intact, as extracting gives it, copies none whose
data would not come out whole, and ends with 0 only where it left nothing out; what it writes is read by the other
tools."""

import functools
import io
import os
import random
import re
import signal
import stat
import struct
import subprocess
import threading
import time
import zipfile
from pathlib import Path

import pytest
from conftest import files_held_open
from handmade import Pipe

TEXT = b"".join(b"text, line %d\n" % number for number in range(3000))
NOISE = random.Random(5).randbytes(20_000)
SMALL = b"small\n"
TIME = 1_500_000_000
# Those that unzip knows: it skips the others, and says so in its status.
UNZIP_METHODS = {zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2}
PYTHON_METHODS = UNZIP_METHODS | {zipfile.ZIP_LZMA}
# The files of the folder r, made into each writer's archive.
FILES = {"r/a.txt": TEXT, "r/b.bin": NOISE, "r/sub/c.txt": SMALL}

ZIP_OUTPUT_STREAM = """
import java.io.*;
import java.nio.file.*;
import java.util.zip.*;

public class Zos {
    public static void main(String[] args) throws Exception {
        try (ZipOutputStream out = new ZipOutputStream(new FileOutputStream(args[0]))) {
            for (int i = 1; i < args.length; i++) {
                Path path = Paths.get(args[i]);
                boolean folder = Files.isDirectory(path);
                out.putNextEntry(new ZipEntry(args[i] + (folder ? "/" : "")));
                if (!folder)
                    out.write(Files.readAllBytes(path));
                out.closeEntry();
            }
        }
    }
}
"""


def python(target, modes, method=zipfile.ZIP_DEFLATED):
    """Python's zipfile, to a file or (with sizes behind the data) to a pipe; with Unix modes or none."""
    with zipfile.ZipFile(target, "w", method) as made:
        for name in ("r/", "r/a.txt", "r/b.bin", "r/sub/", "r/sub/c.txt"):
            entry = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
            if modes:
                entry.create_system = 3
                entry.external_attr = (0o40755 << 16 | 0x10) if name.endswith("/") else 0o100644 << 16
            else:  # as made on Windows: the MS-DOS folder and archive bits
                entry.create_system = 0
                entry.external_attr = 0x10 if name.endswith("/") else 0x20
            entry.compress_type = zipfile.ZIP_STORED if name.endswith("/") else method
            made.writestr(entry, b"" if name.endswith("/") else FILES[name])


def python_to_a_pipe(path, modes):
    pipe = Pipe()
    python(pipe, modes)
    path.write_bytes(pipe.written)


# Each makes a.zip of the folder r.
WRITERS = {
    "zip": lambda brevikc, peer, work: peer("zip", "-qr", "a.zip", "r"),
    "zip, pipe": lambda brevikc, peer, work: peer("sh", "-c", "zip -qr - r | cat >a.zip"),
    "7z": lambda brevikc, peer, work: peer("7z", "a", "-tzip", "a.zip", "r"),
    **{f"7z, {method}": (lambda method: lambda brevikc, peer, work: peer("7z", "a", "-tzip", f"-mm={method}", "a.zip",
                                                                          "r"))(method)
       for method in ("LZMA", "PPMd", "BZip2")},
    "Python": lambda brevikc, peer, work: python(work / "a.zip", modes=True),
    "Python, no modes": lambda brevikc, peer, work: python(work / "a.zip", modes=False),
    "Python, pipe": lambda brevikc, peer, work: python_to_a_pipe(work / "a.zip", modes=True),
    "Python, LZMA": lambda brevikc, peer, work: python(work / "a.zip", modes=True, method=zipfile.ZIP_LZMA),
    "jar": lambda brevikc, peer, work: peer("jar", "cf", "a.zip", "r"),
    "ZipOutputStream": lambda brevikc, peer, work: (
        (work / "Zos.java").write_text(ZIP_OUTPUT_STREAM),
        peer("java", "Zos.java", "a.zip", "r", "r/a.txt", "r/b.bin", "r/sub", "r/sub/c.txt")),
    "bsdtar": lambda brevikc, peer, work: peer("bsdtar", "--format", "zip", "-cf", "a.zip", "r"),
    "ours": lambda brevikc, peer, work: brevikc("-add", "-directories", "a.zip", "r/*"),
}


def entries(raw):
    """Each entry by name: the offsets of its central and local headers, and where its data begin."""
    found = {}
    at = raw.rindex(b"PK\5\6")
    count, size, start = struct.unpack_from("<HII", raw, at + 10)
    central = at - size
    shift = central - start  # of bytes in front of the archive
    for _ in range(count):
        name_size, extra_size, comment_size = struct.unpack_from("<HHH", raw, central + 28)
        (local,) = struct.unpack_from("<I", raw, central + 42)
        local += shift
        name = raw[central + 46 : central + 46 + name_size].decode()
        local_name, local_extra = struct.unpack_from("<HH", raw, local + 26)
        found[name] = (central, local, local + 30 + local_name + local_extra)
        central += 46 + name_size + extra_size + comment_size
    return found


def central(name, at, layout, change):
    """A field of one entry's central header changed."""
    def damage(raw):
        where = entries(raw)[name][0] + at
        (value,) = struct.unpack_from(layout, raw, where)
        struct.pack_into(layout, raw, where, change(value))
        return raw
    return damage


def local(name, at, layout, change):
    def damage(raw):
        where = entries(raw)[name][1] + at
        (value,) = struct.unpack_from(layout, raw, where)
        struct.pack_into(layout, raw, where, change(value))
        return raw
    return damage


def in_data(name, change):
    """`change(raw, start)` applied at the start of one entry's data."""
    def damage(raw):
        return change(raw, entries(raw)[name][2])
    return damage


def folder_of(raw):
    return next(name for name in entries(raw) if name.endswith("/"))


def folder_extra_longer(raw):
    where = entries(raw)[folder_of(raw)][1] + 28
    (value,) = struct.unpack_from("<H", raw, where)
    struct.pack_into("<H", raw, where, value + 1)
    return raw


def cut_at_end_record(raw):
    return raw[: raw.rindex(b"PK\5\6") + 8]


def without_directory(raw):
    return raw[: min(central for central, _, _ in entries(raw).values())]


def directory_byte(offset):
    """One byte of the first central header that describes a file, turned over."""
    def damage(raw):
        name = next(name for name in entries(raw) if name.endswith("a.txt"))
        raw[entries(raw)[name][0] + offset] ^= 0xFF
        return raw
    return damage


A = "r/a.txt"
DAMAGES = {
    "intact": lambda raw: raw,
    "data shortened": in_data(A, lambda raw, at: raw[: at + 100] + raw[at + 110 :]),
    "a byte inserted into the data": in_data(A, lambda raw, at: raw[: at + 100] + b"x" + raw[at + 100 :]),
    "a byte of the data changed": in_data(A, lambda raw, at: raw[: at + 100] + bytes([raw[at + 100] ^ 1])
                                          + raw[at + 101 :]),
    "version needed 7.8 in the central header": central(A, 6, "<H", lambda version: 78),
    "version needed 7.8 in the local header": local(A, 4, "<H", lambda version: 78),
    "descriptor bit in the central header": central(A, 8, "<H", lambda flags: flags ^ 0x8),
    "encryption bit in the central header": central(A, 8, "<H", lambda flags: flags | 0x1),
    "MS-DOS folder bit with a Unix mode": lambda raw: central(A, 38, "<I", lambda _: 0x81A40010)(
        central(A, 4, "<H", lambda made_by: 3 << 8 | made_by & 0xFF)(raw)),
    "MS-DOS folder bit with a Unix mode, the writer's system kept": central(A, 38, "<I", lambda _: 0x81A40010),
    "MS-DOS folder bit with a Unix mode on a folder": lambda raw: central(folder_of(raw), 38, "<I",
                                                                          lambda _: 0x81A40010)(raw),
    "every attribute bit": central(A, 38, "<I", lambda _: 0xFFFFFFFF),
    **{f"central name length {change:+}": central(A, 28, "<H", lambda length, change=change: length + change)
       for change in (1, -1)},
    "local CRC": local(A, 14, "<I", lambda crc: crc ^ 1),
    "local method": local(A, 8, "<H", lambda method: 0 if method else 8),
    "a folder's local extra length one too large": folder_extra_longer,
    "end record cut": cut_at_end_record,
    "no directory": without_directory,
    "cut in half": lambda raw: raw[: len(raw) // 2],
    # A byte of each field of the central header, and the high ones of the sizes and the offset.
    **{f"directory byte {offset}": directory_byte(offset)
       for offset in (4, 6, 8, 10, 12, 14, 16, 20, 23, 24, 27, 30, 32, 34, 38, 42, 45)},
}


def tree(work, folder):
    """Each path below the folder: its kind and mode, and the data of a file. A folder that the archive gives no
    access for its owner (the mode 0644 that unzip and 7z give it too) is opened to the owner once its mode is
    taken, as only root reads through it as it is."""
    modes = {}
    for top, folders, _ in os.walk(work / folder):
        for name in folders:
            path = Path(top, name)
            modes[path] = path.lstat().st_mode
            if not path.is_symlink():
                path.chmod(modes[path] | stat.S_IRWXU)
    found = {}
    for path in sorted((work / folder).rglob("*")):
        mode = modes.get(path, path.lstat().st_mode)
        data = path.read_bytes() if path.is_file() else None
        found[str(path.relative_to(work / folder))] = (oct(mode), data)
    return found


@pytest.fixture(autouse=True)
def files(work):
    for name, data in FILES.items():
        (work / name).parent.mkdir(parents=True, exist_ok=True)
        (work / name).write_bytes(data)
        os.utime(work / name, (TIME, TIME))


@pytest.mark.parametrize("damage", DAMAGES.values(), ids=DAMAGES)
@pytest.mark.parametrize("write", WRITERS.values(), ids=WRITERS)
def test_a_repair_keeps_what_extracting_gives_intact_and_nothing_else(brevikc, peer, work, write, damage):
    write(brevikc, peer, work)
    whole = (work / "a.zip").read_bytes()
    try:
        damaged = bytes(damage(bytearray(whole)))
    except (ValueError, KeyError, StopIteration):
        pytest.skip("the writer's archive has no such part")
    (work / "a.zip").write_bytes(damaged)
    brevikc("-extract", "-directories", "a.zip", "x/", status=None)
    (work / "w.zip").write_bytes(whole)
    brevikc("-extract", "-directories", "w.zip", "all/")
    everything = tree(work, "all")
    # The modes are those that extracting gives: only a directory holds them.
    intact = {path: found for path, found in tree(work, "x").items() if same_file(found, original(everything, path))}

    run = brevikc("-fix=fixed.zip", "a.zip", status=None)
    if not intact:
        assert run.status != 0, run.err
        return
    extracted = brevikc("-extract", "-directories", "fixed.zip", "y/", status=None)
    repaired = tree(work, "y")
    said = f"{run.err}\nintact: {sorted(intact)}\nrepaired: {sorted(repaired)}"
    assert {path: repaired.get(path) for path in intact} == intact, said
    # What extracting cannot find or accepts no longer, a repair may still give whole: an entry whose directory
    # misplaces it, or contradicts its local header in a field that the data do not depend on.
    assert all(same_file(found, original(everything, path)) for path, found in repaired.items()), said
    assert extracted.status == 0, extracted.err
    assert (run.status == 0) == ({undotted(path) for path in repaired} == everything.keys()), said
    with zipfile.ZipFile(work / "fixed.zip") as fixed:
        methods = {entry.compress_type for entry in fixed.infolist()}
        # Readers that go by the MS-DOS folder bit would make a folder of a file that carries it.
        assert not [entry.filename for entry in fixed.infolist() if entry.external_attr & 0x10 and entry.file_size]
        if methods <= PYTHON_METHODS:
            assert fixed.testzip() is None
    knows = methods <= UNZIP_METHODS
    if knows:
        peer("unzip", "-tq", "fixed.zip")
    peer("7z", "t", "fixed.zip")
    if damage is DAMAGES["intact"] and knows:
        # Another tool gives the files of the copy the modes that it gives those of the archive.
        peer("unzip", "-q", "w.zip", "-d", "by-unzip-whole")
        peer("unzip", "-q", "fixed.zip", "-d", "by-unzip")
        assert tree(work, "by-unzip") == tree(work, "by-unzip-whole")


def undotted(path):
    """Extracting names a hidden file with a dot in front, as Unix hides it."""
    folder, _, name = path.rpartition("/")
    return f"{folder}/{name.removeprefix('.')}" if folder else name.removeprefix(".")


def original(everything, path):
    """What extracting the archive as written gave at the path, where the damage has hidden the file."""
    return everything.get(path, everything.get(undotted(path)))


def same_file(found, original):
    """Whether a path extracted is of the same kind as the original, with the same data."""
    return original is not None and found[0][:-3] == original[0][:-3] and found[1] == original[1]


def test_a_split_set_whose_first_part_is_short_keeps_the_entries_behind_the_damage(brevikc, peer, work):
    noise = random.Random(6)
    parts = {"n1": noise.randbytes(100_000), "t1": TEXT, "n2": noise.randbytes(50_000), "s": SMALL}
    (work / "set").mkdir()
    for name, data in parts.items():
        (work / "set" / name).write_bytes(data)
    brevikc("-add", "-span=65536", "a.zip", *(f"set/{name}" for name in parts))
    assert (work / "a.z02").exists()
    (work / "a.z01").write_bytes((work / "a.z01").read_bytes()[:-1000])
    brevikc("-extract", "a.zip", "x/", status=None)
    intact = {path: found for path, found in tree(work, "x").items() if found[1] == parts[path]}
    assert intact and len(intact) < len(parts)

    run = brevikc("-fix=fixed.zip", "a.zip", status=150)
    brevikc("-extract", "fixed.zip", "y/")
    assert tree(work, "y") == intact, run.err
    peer("unzip", "-tq", "fixed.zip")
    peer("7z", "t", "fixed.zip")


@pytest.mark.parametrize("command", [["-add"], ["-delete"], ["-add=freshen", "-directories"]],
                         ids=["add", "delete", "freshen"])
@pytest.mark.parametrize("write", [WRITERS["jar"], WRITERS["Python, no modes"]], ids=["jar", "made on Windows"])
def test_an_update_gives_no_mode_to_the_entries_it_copies_that_had_none(brevikc, peer, work, write, command):
    write(brevikc, peer, work)
    stored = lambda: {entry.filename: (entry.create_system, entry.external_attr)  # noqa: E731
                      for entry in zipfile.ZipFile(work / "a.zip").infolist()}
    before = stored()
    (work / "new.txt").write_bytes(b"new")
    later = time.time() + 100_000
    os.utime(work / "r/sub/c.txt", (later, later))
    changed = {"-add": "new.txt", "-delete": "r/b.bin", "-add=freshen": "r/sub/c.txt"}[command[0]]
    brevikc(*command, "a.zip", changed)
    after = stored()
    assert {name: after[name] for name in before if name != changed} == {
        name: value for name, value in before.items() if name != changed}
    peer("unzip", "-q", "a.zip", "-d", "by-unzip")
    # unzip gives files without a mode those of its creation mask, and no folder one that everyone may write.
    assert all(not path.lstat().st_mode & 0o002 for path in (work / "by-unzip").rglob("*"))


@pytest.mark.parametrize("signal_number, status", [(signal.SIGINT, 255), (signal.SIGKILL, -signal.SIGKILL)],
                         ids=["interrupted", "killed"])
def test_a_repair_cut_short_leaves_the_file_that_it_was_to_replace(brevikc, work, environment, signal_number, status):
    (work / "a.zip").write_bytes(slow_to_check())
    (work / "out").mkdir()
    (work / "out/fixed.zip").write_bytes(b"was here")
    argv = brevikc.argv("-fix=out/fixed.zip", "a.zip")
    process = subprocess.Popen(argv, cwd=work, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        # The new archive is made beside the file that it is to replace, without a name until it is complete.
        while not files_held_open(process.pid, work / "out") or bytes_written(process) < len(slow_to_check()) // 2:
            assert process.poll() is None, "the repair ended before it had written much"
            time.sleep(0.002)
        process.send_signal(signal_number)
        ended = process.wait(60)
    finally:
        process.kill()
    assert os.listdir(work / "out") == ["fixed.zip"]
    # A signal that comes once the repaired archive has its name, on a busy machine, is too late to undo it.
    if ended == 0:
        brevikc("-test", "out/fixed.zip")
    else:
        assert ended == status
        assert (work / "out/fixed.zip").read_bytes() == b"was here"

    brevikc("-fix=out/fixed.zip", "a.zip")
    assert os.listdir(work / "out") == ["fixed.zip"]
    brevikc("-test", "out/fixed.zip")


@functools.cache
def slow_to_check():
    """An archive whose entry the repair copies at once, and takes a while to check when copied."""
    stream = io.BytesIO()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_BZIP2) as made:
        made.writestr("large", b"".join(b"text, line %d\n" % number for number in range(3_000_000)))
    return stream.getvalue()


def bytes_written(process):
    with open(f"/proc/{process.pid}/io") as counts:
        return int(re.search(r"wchar: (\d+)", counts.read())[1])


@pytest.mark.parametrize("sticky", [False, True], ids=["shared folder", "folder where only owners remove files"])
def test_a_repair_replaces_another_users_file_only_where_it_may(as_another_user, tmp_path, sticky):
    brevikc = as_another_user("brevikc")
    python(brevikc.cwd / "a.zip", modes=True)
    (brevikc.cwd / "a.zip").chmod(0o644)
    shared = tmp_path / "shared"
    shared.mkdir()
    shared.chmod(0o1777 if sticky else 0o777)
    theirs = shared / "fixed.zip"
    theirs.write_bytes(b"theirs")
    # Anyone may write it, but only its owner may change its mode.
    theirs.chmod(0o666)

    run = brevikc(f"-fix={theirs}", "a.zip", status=16 if sticky else 0)
    assert os.listdir(shared) == ["fixed.zip"]
    if sticky:
        assert "(E16)" in run.err and theirs.read_bytes() == b"theirs"
        return
    assert theirs.stat().st_uid != 0 and oct(theirs.stat().st_mode & 0o777) == oct(0o644)
    with zipfile.ZipFile(theirs) as fixed:
        assert fixed.read("r/a.txt") == TEXT


def test_a_repair_follows_a_link_to_its_target_and_writes_into_what_is_no_file(brevikc, peer, work):
    (work / "f").write_text("data\n")
    peer("zip", "-q", "a.zip", "f")
    # A link, such as /dev/stdout, leads to what takes the repair; the link itself stays.
    (work / "real.zip").write_bytes(b"was here")
    (work / "link.zip").symlink_to("real.zip")
    brevikc("-fix=link.zip", "a.zip")
    assert (work / "link.zip").is_symlink() and zipfile.ZipFile(work / "real.zip").read("f") == b"data\n"
    # What can only be written, as a pipe, is not read again for the check, and takes no mode.
    os.mkfifo(work / "pipe")
    os.chmod(work / "pipe", 0o620)
    (work / "out.zip").symlink_to("pipe")
    received = []
    reader = threading.Thread(target=lambda: received.append((work / "pipe").read_bytes()))
    reader.start()
    brevikc("-fix=out.zip", "a.zip")
    reader.join()
    assert zipfile.ZipFile(io.BytesIO(received[0])).read("f") == b"data\n"
    assert (work / "out.zip").is_symlink() and (work / "pipe").stat().st_mode & 0o777 == 0o620
