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
import zlib
from pathlib import Path

import pytest
from conftest import FAILURE, files_held_open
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
    # Extracting does not read what a folder's local header says of its data.
    "a folder's local packed size": lambda raw: local(folder_of(raw), 18, "<I", lambda size: size ^ 0x4000000)(raw),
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
    assert_versions_cover_records((work / "fixed.zip").read_bytes())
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


def headers(raw):
    """Each local and central header of an archive: its kind, name, version needed, method and extra records."""
    found = []
    for kind, signature, fixed, name_at in (("local", b"PK\3\4", 30, 26), ("central", b"PK\1\2", 46, 28)):
        at = raw.find(signature)
        while at >= 0:
            (version,) = struct.unpack_from("<H", raw, at + (4 if kind == "local" else 6))
            (method,) = struct.unpack_from("<H", raw, at + (8 if kind == "local" else 10))
            name_size, extra_size = struct.unpack_from("<HH", raw, at + name_at)
            extra = raw[at + fixed + name_size : at + fixed + name_size + extra_size]
            records, place = set(), 0
            while place + 4 <= len(extra):
                record, size = struct.unpack_from("<HH", extra, place)
                records.add(record)
                place += 4 + size
            found.append((kind, raw[at + fixed : at + fixed + name_size].decode(), version, method, records))
            at = raw.find(signature, at + 4)
    return found


def stored_data(raw, name):
    """The stored bytes of an entry, as its central header places them."""
    with zipfile.ZipFile(io.BytesIO(raw)) as archive:
        entry = archive.getinfo(name)
    name_size, extra_size = struct.unpack_from("<HH", raw, entry.header_offset + 26)
    start = entry.header_offset + 30 + name_size + extra_size
    return raw[start : start + entry.compress_size]


def with_method(raw, name, method):
    """The archive with the method of one entry changed in both its headers, as a writer of that method stores it."""
    raw = bytearray(raw)
    for signature, method_at, name_at, fixed in ((b"PK\3\4", 8, 26, 30), (b"PK\1\2", 10, 28, 46)):
        at = raw.find(signature)
        while at >= 0:
            (name_size,) = struct.unpack_from("<H", raw, at + name_at)
            if raw[at + fixed : at + fixed + name_size] == name.encode():
                struct.pack_into("<H", raw, at + method_at, method)
            at = raw.find(signature, at + 4)
    return bytes(raw)


def assert_versions_cover_records(raw):
    """No header claims a version below what its method, cipher or ZIP64 record needs."""
    for kind, name, version, method, records in headers(raw):
        needed = max(45 if 0x0001 in records else 10, 51 if method == 99 else 10, 20 if method == 8 else 10)
        assert version >= needed, f"the {kind} header of {name} says {version}, needs {needed}"


@pytest.mark.parametrize("method", [93, 95, 0x4D], ids=["Zstandard", "XZ", "another writer's"])
def test_a_repair_copies_an_entry_of_a_method_it_cannot_expand_and_names_it(brevikc, peer, work, method):
    stream = io.BytesIO()
    with zipfile.ZipFile(stream, "w") as made:
        made.writestr("a.txt", TEXT, zipfile.ZIP_DEFLATED)
        made.writestr("packed", NOISE[:3000], zipfile.ZIP_STORED)
        made.writestr("b.txt", SMALL, zipfile.ZIP_DEFLATED)
    damaged = with_method(stream.getvalue(), "packed", method)
    (work / "a.zip").write_bytes(damaged)

    run = brevikc("-fix=fixed.zip", "a.zip", status=1)
    assert "(W18) Warning! Unknown compression method for file: packed" in run.err, run.err
    assert "(W4)" not in run.err and "(E150)" not in run.err, run.err
    fixed = (work / "fixed.zip").read_bytes()
    assert stored_data(fixed, "packed") == stored_data(damaged, "packed")
    assert {name for _, name, *_ in headers(fixed)} == {"a.txt", "packed", "b.txt"}
    with zipfile.ZipFile(work / "fixed.zip") as archive:
        assert archive.getinfo("packed").compress_type == method
        assert (archive.read("a.txt"), archive.read("b.txt")) == (TEXT, SMALL)
    # Each peer reads the rest and says that it cannot expand the entry, as of the archive that was repaired.
    assert "packed" in peer("unzip", "-l", "fixed.zip").out
    peer("unzip", "-tq", "fixed.zip", "a.txt", "b.txt")
    peer("7z", "t", "fixed.zip", "a.txt", "b.txt")


PASSPHRASE = "long enough"
# Each writes a.zip of s.txt, encrypted, and plain.txt.
CIPHERS = {
    "7z, traditional": lambda brevikc, peer: peer("7z", "a", "-tzip", f"-p{PASSPHRASE}", "a.zip", "s.txt"),
    "7z, AES-256": lambda brevikc, peer: peer("7z", "a", "-tzip", f"-p{PASSPHRASE}", "-mem=AES256", "a.zip", "s.txt"),
    "ours, traditional": lambda brevikc, peer: brevikc("-add", f"-passphrase={PASSPHRASE}", "a.zip", "s.txt"),
    "ours, AES-256": lambda brevikc, peer: brevikc("-add", f"-passphrase={PASSPHRASE}", "-cryptalgorithm=aes,256",
                                                   "a.zip", "s.txt"),
    "ours, AE-2": lambda brevikc, peer: brevikc("-add", f"-passphrase={PASSPHRASE}", "-cryptalgorithm=ae2", "a.zip",
                                                "s.txt"),
}
# What the passphrase given makes of the encrypted entry, intact and damaged: the status, and the warning that names
# it, or whether it is left out.
PASSPHRASES = {
    "none": ([], 1, "(W13) Warning! Skipping encrypted file: s.txt", "(W13) Warning! Skipping encrypted file: s.txt"),
    "the right one": ([f"-passphrase={PASSPHRASE}"], 0, None, "(W4) Warning! File fails CRC check: s.txt"),
    "a wrong one": (["-passphrase=not the one"], 1, "(W20) Warning! Incorrect passphrase for file: s.txt",
                    "(W20) Warning! Incorrect passphrase for file: s.txt"),
}


@pytest.mark.parametrize("damaged", [False, True], ids=["intact", "damaged"])
@pytest.mark.parametrize("given", PASSPHRASES, ids=PASSPHRASES)
@pytest.mark.parametrize("cipher", CIPHERS)
def test_a_repair_checks_encrypted_entries_with_the_passphrase_and_copies_them_unchecked_without(
        brevikc, peer, work, cipher, given, damaged):
    (work / "s.txt").write_bytes(TEXT)
    (work / "plain.txt").write_bytes(SMALL)
    CIPHERS[cipher](brevikc, peer)
    peer("zip", "-q", "a.zip", "plain.txt")
    raw = bytearray((work / "a.zip").read_bytes())
    if damaged:
        # Past every header that the cipher puts in front of the data.
        raw[entries(bytes(raw))["s.txt"][2] + len(stored_data(bytes(raw), "s.txt")) // 2] ^= 1
    (work / "a.zip").write_bytes(raw)
    options, status, said, said_of_damage = PASSPHRASES[given]
    left_out = damaged and given == "the right one"

    run = brevikc("-fix=fixed.zip", *options, "a.zip", status=150 if left_out else status, input=b"")
    warning = said_of_damage if damaged else said
    if warning:
        assert warning in run.err, run.err
    else:
        assert "(W" not in run.err, run.err
    assert "Passphrase?" not in run.out, run.out
    fixed = (work / "fixed.zip").read_bytes()
    assert_versions_cover_records(fixed)
    names = {name for _, name, *_ in headers(fixed)}
    assert names == ({"plain.txt"} if left_out else {"plain.txt", "s.txt"})
    if not left_out:
        assert stored_data(fixed, "s.txt") == stored_data(bytes(raw), "s.txt")
    # Read back as the archive was: the peers find the same entries, and the intact ones whole.
    with zipfile.ZipFile(work / "fixed.zip") as archive:
        assert archive.read("plain.txt") == SMALL
        if not left_out and "AES" not in cipher and "AE-2" not in cipher:
            read = lambda: archive.read("s.txt", pwd=PASSPHRASE.encode())  # noqa: E731
            if damaged:
                with pytest.raises((zipfile.BadZipFile, zlib.error, RuntimeError)):
                    read()
            else:
                assert read() == TEXT
    tested = peer("7z", "t", f"-p{PASSPHRASE}", "fixed.zip", status=2 if damaged and not left_out else 0)
    assert "plain.txt" in peer("unzip", "-l", "fixed.zip").out, tested.out


@pytest.mark.parametrize("write", [
    lambda peer, work: peer("sh", "-c", "zip -q -fz - r/a.txt r/b.bin | cat >a.zip"),
    lambda peer, work: (work / "a.zip").write_bytes(python_zip64_to_a_pipe()),
], ids=["zip -fz, pipe", "Python, ZIP64, pipe"])
def test_a_repair_gives_an_entry_that_keeps_a_zip64_record_the_version_that_it_needs(brevikc, peer, work, write):
    write(peer, work)
    brevikc("-fix=fixed.zip", "a.zip")
    fixed = (work / "fixed.zip").read_bytes()
    assert any(0x0001 in records for kind, _, _, _, records in headers(fixed) if kind == "local")
    assert_versions_cover_records(fixed)
    peer("unzip", "-tq", "fixed.zip")
    peer("7z", "t", "fixed.zip")
    with zipfile.ZipFile(work / "fixed.zip") as archive:
        assert archive.testzip() is None and archive.read("r/a.txt") == TEXT


def python_zip64_to_a_pipe():
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", zipfile.ZIP_DEFLATED) as made:
        for name in ("r/a.txt", "r/b.bin"):
            with made.open(name, "w", force_zip64=True) as entry:
                entry.write(FILES[name])
    return pipe.written


INNER = {f"inner{number}.txt": NOISE[number * 5000 : (number + 1) * 5000] for number in range(3)}


def stored_archive(work, *names):
    """w/a.zip, an archive of three entries, and `names` beside it into a.zip, in that order: zip stores an archive
    as it is."""
    (work / "w").mkdir()
    with zipfile.ZipFile(work / "w/a.zip", "w", zipfile.ZIP_STORED) as inner:
        for name, data in INNER.items():
            inner.writestr(name, data)
    for name, data in {"w/a.txt": SMALL, "w/b.txt": TEXT, "w/big.bin": random.Random(7).randbytes(125_000)}.items():
        (work / name).write_bytes(data)
    return [f"w/{name}" for name in names]


def inner_data(raw):
    """Where the stored archive's data begin and end in the outer archive."""
    start = entries(raw)["w/a.zip"][2]
    return start, start + len(stored_data(raw, "w/a.zip"))


CUTS = {
    # The local headers of the stored archive follow the cut entry's header; its end records are lost.
    "cut inside the stored archive": (lambda raw: raw[: sum(inner_data(raw)) // 2 + 4000], ["w/a.txt", "w/b.txt"]),
    # The stored archive's end records are the last there are.
    "cut in the directory": (lambda raw: raw[: entries(raw)["w/a.txt"][0] + 10], ["w/a.txt", "w/b.txt", "w/a.zip"]),
    "the stored archive damaged": (lambda raw: raw[: inner_data(raw)[0] + 200] + bytes([raw[inner_data(raw)[0] + 200] ^ 1])
                                   + raw[inner_data(raw)[0] + 201 :], ["w/a.txt", "w/b.txt"]),
}


def zip_stored_archive(peer, work, writer):
    """a.zip, of w/a.txt, w/b.txt and w/a.zip, which zip stores as it is; written to a pipe, each entry's sizes are
    in a descriptor behind its data."""
    names = stored_archive(work, "a.txt", "b.txt", "a.zip")
    if writer == "to a file":
        peer("zip", "-q", "a.zip", *names)
    else:
        (work / "a.zip").write_bytes(peer("zip", "-q", "-", *names).data)


@pytest.mark.parametrize("writer", ["to a file", "to a pipe"])
@pytest.mark.parametrize("cut", CUTS)
def test_the_entries_of_an_archive_stored_as_the_last_entry_are_none_of_the_repair(brevikc, peer, work, cut, writer):
    zip_stored_archive(peer, work, writer)
    damage, kept = CUTS[cut]
    (work / "a.zip").write_bytes(damage((work / "a.zip").read_bytes()))

    run = brevikc("-fix=fixed.zip", "a.zip", status=0 if "w/a.zip" in kept else 150)
    assert "inner" not in run.out + run.err
    assert sorted(zipfile.ZipFile(work / "fixed.zip").namelist()) == sorted(kept)
    read_back(peer, work)
    if cut == "cut inside the stored archive":
        tested = brevikc("-test", "a.zip", status=FAILURE)
        assert "inner" not in tested.out and "Testing: w/b.txt" in tested.out, tested.out


def end_record(raw):
    """Where the last end signature begins; -1 where there is none."""
    return raw.rfind(b"PK\5\6")


def directory_start(raw):
    return struct.unpack_from("<I", raw, end_record(raw) + 16)[0]


# Each cut of an archive whose last entry is an archive stored as it is; the stored archive's end record is the last
# there is unless the cut falls inside it.
READ_CUTS = {
    "cut in the outer directory": lambda raw: raw[: directory_start(raw) + 60],
    "outer end record lost": lambda raw: raw[: end_record(raw)],
    "cut inside the stored archive": lambda raw: raw[: sum(inner_data(raw)) // 2],
    "cut before the directory": lambda raw: raw[: directory_start(raw)],
}


@pytest.mark.parametrize("writer", ["to a file", "to a pipe"])
@pytest.mark.parametrize("command", ["-test", "-extract", "-view", "-add"])
@pytest.mark.parametrize("cut", READ_CUTS)
def test_a_cut_archive_is_read_through_its_own_entries_and_not_those_of_the_archive_stored_in_it(
    brevikc, peer, work, cut, command, writer
):
    zip_stored_archive(peer, work, writer)
    whole = (work / "a.zip").read_bytes()
    (work / "a.zip").write_bytes(READ_CUTS[cut](whole))
    stored_end = inner_data(whole)[1] - 22
    assert (end_record((work / "a.zip").read_bytes()) == stored_end) == (cut != "cut inside the stored archive")

    cut_short = (work / "a.zip").read_bytes()
    (work / "new.txt").write_bytes(TEXT)
    arguments = {"-extract": ["-directories", "a.zip", "x/"], "-add": ["a.zip", "new.txt"]}
    run = brevikc(command, *arguments.get(command, ["a.zip"]), status=FAILURE)
    assert "(W58)" in run.out + run.err and "inner" not in run.out + run.err, run.out + run.err
    if command == "-add":
        # An update keeps every entry of the archive, or refuses and leaves it as it was.
        if cut == "cut inside the stored archive":
            assert (work / "a.zip").read_bytes() == cut_short
        else:
            with zipfile.ZipFile(work / "a.zip") as updated:
                assert updated.testzip() is None and sorted(updated.namelist()) == [
                    "new.txt", "w/a.txt", "w/a.zip", "w/b.txt"
                ]
                assert updated.read("w/a.zip") == (work / "w/a.zip").read_bytes()
        return
    for name in ("w/a.txt", "w/b.txt", "w/a.zip"):
        assert name in run.out
    if command == "-extract":
        assert (work / "x/w/a.txt").read_bytes() == SMALL and (work / "x/w/b.txt").read_bytes() == TEXT
        assert sorted(path.name for path in (work / "x").rglob("*") if path.is_file()) == ["a.txt", "a.zip", "b.txt"]
        if cut != "cut inside the stored archive":
            assert (work / "x/w/a.zip").read_bytes() == (work / "w/a.zip").read_bytes()


@pytest.mark.parametrize("command", ["-test", "-view"])
@pytest.mark.parametrize("layout", ["whole", "bytes in front", "a comment"])
def test_an_archive_holding_a_stored_archive_reads_whole(brevikc, peer, work, layout, command):
    peer("zip", "-q", "a.zip", *stored_archive(work, "a.txt", "b.txt", "a.zip"))
    raw = (work / "a.zip").read_bytes()
    if layout == "bytes in front":
        raw = b"#!/bin/sh\nexit 0\n" * 20 + raw
    elif layout == "a comment":
        raw = raw[:-2] + struct.pack("<H", 14) + b"the one comment"[:14]
    (work / "a.zip").write_bytes(raw)
    run = brevikc(command, "a.zip", status=1 if layout == "bytes in front" else 0)
    # Bytes in front are named as such, and the archive is read through its directory all the same.
    said = " ".join((run.out + run.err).split())
    named = "(W58)" in said, "340 bytes before the archive" in said
    assert "inner" not in said and named == (layout == "bytes in front",) * 2, said
    for name in ("w/a.txt", "w/b.txt", "w/a.zip"):
        assert name in run.out


def read_back(peer, work):
    peer("unzip", "-tq", "fixed.zip")
    peer("7z", "t", "fixed.zip")
    with zipfile.ZipFile(work / "fixed.zip") as archive:
        assert archive.testzip() is None


def test_a_split_set_whose_first_part_holds_a_stored_archive_is_repaired_whole(brevikc, peer, work):
    names = stored_archive(work, "a.txt", "a.zip", "big.bin")
    peer("zip", "-q", "-s", "64k", "set.zip", *names)
    assert (work / "set.z02").exists()
    brevikc("-fix=fixed.zip", "set.zip")
    with zipfile.ZipFile(work / "fixed.zip") as archive:
        assert archive.namelist() == names and archive.read("w/a.zip") == (work / "w/a.zip").read_bytes()
    read_back(peer, work)


def test_the_last_part_of_a_split_set_on_its_own_gives_no_entry_of_a_stored_archive(brevikc, peer, work):
    peer("zip", "-q", "-s", "64k", "set.zip", *stored_archive(work, "a.txt", "big.bin", "a.zip"))
    (work / "part").mkdir()
    last = (work / "set.zip").read_bytes()
    # A local header of the stored archive lies in the last part.
    assert last[last.index(b"inner2.txt") - 30 :].startswith(b"PK\3\4")
    (work / "part/set.zip").write_bytes(last)
    run = brevikc("-fix=fixed.zip", "part/set.zip", status=150)
    assert "inner" not in run.out + run.err and not (work / "fixed.zip").exists()


def end_record_past_the_scan():
    """The first entry's data hold a local header and the start of an end record whose comment, 65535 bytes by its
    length, passes what the walk can look ahead."""
    data = b"PK\3\4" + bytes(26) + b"PK\5\6" + b"\xff" * 18 + bytes(70_000)
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0, zlib.crc32(data), len(data), len(data), 1, 0)
    return header + b"s" + data + b"junk", None


def stored_archive_with_a_long_comment():
    """An archive stored in another whose comment is as long as can be, its directory offset damaged, the size of the
    entry holding it damaged too, and the outer directory lost: the walk passes over the stored archive whole."""
    inner = io.BytesIO()
    with zipfile.ZipFile(inner, "w") as archive:
        archive.writestr("inner.txt", b"inner data\n")
        archive.comment = b"c" * 65535
    stored = bytearray(inner.getvalue())
    struct.pack_into("<I", stored, end_record(stored) + 16, directory_start(stored) + 1)
    outer = io.BytesIO()
    with zipfile.ZipFile(outer, "w", zipfile.ZIP_STORED) as archive:
        for name, data in (("a.txt", SMALL), ("in.zip", bytes(stored)), ("b.txt", TEXT)):
            archive.writestr(name, data)
    raw = bytearray(outer.getvalue())
    header = raw.index(b"in.zip") - 30
    struct.pack_into("<I", raw, header + 18, len(stored) + 7)
    return bytes(raw[: directory_start(raw)]), ["a.txt", "b.txt"]


@pytest.mark.parametrize("command", ["-test", "-view", "-extract", "-fix=fixed.zip"])
@pytest.mark.parametrize("make", [end_record_past_the_scan, stored_archive_with_a_long_comment],
                         ids=["record cut by the input", "whole record"])
def test_an_end_record_longer_than_the_walk_looks_ahead_is_read_within_its_buffer(brevikc, work, make, command):
    raw, kept = make()
    (work / "a.zip").write_bytes(raw)
    run = brevikc(command, "a.zip", *(["x/"] if command == "-extract" else []), status=None)
    assert "inner" not in run.text and "corruption" not in run.text and "free()" not in run.text, run.text
    if command != "-fix=fixed.zip":
        assert run.status == 1, run.text
    if kept is None:
        return
    for name in kept:
        assert name in run.out, run.out
    if command == "-fix=fixed.zip":
        assert sorted(zipfile.ZipFile(work / "fixed.zip").namelist()) == kept
    if command == "-extract":
        assert (work / "x/a.txt").read_bytes() == SMALL and (work / "x/b.txt").read_bytes() == TEXT


def sparse_archive(path, records):
    """8 GiB that take no room: an entry whose sizes a descriptor behind its data would give, and none follows; the
    end records of an archive of one entry behind it, `records` of them, each placing its directory elsewhere."""
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 0, 0, 0x21, 0, 0, 0, 1, 0) + b"a"
    ends = b"".join(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 46, number, 0) for number in range(records))
    with open(path, "wb") as archive:
        archive.write(header)
        archive.truncate(8 * 2**30 - len(ends))
        archive.seek(0, os.SEEK_END)
        archive.write(ends)


def bytes_read(process):
    with open(f"/proc/{process.pid}/io") as counts:
        return int(re.search(r"rchar: (\d+)", counts.read())[1])


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
@pytest.mark.parametrize("records", [0, 1000], ids=["walked", "end records weighed"])
@pytest.mark.parametrize("command", [["-test"], ["-view"], ["-extract", "x/"], ["-fix=fixed.zip"]],
                         ids=["test", "view", "extract", "fix"])
def test_a_signal_ends_a_search_through_a_large_archive_at_once(brevikc, work, environment, command, records,
                                                                signal_number):
    sparse_archive(work / "a.zip", records)
    process = subprocess.Popen(brevikc.argv(command[0], "a.zip", *command[1:]), cwd=work, env=environment,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        while bytes_read(process) < 64 * 2**20:
            assert process.poll() is None, "the run ended before it had read much"
            time.sleep(0.002)
        process.send_signal(signal_number)
        # It reads for many seconds more where nothing listens.
        assert process.wait(10) == 255
    finally:
        process.kill()
    assert not (work / "fixed.zip").exists()


def with_end_field(raw, at, layout, value):
    changed = bytearray(raw)
    struct.pack_into(layout, changed, raw.rindex(b"PK\5\6") + at, value)
    return bytes(changed)


def empty_end_record():
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0)


@pytest.mark.parametrize("command", [["-test"], ["-extract", "x/"], ["-fix=fixed.zip"]], ids=["test", "extract", "fix"])
def test_an_end_record_that_names_another_part_of_an_archive_in_one_part_asks_for_none(brevikc, peer, work, command):
    with zipfile.ZipFile(work / "one.zip", "w") as archive:
        for name, data in FILES.items():
            archive.writestr(name, data)
    damaged = {
        "disk.zip": with_end_field((work / "one.zip").read_bytes(), 4, "<H", 1),
        # Two signatures back to back: the first record's fields are those of the second, which name part 1542 as
        # the one that holds the directory.
        "two.zip": b"PK\5\6" + empty_end_record() + bytes(21),
    }
    for name, raw in damaged.items():
        (work / name).write_bytes(raw)
        run = brevikc(command[0], name, *command[1:], status=None)
        assert "piece" not in run.text and run.status != 255, run.text
        # A repair names what it leaves out, not the damage that it mends.
        assert ("(W58)" in run.text) != command[0].startswith("-fix"), run.text
        if name == "two.zip":
            continue
        assert run.status == (0 if command[0].startswith("-fix") else 1), run.text
        if command[0] == "-extract":
            assert all((work / "x" / path).read_bytes() == data for path, data in FILES.items())
        elif command[0].startswith("-fix"):
            read_back(peer, work)
            assert sorted(zipfile.ZipFile(work / "fixed.zip").namelist()) == sorted(FILES)


def war_with_bytes_behind_its_jar(work):
    """A web archive that stores a library archive, with the start of a local header and a copy of the library's end
    record put in behind the library's data."""
    jar = io.BytesIO()
    with zipfile.ZipFile(jar, "w") as archive:
        archive.writestr("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n")
        archive.writestr("com/x/A.class", b"\xca\xfe\xba\xbe" + bytes(100))
    jar = jar.getvalue()
    war = io.BytesIO()
    with zipfile.ZipFile(war, "w") as archive:
        archive.writestr("index.jsp", b"<html/>\n")
        archive.writestr(zipfile.ZipInfo("WEB-INF/lib/x.jar"), jar)
        archive.writestr("WEB-INF/web.xml", b"<web-app/>\n")
    raw = war.getvalue()
    behind = raw.index(jar) + len(jar)
    (work / "a.war").write_bytes(raw[:behind] + b"PK\3\4\x14\0\0\0" + jar[-22:] + raw[behind:])
    return {"index.jsp": b"<html/>\n", "WEB-INF/lib/x.jar": jar, "WEB-INF/web.xml": b"<web-app/>\n"}


def test_bytes_behind_a_stored_archive_leave_the_archive_around_it_its_entries(brevikc, peer, work):
    entries = war_with_bytes_behind_its_jar(work)
    peer("unzip", "-l", "a.war", status=None)
    assert sorted(zipfile.ZipFile(work / "a.war").namelist()) == sorted(entries)
    for command in (["-view"], ["-test"], ["-extract", "x/"]):
        run = brevikc(command[0], "a.war", *command[1:], status=None)
        assert "(W58)" in run.err and "MANIFEST" not in run.out, run.out
        for name in entries:
            assert name in run.out, run.out
    assert all((work / "x" / name).read_bytes() == data for name, data in entries.items())

    # An update keeps every entry of the archive, or refuses and leaves it as it was.
    (work / "new.txt").write_bytes(SMALL)
    before = (work / "a.war").read_bytes()
    brevikc("-add", "a.war", "new.txt", status=None)
    if (work / "a.war").read_bytes() == before:
        return
    with zipfile.ZipFile(work / "a.war") as updated:
        assert updated.testzip() is None and sorted(updated.namelist()) == sorted([*entries, "new.txt"])


def test_an_update_refuses_records_read_behind_those_of_an_archive_stored_in_an_entry(brevikc, work):
    war_with_bytes_behind_its_jar(work)
    raw = (work / "a.war").read_bytes()
    # The directory and end record of the web archive are lost; the library's, and the copy of them, are left.
    (work / "a.war").write_bytes(raw[: directory_start(raw) + 30])
    cut = (work / "a.war").read_bytes()
    (work / "new.txt").write_bytes(SMALL)
    run = brevikc("-add", "a.war", "new.txt", status=FAILURE)
    assert "(W58)" in run.err and (work / "a.war").read_bytes() == cut, run.text


def descriptors(raw):
    """Where the descriptor behind each entry's data begins, by the entry's name, as the directory places them."""
    return {name: data + struct.unpack_from("<I", raw, central + 20)[0]
            for name, (central, _, data) in entries(raw).items()}


# Entries written to a pipe, each followed by its descriptor, whose CRC is 0 in each, and those whose data are damaged
# too, which the repair leaves out; and the status it ends with.
DESCRIPTOR_DAMAGES = {
    "every descriptor's CRC 0": (set(), 1),
    "and a byte of the data of b.txt": ({"b.txt"}, 150),
}


@pytest.mark.parametrize("damage", DESCRIPTOR_DAMAGES)
@pytest.mark.parametrize("method", [zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED], ids=["deflated", "stored"])
def test_a_repair_keeps_an_entry_whose_descriptor_alone_the_directory_and_the_data_contradict(
        brevikc, peer, work, method, damage):
    contents = {"a.txt": TEXT, "b.txt": NOISE, "c.txt": SMALL}
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", method) as made:
        for name, data in contents.items():
            made.writestr(name, data)
    raw = bytearray(pipe.written)
    for at in descriptors(bytes(raw)).values():
        assert raw[at : at + 4] == b"PK\7\x08"
        raw[at + 4 : at + 8] = bytes(4)
    left_out, status = DESCRIPTOR_DAMAGES[damage]
    for name in left_out:
        raw[entries(bytes(raw))[name][2] + 100] ^= 1
    (work / "a.zip").write_bytes(raw)
    if not left_out:
        # The others go by the directory, and find nothing wrong.
        peer("unzip", "-tq", "a.zip")
        peer("7z", "t", "a.zip")

    tested = brevikc("-test", "a.zip", status=1)
    run = brevikc("-fix=fixed.zip", "a.zip", status=status)
    # Each entry is named once: for its descriptor, or for data that fail the CRC that the directory gives.
    named = sorted(("W4" if name in left_out else "W5", name) for name in contents)
    for said in (tested.err, run.err):
        assert sorted(re.findall(r"\((W\d+)\) Warning! .*: (\S+)", said)) == named, said
    kept = {name: data for name, data in contents.items() if name not in left_out}
    fixed = (work / "fixed.zip").read_bytes()
    with zipfile.ZipFile(io.BytesIO(fixed)) as archive:
        assert {name: archive.read(name) for name in archive.namelist()} == kept
        # Each descriptor is written anew from the directory.
        crcs = {entry.filename: entry.CRC for entry in archive.infolist()}
    assert {name: struct.unpack_from("<I", fixed, at + 4)[0] for name, at in descriptors(fixed).items()} == crcs
    brevikc("-test", "fixed.zip")
    read_back(peer, work)


@pytest.mark.parametrize("write", [
    lambda brevikc, peer: peer("7z", "a", "-tzip", f"-p{PASSPHRASE}", "-mem=AES256", "a.zip", "s.txt"),
    lambda brevikc, peer: brevikc("-add", f"-passphrase={PASSPHRASE}", "-cryptalgorithm=ae2", "a.zip", "s.txt"),
], ids=["7z", "ours"])
def test_a_repair_keeps_an_ae2_entry_whose_central_crc_alone_is_damaged(brevikc, peer, work, write):
    (work / "s.txt").write_bytes(TEXT)
    write(brevikc, peer)
    raw = bytearray((work / "a.zip").read_bytes())
    # An AE-2 entry stores no CRC: its authentication code stands for it.
    central = entries(bytes(raw))["s.txt"][0]
    assert struct.unpack_from("<I", raw, central + 16)[0] == 0
    struct.pack_into("<I", raw, central + 16, 0x12345678)
    (work / "a.zip").write_bytes(raw)

    run = brevikc("-fix=fixed.zip", f"-passphrase={PASSPHRASE}", "a.zip")
    assert "(W" not in run.err, run.err
    fixed = (work / "fixed.zip").read_bytes()
    assert stored_data(fixed, "s.txt") == stored_data(bytes(raw), "s.txt")
    assert struct.unpack_from("<I", fixed, entries(fixed)["s.txt"][0] + 16)[0] == 0
    brevikc("-test", f"-passphrase={PASSPHRASE}", "fixed.zip")
    peer("7z", "t", f"-p{PASSPHRASE}", "fixed.zip")


def headers_without_descriptors(count):
    """`count` local headers with sizes to follow their data and no directory, each of an empty Deflate stream that no
    descriptor follows."""
    return b"".join(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 8, 0, 0x21, 0, 0, 0, 5, 0) + b"%05d" % number
                    + b"\3\0" for number in range(count))


def header_written_again(count):
    """One stored entry whose sizes follow its data, of which a writer that retried left the header and the first
    1,000 bytes `count` times before the whole entry; no directory follows."""
    data = b"A" * 4000
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 8, 0, 0, 0x21, 0, 0, 0, 8, 0) + b"file.txt"
    return (header + data[:1000]) * count + header + data + struct.pack("<IIII", 0x08074B50, zlib.crc32(data),
                                                                        len(data), len(data))


def bytes_read_by(brevikc, work, environment, *args):
    """The bytes that a run read, once it has ended; and its status."""
    process = subprocess.Popen(brevikc.argv(*args), cwd=work, env=environment, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOWAIT)
        return bytes_read(process), process.wait()
    finally:
        process.kill()


# Each layout, by the number of its headers, and what -test, -view and -fix end with.
HOSTILE_LAYOUTS = {
    "headers whose descriptor never comes": (headers_without_descriptors, 3000, (9, 1, 150)),
    "a header written again and again": (header_written_again, 100, (1, 1, 150)),
}


@pytest.mark.parametrize("command", ["-test", "-view", "-fix=fixed.zip"])
@pytest.mark.parametrize("layout", HOSTILE_LAYOUTS)
def test_data_whose_descriptor_never_comes_are_searched_once_not_once_for_each_header(brevikc, work, environment,
                                                                                      layout, command):
    make, count, statuses = HOSTILE_LAYOUTS[layout]
    read = []
    for size in (count, 4 * count):
        (work / "a.zip").write_bytes(make(size))
        read.append(bytes_read_by(brevikc, work, environment, command, "a.zip"))
    status = statuses[["-test", "-view", "-fix=fixed.zip"].index(command)]
    # Searching to the end for each header reads sixteen times as much from four times the headers.
    assert [ended for _, ended in read] == [status, status] and read[1][0] < 8 * read[0][0], read


def test_a_repair_keeps_the_whole_entry_behind_the_copies_of_its_start_and_names_each_copy(brevikc, peer, work):
    (work / "a.zip").write_bytes(header_written_again(300))
    run = brevikc("-fix=fixed.zip", "a.zip", status=150)
    assert run.err.count(": file.txt\n") == 300, run.err
    assert zipfile.ZipFile(work / "fixed.zip").read("file.txt") == b"A" * 4000
    read_back(peer, work)


@pytest.mark.parametrize("into", [10, 32], ids=["before its name", "in its name"])
def test_a_repair_of_an_archive_cut_inside_a_local_header_says_what_it_did_not_read(brevikc, peer, work, into):
    with zipfile.ZipFile(work / "whole.zip", "w", zipfile.ZIP_DEFLATED) as made:
        for number in range(1, 7):
            made.writestr(f"d/f{number}", b"".join(b"%d\n" % line for line in range(number * 100)))
    raw = (work / "whole.zip").read_bytes()
    third = [found.start() for found in re.finditer(b"PK\3\4", raw)][2]
    (work / "a.zip").write_bytes(raw[: third + into])

    run = brevikc("-fix=fixed.zip", "a.zip", status=150)
    assert (f"(W58) Warning! Problem reading .ZIP file: a.zip (the local header at byte {third} is cut short, as the "
            "input ends inside it; its entry was not read)") in " ".join(run.err.split()), run.err
    assert zipfile.ZipFile(work / "fixed.zip").namelist() == ["d/f1", "d/f2"]
    read_back(peer, work)


@pytest.mark.parametrize("into", [0, 4, 11])
def test_a_repair_of_an_archive_cut_in_the_descriptor_of_a_stored_archive_keeps_the_entries_in_front(
        brevikc, peer, work, into):
    zip_stored_archive(peer, work, "to a pipe")
    raw = (work / "a.zip").read_bytes()
    descriptor = inner_data(raw)[1]
    assert raw[descriptor : descriptor + 4] == b"PK\7\x08"
    # The stored archive's end record is the last whole one in what is left.
    (work / "a.zip").write_bytes(raw[: descriptor + into])

    run = brevikc("-fix=fixed.zip", "a.zip", status=150)
    assert "(W58) Warning! Problem reading .ZIP file: w/a.zip\n" in run.err and "inner" not in run.out + run.err
    assert sorted(zipfile.ZipFile(work / "fixed.zip").namelist()) == ["w/a.txt", "w/b.txt"]
    read_back(peer, work)


def test_a_folder_whose_header_claims_a_descriptor_holds_no_archive_of_the_entries_behind_it(brevikc, peer, work):
    # zip -fz to a pipe keeps each offset of its directory in a ZIP64 record alone; the folder first says, by damage,
    # that its sizes follow its data, so that what follows its header seems an archive stored in it.
    (work / "t" / "sub").mkdir(parents=True)
    for name, size in (("t/a.txt", 300), ("t/sub/b.txt", 5000)):
        (work / name).write_bytes(b"%d\n" % size * size)
    (work / "a.zip").write_bytes(peer("zip", "-q", "-r", "-fz", "-", "t").data)
    raw = bytearray((work / "a.zip").read_bytes())
    assert raw[30:32] == b"t/" and not raw[6] & 8
    raw[6] |= 8
    (work / "a.zip").write_bytes(bytes(raw))

    brevikc("-extract", "-directories", "a.zip", "x/", status=None)
    assert (work / "x/t/a.txt").read_bytes() == (work / "t/a.txt").read_bytes()
    assert (work / "x/t/sub/b.txt").read_bytes() == (work / "t/sub/b.txt").read_bytes()
    brevikc("-fix=fixed.zip", "a.zip", status=None)
    assert sorted(zipfile.ZipFile(work / "fixed.zip").namelist()) == ["t/", "t/a.txt", "t/sub/", "t/sub/b.txt"]


def written_again(count, header_part=None):
    """`count` deflated entries and their directory, with each local header and its data written twice; or, with
    `header_part`, the first bytes of each local header three times before the whole header. The directory gives the
    places of the archive as it was."""
    contents = {f"d/{number:05d}.txt": b"line %d of a file written more than once\n" % number * 4
                for number in range(count)}
    stream = io.BytesIO()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as made:
        for name, data in contents.items():
            made.writestr(name, data)
    whole = stream.getvalue()
    starts = sorted(at for _, at, _ in entries(whole).values()) + [directory_start(whole)]
    out = b"".join(whole[start:end][:header_part] * 3 + whole[start:end] if header_part else whole[start:end] * 2
                   for start, end in zip(starts, starts[1:]))
    return contents, out + whole[starts[-1]:]


# The copies that each layout leaves, and how each is named.
WRITTEN_AGAIN = {
    "the start of each header three times": (40, r"\(W58\) Warning! Problem reading \.ZIP file: a\.zip \(the local "
                                                 r"header at byte \d+ is cut short, as another begins inside it", 3),
    "each header and its data twice": (None, r"\(W7\) Warning! File: d/\d+\.txt already exists\.", 1),
}


@pytest.mark.parametrize("layout", WRITTEN_AGAIN)
def test_a_repair_keeps_one_copy_of_each_entry_written_more_than_once_and_names_the_others(brevikc, peer, work, layout):
    header_part, named, copies = WRITTEN_AGAIN[layout]
    contents, raw = written_again(200, header_part)
    (work / "a.zip").write_bytes(raw)

    run = brevikc("-fix=fixed.zip", "a.zip", status=1)
    said = " ".join(run.err.split())
    # The copy in front of the last entry's header, whose data pass too, is taken for the header written twice.
    assert len(re.findall(named, said)) in (copies * 200, copies * 200 - 1) and "(W5)" not in said, run.err
    with zipfile.ZipFile(work / "fixed.zip") as fixed:
        assert {name: fixed.read(name) for name in fixed.namelist()} == contents
    read_back(peer, work)


@pytest.mark.parametrize("field, change", [(34, lambda value: 1), (28, lambda value: value + 1)],
                         ids=["disk", "name length"])
def test_a_repair_takes_the_strong_encryption_record_from_the_data_where_the_central_header_is_damaged(
        brevikc, peer, work, field, change):
    (work / "s.txt").write_bytes(TEXT)
    brevikc("-add", f"-passphrase={PASSPHRASE}", "-cryptalgorithm=aes", "a.zip", "s.txt")
    raw = bytearray((work / "a.zip").read_bytes())
    central = raw.index(b"PK\1\2")
    record = central_record(bytes(raw), central, 0x17)
    struct.pack_into("<H", raw, central + field, change(struct.unpack_from("<H", raw, central + field)[0]))
    (work / "a.zip").write_bytes(raw)

    brevikc("-fix=fixed.zip", f"-passphrase={PASSPHRASE}", "a.zip")
    fixed = (work / "fixed.zip").read_bytes()
    assert central_record(fixed, fixed.index(b"PK\1\2"), 0x17) == record
    assert brevikc("-extract", f"-passphrase={PASSPHRASE}", "fixed.zip", "x/").status == 0
    assert (work / "x/s.txt").read_bytes() == TEXT
    peer("7z", "t", f"-p{PASSPHRASE}", "fixed.zip")


def central_record(raw, central, kind):
    """The data of the record of that kind in the extra field of the central header at `central`."""
    name, extra = struct.unpack_from("<HH", raw, central + 28)
    field = raw[central + 46 + name : central + 46 + name + extra]
    while field:
        found, size = struct.unpack_from("<HH", field)
        if found == kind:
            return field[4 : 4 + size]
        field = field[4 + size :]
    return None
