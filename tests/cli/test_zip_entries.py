"""Entries that other tools write in ways of their own, mostly in ZIP: links, names, attributes, data without a file."""

import gzip
import io
import os
import random
import re
import shutil
import stat
import struct
import tarfile
import warnings
import zipfile
import zlib

import pytest
import subprocess

from conftest import FAILURE, OTHER_USER
from handmade import Pipe, binhex, lha_entry

LONG_TARGET = "../../../../" + "a" * 90 + "/f"


def link_entry(name, target, method):
    entry = zipfile.ZipInfo(name)
    entry.create_system = 3
    entry.external_attr = (stat.S_IFLNK | 0o777) << 16
    entry.compress_type = method
    return entry, target


def link_by_7z(peer, work):
    (work / "t").mkdir()
    (work / "t/f").write_bytes(b"data\n")
    (work / "t/longlink").symlink_to(LONG_TARGET)
    peer("7z", "a", "-tzip", "../a.zip", "f", "longlink", cwd=work / "t")
    return "longlink"


def link_by_python(method):
    def make(peer, work):
        with zipfile.ZipFile(work / "a.zip", "w") as archive:
            archive.writestr("f", b"data\n")
            archive.writestr(*link_entry("longlink", LONG_TARGET, method))
        return "longlink"
    return make


@pytest.mark.parametrize("make", [link_by_7z, link_by_python(zipfile.ZIP_DEFLATED), link_by_python(zipfile.ZIP_BZIP2),
                                  link_by_python(zipfile.ZIP_STORED)], ids=["7z", "deflated", "bzip2", "stored"])
def test_a_link_whose_target_is_its_compressed_data_is_made_and_kept(brevikc, peer, work, make):
    link = make(peer, work)
    peer("unzip", "-tq", "a.zip")
    brevikc("-test", "a.zip")
    brevikc("-extract", "-directories", "a.zip", "out/")
    assert os.readlink(work / "out" / link) == LONG_TARGET

    (work / "new").write_bytes(b"new")
    brevikc("-add", "a.zip", "new")
    peer("unzip", "-tq", "a.zip")
    peer("7z", "t", "a.zip")
    brevikc("-extract", "-directories", "a.zip", "again/")
    assert os.readlink(work / "again" / link) == LONG_TARGET


def link_with_changed_headers(path, method, size=None, crc=None, packed_by=0, descriptor=False, mode=stat.S_IFLNK):
    """`target.txt`, and `l` with the target `target.txt` whose headers then say `size`, `crc` and the packed size
    `packed_by` bytes more than they are; the local header only where no descriptor follows the data."""
    entry = zipfile.ZipInfo("l")
    entry.create_system, entry.external_attr, entry.compress_type = 3, (mode | 0o777) << 16, method
    out = Pipe() if descriptor else io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr("target.txt", b"hello\n")
        archive.writestr(entry, b"target.txt")
    raw = bytearray(out.getvalue() if not descriptor else out.written)
    for signature, fields in ((b"PK\3\4", 14), (b"PK\1\2", 16)):
        if signature == b"PK\3\4" and descriptor:
            continue
        header = raw.rindex(signature)
        old_crc, packed, old_size = struct.unpack_from("<III", raw, header + fields)
        struct.pack_into("<III", raw, header + fields, old_crc if crc is None else crc, packed + packed_by,
                         old_size if size is None else size)
    path.write_bytes(raw)


# Deflate and bzip2 end by themselves: a target that goes on past its size was made short with OK.
@pytest.mark.parametrize("method, crc", [(zipfile.ZIP_DEFLATED, None), (zipfile.ZIP_DEFLATED, zlib.crc32(b"target.tx")),
                                         (zipfile.ZIP_BZIP2, zlib.crc32(b"target.tx"))],
                         ids=["deflated", "deflated, CRC of what the size takes", "bzip2"])
def test_a_link_target_longer_than_its_headers_say_is_refused(brevikc, work, method, crc):
    link_with_changed_headers(work / "a.zip", method, size=9, crc=crc)
    tested = brevikc("-test", "a.zip", status=1)
    extracted = brevikc("-extract", "a.zip", "out/", status=1)
    for result in (tested, extracted):
        assert "Warning!" in result.err and result.err.count("Warning!") == 1 and " l\n" in result.err
    assert not os.path.lexists(work / "out/l") and (work / "out/target.txt").exists()


@pytest.mark.parametrize("mode", [stat.S_IFLNK, stat.S_IFREG], ids=["link", "file"])
@pytest.mark.parametrize("method", [zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA],
                         ids=["deflated", "stored", "bzip2", "lzma"])
def test_a_central_packed_size_that_the_descriptor_belies_is_refused(brevikc, peer, work, method, mode):
    link_with_changed_headers(work / "good.zip", method, descriptor=True, mode=mode)
    brevikc("-test", "good.zip")
    link_with_changed_headers(work / "a.zip", method, packed_by=1, descriptor=True, mode=mode)
    for command in (["-test", "a.zip"], ["-extract", "a.zip", "out/"]):
        assert "(W5) Warning! File header is damaged: " in brevikc(*command, status=1).err
    assert mode == stat.S_IFREG or not os.path.lexists(work / "out/l")

    (work / "new").write_bytes(b"new")
    before = (work / "a.zip").read_bytes()
    assert "(E14)" in brevikc("-add", "a.zip", "new", status=14).err
    assert (work / "a.zip").read_bytes() == before


def with_descriptor(raw, packed_by=0, size=None):
    """A one-entry archive moved to where a descriptor after the data holds its CRC and sizes; the directory then says
    the packed size `packed_by` bytes more, which takes that many of the descriptor into the data, and `size`."""
    raw = bytearray(raw)
    name_length, extra_length = struct.unpack_from("<HH", raw, 26)
    crc, packed, old_size = struct.unpack_from("<III", raw, 14)
    data_end = 30 + name_length + extra_length + packed
    local, rest = raw[:data_end], raw[raw.index(b"PK\1\2", data_end):]
    for header, flags in ((local, 6), (rest, 8)):
        struct.pack_into("<H", header, flags, struct.unpack_from("<H", header, flags)[0] | 8)
    struct.pack_into("<III", local, 14, 0, 0, 0)
    struct.pack_into("<II", rest, 20, packed + packed_by, old_size if size is None else size)
    end = rest.index(b"PK\5\6")
    descriptor = b"PK\7\x08" + struct.pack("<III", crc, packed, old_size)
    struct.pack_into("<I", rest, end + 16, struct.unpack_from("<I", rest, end + 16)[0] + len(descriptor))
    return bytes(local) + descriptor + bytes(rest)


# Whatever the method, data that stop short of the packed size are a damaged header of that entry, not of the run.
@pytest.mark.parametrize("method", ["Copy", "Deflate", "Deflate64", "BZip2", "LZMA", "PPMd"])
def test_a_descriptor_byte_inside_the_packed_size_damages_only_that_entry(brevikc, peer, work, method):
    (work / "a").write_bytes(bytes(random.Random(1).choices(b"abcdefgh \n", k=5000)))
    peer("7z", "a", "-tzip", f"-mm={method}", "made.zip", "a")
    made = (work / "made.zip").read_bytes()
    (work / "good.zip").write_bytes(with_descriptor(made))
    brevikc("-test", "good.zip")
    # A size of 0 leaves the end to the data themselves; stored data have none, and there the CRC tells.
    for size in (None,) if method == "Copy" else (None, 0):
        (work / "a.zip").write_bytes(with_descriptor(made, packed_by=1, size=size))
        for command in (["-test", "a.zip"], ["-extract", "-overwrite=all", "a.zip", "out/"]):
            result = brevikc(*command, status=1)
            assert "(W5) Warning! File header is damaged: a\n" in result.err and "(E" not in result.err, result.err
        assert (work / "out/a").read_bytes() == (work / "a").read_bytes()


@pytest.mark.parametrize("bytes_", [(b"\xe9", b"\xe8"), (b"\x82", b"\x8a")], ids=["Latin-1", "CP437"])
def test_names_that_are_no_valid_text_and_decode_alike_are_each_read(brevikc, peer, work, bytes_):
    (work / "d").mkdir()
    for byte, data in zip(bytes_, (b"one\n", b"two\n")):
        with open(os.fsencode(work / "d") + b"/caf" + byte, "wb") as file:
            file.write(data)
    peer("zip", "-qr", "a.zip", "d")
    peer("unzip", "-tq", "a.zip")
    raw = (work / "a.zip").read_bytes()
    # Both decode to "caf?" in UTF-8, so the second is renamed; its local header still names it as stored. A pipe meets
    # them one after the other, and must not take the second for a later copy of the first.
    for source, given in (("a.zip", {}), ("-", {"input": raw})):
        out = f"out{len(given)}/"
        for command in (["-test", source], ["-view", source], ["-extract", "-directories", source, out]):
            result = brevikc(*command, status=1, **given)
            assert "damaged" not in result.err
            assert "(W48) Warning! Invalid file name changed to: d/caf?(1)\n" in result.err
        assert sorted(path.read_bytes() for path in (work / f"out{len(given)}/d").iterdir()) == [b"one\n", b"two\n"]


def test_a_later_copy_under_the_very_same_name_replaces_the_earlier_only_from_a_pipe(brevikc, work):
    with warnings.catch_warnings(), zipfile.ZipFile(work / "a.zip", "w") as made:
        warnings.simplefilter("ignore")  # of the duplicate name
        for name, data in (("a.txt", b"old"), ("b.txt", b"b"), ("a.txt", b"new")):
            made.writestr(name, data)
    piped = brevikc("-extract", "-", "pipe/", input=(work / "a.zip").read_bytes())
    assert piped.err == "" and {path.name: path.read_bytes() for path in (work / "pipe").iterdir()} == {
        "a.txt": b"new", "b.txt": b"b"}
    # A reader of the directory sees both at once, and keeps both.
    brevikc("-extract", "a.zip", "file/", status=1)
    assert {path.name: path.read_bytes() for path in (work / "file").iterdir()} == {
        "a.txt": b"old", "a(1).txt": b"new", "b.txt": b"b"}


@pytest.mark.parametrize("directory", [True, False], ids=["with its directory", "local headers alone"])
def test_a_name_met_more_than_a_thousand_times_is_numbered_on_and_every_entry_is_kept(brevikc, work, directory):
    count = 1001
    with warnings.catch_warnings(), zipfile.ZipFile(work / "a.zip", "w") as made:
        warnings.simplefilter("ignore")  # of the duplicate name
        made.writestr("d/", b"")
        for number in range(count):
            made.writestr("d/a.txt", b"%d\n" % number)
    if not directory:
        raw = (work / "a.zip").read_bytes()
        (work / "a.zip").write_bytes(raw[:raw.index(b"PK\1\2")])
    result = brevikc("-extract", "-directories", "a.zip", "out/", status=1)
    assert "(E" not in result.err
    renamed = re.findall(r"\(W48\) Warning! Invalid file name changed to: d/(.*)", result.err)
    assert renamed == [f"a({number}).txt" for number in range(1, count)]
    made = {path.name: path.read_bytes() for path in (work / "out/d").iterdir()}
    assert made == {"a.txt": b"0\n", **{f"a({number}).txt": b"%d\n" % number for number in range(1, count)}}


RENAMED = "(W48) Warning! Invalid file name changed to: "


def lha_link_before_a_file_in_its_path(work):
    link = lha_entry(1, b"s|t", method=b"-lhd-", extensions=(b"\x50\xff\xa1",))  # Mode 0120777.
    (work / "a.lzh").write_bytes(link + lha_entry(1, b"s/x", b"in") + b"\0")
    return "a.lzh", [RENAMED + "out/s(1)"], {"s(1)": lambda made: os.readlink(made) == "t"}


def zip_file_before_a_file_in_its_path(work):
    with zipfile.ZipFile(work / "a.zip", "w") as made:
        made.writestr("s", b"file")
        made.writestr("s/x", b"in")
    return "a.zip", [RENAMED + "out/s(1)"], {"s(1)": lambda made: made.read_bytes() == b"file"}


def zip_folder_listed_after_its_file_and_before_its_files(work):
    with zipfile.ZipFile(work / "a.zip", "w") as made:
        made.writestr("s", b"file")
        made.writestr(zipfile.ZipInfo("s/"), b"")
        made.writestr("s/x", b"in")
    # The folder's own entry meets the file in the archive already; the file meets the folder made for s/x on disk.
    return "a.zip", [RENAMED + "s(1)/", RENAMED + "out/s(2)"], {
        "s(1)": lambda made: made.is_dir() and not any(made.iterdir()),
        "s(2)": lambda made: made.read_bytes() == b"file"}


@pytest.mark.parametrize("make", [lha_link_before_a_file_in_its_path, zip_file_before_a_file_in_its_path,
                                  zip_folder_listed_after_its_file_and_before_its_files],
                         ids=["LHA link", "ZIP file", "ZIP folder"])
def test_an_entry_whose_path_is_a_folder_the_run_made_is_numbered_without_a_question(brevikc, work, make):
    archive, warnings_, made = make(work)
    # No terminal answers a question here: one would end the run with 255.
    result = brevikc("-extract", "-directories", archive, "out/", status=1)
    assert "Overwrite" not in result.err
    assert re.findall(r"\(W\d+\) Warning! .*", result.err) == warnings_
    assert (work / "out/s/x").read_bytes() == b"in"
    for name, is_entry in made.items():
        assert is_entry(work / "out" / name), name


@pytest.mark.parametrize("later", ["a", "b"], ids=["data name again", "link name again"])
def test_a_later_entry_of_a_hard_link_s_name_leaves_the_other_name_its_data(brevikc, work, later):
    (work / "in").mkdir()
    (work / "in/a").write_bytes(b"old\n")
    os.link(work / "in/a", work / "in/b")
    brevikc("-add", "-filetype=hlink", "../l.zip", "a", "b", cwd=work / "in")
    with warnings.catch_warnings(), zipfile.ZipFile(work / "l.zip", "a") as made:
        warnings.simplefilter("ignore")  # of the duplicate name
        made.writestr(later, b"new\n")
    raw = (work / "l.zip").read_bytes()
    # From a pipe the later copy replaces the earlier, and the link keeps the data that its target had when it came.
    brevikc("-extract", "-", "pipe/", input=raw)
    assert {path.name: path.read_bytes() for path in (work / "pipe").iterdir()} == {
        "a": b"old\n" if later == "b" else b"new\n", "b": b"old\n" if later == "a" else b"new\n"}
    assert (work / "pipe/a").stat().st_nlink == (work / "pipe/b").stat().st_nlink == 1
    # A reader of the directory keeps both copies, the later under another name, and the link with the first.
    brevikc("-extract", "l.zip", "file/", status=1)
    assert {path.name: path.read_bytes() for path in (work / "file").iterdir()} == {
        "a": b"old\n", "b": b"old\n", f"{later}(1)": b"new\n"}
    assert (work / "file/a").stat().st_ino == (work / "file/b").stat().st_ino


def test_a_local_name_that_differs_from_the_central_one_in_any_byte_is_damage(brevikc, peer, work):
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        archive.writestr("sub/deep/comp.txt", b"x" * 100)
        archive.writestr("other.txt", b"other")
    raw = bytearray((work / "a.zip").read_bytes())
    raw[raw.index(b"sub/deep/comp.txt")] = ord("S")  # the local header comes first
    (work / "a.zip").write_bytes(raw)
    peer("unzip", "-tq", "a.zip", status=1)
    for command in (["-test"], ["-extract", "-directories"]):
        result = brevikc(*command, "a.zip", "out/", status=1)
        assert "File header is damaged: " in result.err and "comp.txt" in result.err
    assert (work / "out/other.txt").read_bytes() == b"other" and not (work / "out/sub/deep/comp.txt").exists()

    (work / "new").write_bytes(b"new")
    result = brevikc("-add", "a.zip", "new", status=FAILURE)
    assert "File header is damaged: sub/deep/comp.txt" in result.err and (work / "a.zip").read_bytes() == raw


NUMBERS = b"".join(b"%d\n" % number for number in range(1, 20001))


def by_peer(command, name, *options):
    def make(peer, work):
        peer("sh", "-c", command, input=NUMBERS)
        return name, options
    return make


def zip_with_mode(mode):
    def make(peer, work):
        entry = zipfile.ZipInfo("-")
        entry.create_system, entry.external_attr = 3, mode << 16
        with zipfile.ZipFile(work / "a.zip", "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr(entry, NUMBERS)
        return "-", ()
    return make


def lha_with_mode(mode):
    def make(peer, work):
        (work / "a.lzh").write_bytes(lha_entry(1, b"-", NUMBERS, extensions=(b"\x50" + struct.pack("<H", mode),)) + b"\0")
        return "-", ()
    return make


def tar_with_mode(mode):
    def make(peer, work):
        header = bytearray(tarfile.TarInfo("-").tobuf(tarfile.USTAR_FORMAT))
        header[124:136] = b"%011o\0" % len(NUMBERS)
        header[100:108] = b"%07o\0" % mode  # tarfile itself keeps only the permission bits
        header[148:156] = b" " * 8
        header[148:156] = b"%06o\0 " % sum(header)
        data = NUMBERS + bytes(-len(NUMBERS) % 512)
        (work / "a.tar").write_bytes(bytes(header) + data + bytes(1024))
        return "-", ()
    return make


PASSPHRASE = "long enough"
WITHOUT_A_FILE = {
    "zip from a pipe": ("a.zip", by_peer("zip -q - - >a.zip", "-")),
    "zip encrypted": ("a.zip", by_peer(f"zip -q -P '{PASSPHRASE}' - - >a.zip", "-", f"-passphrase={PASSPHRASE}")),
    "ZIP socket": ("a.zip", zip_with_mode(stat.S_IFSOCK | 0o644)),
    "ZIP device": ("a.zip", zip_with_mode(stat.S_IFCHR | 0o644)),
    "LHA pipe": ("a.lzh", lha_with_mode(stat.S_IFIFO | 0o644)),
    "tar socket": ("a.tar", tar_with_mode(stat.S_IFSOCK | 0o644)),
    "7z without a name": ("a.7z", by_peer("7z a -si a.7z", "a")),
}


@pytest.mark.parametrize("archive, make", WITHOUT_A_FILE.values(), ids=WITHOUT_A_FILE)
def test_an_entry_with_data_is_a_file_whatever_its_mode_says(brevikc, work, peer, archive, make):
    name, options = make(peer, work)
    assert brevikc("-test", *options, archive).out.count(" OK") == 1
    brevikc("-extract", *options, archive, "out/")
    assert stat.S_ISREG((work / "out" / name).lstat().st_mode) and (work / "out" / name).read_bytes() == NUMBERS


def test_an_entry_without_data_becomes_the_pipe_that_its_mode_says(brevikc, work):
    entry = zipfile.ZipInfo("pipe")
    entry.create_system, entry.external_attr = 3, (stat.S_IFIFO | 0o640) << 16
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        archive.writestr(entry, b"")
    pipe = tarfile.TarInfo("pipe")
    pipe.type, pipe.mode = tarfile.FIFOTYPE, 0o640
    with tarfile.open(work / "a.tar", "w") as archive:
        archive.addfile(pipe)
    for archive in ("a.zip", "a.tar"):
        brevikc("-extract", archive, f"out-{archive}/")
        assert stat.S_ISFIFO((work / f"out-{archive}/pipe").lstat().st_mode)


def test_what_the_readme_says_of_hidden_entries_and_of_pipes_over_files(brevikc, work):
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        hidden = zipfile.ZipInfo("notes.txt")
        hidden.create_system, hidden.external_attr = 0, 0x02
        archive.writestr(hidden, b"hidden on MS-DOS\n")
        pipe = zipfile.ZipInfo("pipe")
        pipe.create_system, pipe.external_attr = 3, (stat.S_IFIFO | 0o640) << 16
        archive.writestr(pipe, b"")
    # A file of the pipe's name stays unless the question, or -overwrite, gives it up like any other.
    for answer, made in ("n\n", False), ("y\n", True):
        out = work / f"out-{answer[0]}"
        out.mkdir()
        (out / "pipe").write_bytes(b"mine\n")
        brevikc("-extract", "a.zip", f"{out.name}/", input=answer, status=None)
        assert stat.S_ISFIFO((out / "pipe").lstat().st_mode) == made
        assert made or (out / "pipe").read_bytes() == b"mine\n"
        assert (out / ".notes.txt").read_bytes() == b"hidden on MS-DOS\n" and not (out / "notes.txt").exists()
    # A socket is made where nothing is in its way, and never over a file.
    with zipfile.ZipFile(work / "s.zip", "w") as archive:
        socket = zipfile.ZipInfo("socket")
        socket.create_system, socket.external_attr = 3, (stat.S_IFSOCK | 0o640) << 16
        archive.writestr(socket, b"")
    brevikc("-extract", "s.zip", "new/")
    assert stat.S_ISSOCK((work / "new/socket").lstat().st_mode)
    (work / "over").mkdir()
    (work / "over/socket").write_bytes(b"mine\n")
    result = brevikc("-extract", "-overwrite=all", "s.zip", "over/", status=None)
    assert "(W1) Warning! Can't create: over/socket" in result.err and (work / "over/socket").read_bytes() == b"mine\n"


def archive_with_attributes(path, system, offset=0):
    entry = zipfile.ZipInfo("sub/.e.dat")
    entry.create_system, entry.external_attr = system, (stat.S_IFREG | 0o644) << 16 | 0x0E  # hidden, system, label
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("first", b"first")
        archive.writestr(entry, b"e" * 20_000)
    raw = bytearray(path.read_bytes())
    central = raw.rindex(b"PK\1\2")
    struct.pack_into("<I", raw, central + 42, struct.unpack_from("<I", raw, central + 42)[0] + offset)
    path.write_bytes(raw)


@pytest.mark.parametrize("system", [3, 0], ids=["UNIX", "MS-DOS"])
def test_the_volume_label_bit_hides_no_data(brevikc, peer, work, system):
    archive_with_attributes(work / "a.zip", system)
    assert brevikc("-test", "a.zip").out.count(" OK") == 2
    brevikc("-extract", "-directories", "a.zip", "out/")
    assert sorted(path.stat().st_size for path in (work / "out").rglob("*") if path.is_file()) == [5, 20_000]

    archive_with_attributes(work / "far.zip", system, offset=794_000_000)
    peer("unzip", "-tq", "far.zip", status=FAILURE)
    result = brevikc("-test", "far.zip", status=1)
    assert "File header is damaged" in result.err and ".e.dat" in result.err


@pytest.mark.parametrize("internal", [0, 0xFFFF], ids=["", "internal 0xFFFF"])
@pytest.mark.parametrize("system, bits", [(3, 0x02), (3, 0x10), (3, 0xFFFF), (3, 0), (0, 0x10), (0, 0x30)],
                         ids=["hidden", "folder", "all", "none", "MS-DOS folder", "MS-DOS folder, archive"])
def test_the_unix_mode_of_an_entry_outweighs_its_ms_dos_bits(brevikc, peer, work, system, bits, internal):
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        for name, data in (("a.txt", b"a\n"), ("empty", b"")):
            entry = zipfile.ZipInfo(name)
            entry.create_system, entry.external_attr = system, (stat.S_IFREG | 0o640) << 16 | bits
            entry.internal_attr = internal
            archive.writestr(entry, data)
    assert brevikc("-test", "a.zip").out.count(" OK") == 2
    for tool, command in ((brevikc, ["-extract", "a.zip", "out/"]), (peer, ["unzip", "-q", "a.zip", "-d", "peer"])):
        tool(*command)
    brevikc("-extract", "-archivetype=zip", "-noarchiveextension", "-", "piped/", input=(work / "a.zip").read_bytes())
    # unzip may give a file mode 000, which only root reads through; its bytes are what count here.
    (work / "peer/a.txt").chmod((work / "peer/a.txt").stat().st_mode | stat.S_IRUSR)
    for tree in ("out", "peer", "piped"):
        assert sorted(path.name for path in (work / tree).iterdir()) == ["a.txt", "empty"]
        assert (work / tree / "a.txt").read_bytes() == b"a\n" and (work / tree / "empty").is_file()
    # A pipe meets the mode only in the directory, after the data.
    assert stat.S_IMODE((work / "out/a.txt").stat().st_mode) == 0o640


def test_our_own_entries_made_on_ms_dos_keep_their_unix_mode_beside_a_folder_bit(brevikc, peer, work):
    (work / "f.txt").write_bytes(b"f")
    (work / "f.txt").chmod(0o750)
    brevikc("-add", "a.zip", "f.txt")
    raw = bytearray((work / "a.zip").read_bytes())
    central = raw.rindex(b"PK\1\2")
    assert raw[central + 5] == 0  # made by MS-DOS, with the mode in the high half
    raw[central + 38] |= 0x10
    (work / "a.zip").write_bytes(raw)
    assert brevikc("-test", "a.zip").err == ""
    brevikc("-extract", "a.zip", "out/")
    assert stat.S_IMODE((work / "out/f.txt").stat().st_mode) == 0o750 and (work / "out/f.txt").read_bytes() == b"f"


def with_unicode_path_record(path, stored, name):
    """An entry made on MS-DOS whose header name is `stored` in its code page, and whose record gives `name`."""
    record = struct.pack("<BI", 1, zlib.crc32(stored)) + name.encode()
    entry = zipfile.ZipInfo("X" * len(stored))
    entry.create_system, entry.extra = 0, struct.pack("<HH", 0x7075, len(record)) + record
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(entry, b"hello\n")
    path.write_bytes(path.read_bytes().replace(b"X" * len(stored), stored))


@pytest.mark.parametrize("threads", [[], ["-mt"]], ids=["one thread", "several"])
def test_an_update_keeps_both_headers_of_a_name_from_its_unicode_record_alike(brevikc, peer, work, threads):
    with_unicode_path_record(work / "a.zip", b"caf\x82.txt", "café.txt")
    (work / "other.txt").write_bytes(b"other")
    brevikc("-add", *threads, "a.zip", "other.txt")
    assert "mismatching" not in peer("unzip", "-t", "a.zip").text
    assert [entry.filename for entry in zipfile.ZipFile(work / "a.zip").infolist()] == ["café.txt", "other.txt"]
    brevikc("-extract", "a.zip", "out/")
    assert (work / "out/café.txt").read_bytes() == b"hello\n"


@pytest.mark.parametrize("local_record", ["same", "made for its own name"])
def test_names_of_the_two_headers_that_carry_one_unicode_record_agree(brevikc, peer, work, local_record):
    with_unicode_path_record(work / "a.zip", b"caf\x82.txt", "caf\u00e9.txt")
    raw = bytearray((work / "a.zip").read_bytes())
    local = raw.index(b"caf\x82.txt")
    raw[local:local + 8] = b"caf\xe9.txt"
    if local_record != "same":
        struct.pack_into("<I", raw, local + 8 + 5, zlib.crc32(b"caf\xe9.txt"))
    (work / "a.zip").write_bytes(raw)
    assert brevikc("-test", "a.zip").err == ""
    brevikc("-extract", "a.zip", "out/")
    assert (work / "out/caf\u00e9.txt").read_bytes() == b"hello\n"

    # Without the record in both, the names must agree byte for byte.
    raw[raw.index(b"up", local) : raw.index(b"up", local) + 2] = b"XX"
    (work / "b.zip").write_bytes(raw)
    assert "(W5) Warning! File header is damaged" in brevikc("-test", "b.zip", status=FAILURE).err


def without_record(raw, signature):
    """The archive of `with_unicode_path_record` with the Unicode record taken out of its header of that signature."""
    at = raw.index(signature)
    lengths = at + (26 if signature == b"PK\3\4" else 28)
    name_size, extra_size = struct.unpack_from("<HH", raw, lengths)
    record = raw.index(b"up", lengths + 4 + name_size - (2 if signature == b"PK\3\4" else 0))
    size = struct.unpack_from("<H", raw, record + 2)[0] + 4
    changed = bytearray(raw[:record] + raw[record + size:])
    struct.pack_into("<H", changed, lengths + 2, extra_size - size)
    end = changed.rindex(b"PK\5\6")
    field = 16 if signature == b"PK\3\4" else 12  # the directory's offset, or its size
    struct.pack_into("<I", changed, end + field, struct.unpack_from("<I", changed, end + field)[0] - size)
    return bytes(changed)


def of_version(raw, version):
    """With the central header's Unicode record of another version."""
    changed = bytearray(raw)
    changed[raw.index(b"up", raw.index(b"PK\1\2")) + 4] = version
    return bytes(changed)


# A Unicode record only spells the name again: where one header alone has one, or one of a version that is not read,
# the entry is whole, as unzip, 7z and bsdtar extract it. Each reader takes the name from the headers it reads: a
# file's from the central one, a pipe's from the local one.
@pytest.mark.parametrize("change, from_file, from_pipe", [
    (lambda raw: without_record(raw, b"PK\3\4"), "caf\u00e9.txt", "cafe.txt"),
    (lambda raw: without_record(raw, b"PK\1\2"), "cafe.txt", "caf\u00e9.txt"),
    (lambda raw: of_version(raw, 2), "cafe.txt", "caf\u00e9.txt"),
], ids=["central header only", "local header only", "central one of version 2"])
def test_a_unicode_record_that_one_header_alone_applies_harms_no_entry(brevikc, peer, work, change, from_file,
                                                                       from_pipe):
    with_unicode_path_record(work / "a.zip", b"cafe.txt", "caf\u00e9.txt")
    raw = change((work / "a.zip").read_bytes())
    (work / "a.zip").write_bytes(raw)
    peer("7z", "t", "a.zip")
    assert brevikc("-test", "a.zip").err == ""
    brevikc("-extract", "a.zip", "out/")
    assert [path.name for path in (work / "out").iterdir()] == [from_file]
    assert (work / "out" / from_file).read_bytes() == b"hello\n"
    assert brevikc("-extract", "-archivetype=zip", "-noarchiveextension", "-", "piped/", input=raw).err == ""
    assert (work / "piped" / from_pipe).read_bytes() == b"hello\n"

    brevikc("-fix=fixed.zip", "a.zip")
    peer("unzip", "-t", "fixed.zip")
    peer("7z", "t", "fixed.zip")
    assert zipfile.ZipFile(work / "fixed.zip").read(zipfile.ZipFile(work / "fixed.zip").namelist()[0]) == b"hello\n"
    (work / "other.txt").write_bytes(b"other")
    brevikc("-add", "a.zip", "other.txt")
    assert len(zipfile.ZipFile(work / "a.zip").namelist()) == 2 and zipfile.ZipFile(work / "a.zip").testzip() is None


@pytest.mark.parametrize("piped", [False, True], ids=["file", "pipe"])
def test_unicode_records_that_give_the_headers_different_names_are_damage(brevikc, peer, work, piped):
    # Both records are made for the bytes that both headers store, and name the entry differently: each reader names
    # the damage, by the rule that both share, though a pipe has written the entry under its local name by then.
    with_unicode_path_record(work / "a.zip", b"cafe.txt", "caf\u00e9.txt")
    raw = (work / "a.zip").read_bytes().replace("caf\u00e9.txt".encode(), "caf\u00e8.txt".encode(), 1)
    (work / "a.zip").write_bytes(raw)
    assert "mismatching" in peer("unzip", "-t", "a.zip", status=1).text
    if piped:
        result = brevikc("-extract", "-archivetype=zip", "-noarchiveextension", "-", "out/", input=raw, status=1)
    else:
        result = brevikc("-extract", "a.zip", "out/", status=FAILURE)
    assert "(W5) Warning! File header is damaged: " in result.err and "caf\u00e9.txt\n" in result.err


def test_an_entry_that_names_the_current_folder_is_the_destination_itself(brevikc, peer, work):
    (work / "d").mkdir()
    for name in ("a.txt", "b.txt"):
        (work / "d" / name).write_bytes(name.encode())
    peer("bsdtar", "--format", "zip", "-cf", "../x.zip", ".", cwd=work / "d")
    assert zipfile.ZipFile(work / "x.zip").namelist()[0] == "./"
    for command in (["-test", "x.zip"], ["-view", "x.zip"], ["-extract", "-directories", "x.zip", "out/"]):
        assert brevikc(*command).err == ""
    piped = brevikc("-extract", "-directories", "-archivetype=zip", "-noarchiveextension", "-", "piped/",
                    input=(work / "x.zip").read_bytes())
    assert piped.err == ""
    for tree in ("out", "piped"):
        assert sorted(path.name for path in (work / tree).iterdir()) == ["a.txt", "b.txt"]

    # The entry is left out of an update, which keeps no bytes of it in front of the others as if they were a stub.
    (work / "c.txt").write_bytes(b"c")
    brevikc("-add", "x.zip", "c.txt")
    brevikc("-delete", "x.zip", "./a.txt")
    peer("unzip", "-tq", "x.zip")
    assert (work / "x.zip").read_bytes().startswith(b"PK\3\4")
    assert zipfile.ZipFile(work / "x.zip").namelist() == ["b.txt", "c.txt"]
    brevikc("-test", "x.zip", "./b.txt")


# The peers take the last signature for the record's, so they read only the first, whose tail is too short for one.
@pytest.mark.parametrize("comment, peers", [(b"see PK\5\6 here", True), (b"PK\5\6" + b"-" * 40, False)],
                         ids=["short tail", "long tail"])
def test_an_archive_comment_that_holds_the_signature_of_the_end_record(brevikc, peer, work, comment, peers):
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        archive.writestr("a.txt", b"a")
        archive.comment = comment
    (work / "b.txt").write_bytes(b"b")
    assert brevikc("-test", "a.zip").err == ""
    brevikc("-add", "a.zip", "b.txt")
    assert brevikc("-test", "a.zip").out.count(" OK") == 2
    brevikc("-extract", "a.zip", "out/")
    assert (work / "out/a.txt").read_bytes() == b"a" and (work / "a.zip").read_bytes().endswith(comment)
    if peers:
        peer("unzip", "-tq", "a.zip")
        peer("7z", "t", "a.zip")


@pytest.mark.parametrize("cipher", [[], ["-mem=AES256"]], ids=["traditional", "AES"])
def test_a_link_that_7z_encrypts_is_made_once_its_target_passes_its_check(brevikc, peer, work, cipher):
    (work / "t").mkdir()
    (work / "t/f").write_bytes(b"data\n")
    (work / "t/lnk").symlink_to("f")
    peer("7z", "a", "-tzip", "-snl", f"-p{PASSPHRASE}", *cipher, "../a.zip", "f", "lnk", cwd=work / "t")
    brevikc("-extract", f"-passphrase={PASSPHRASE}", "a.zip", "out/")
    assert os.readlink(work / "out/lnk") == "f"

    raw = bytearray((work / "a.zip").read_bytes())
    data = raw.rindex(b"lnk", 0, raw.index(b"PK\1\2")) + len("lnk")
    extra_size = struct.unpack_from("<H", raw, data - len("lnk") - 2)[0]
    raw[data + extra_size + (18 if cipher else 12)] ^= 0x20  # the byte of the target, past the cipher's header
    (work / "b.zip").write_bytes(raw)
    result = brevikc("-extract", f"-passphrase={PASSPHRASE}", "b.zip", "bad/", status=1)
    assert "lnk" in result.err and not os.path.lexists(work / "bad/lnk")


def _two_files(peer, work, kind):
    """An archive of one and two, in which the data of one no longer match its CRC."""
    files = {"one": b"first file\n", "two": b"second file\n"}
    if kind == "gz":
        packed = io.BytesIO()
        with gzip.GzipFile("one", "wb", fileobj=packed, mtime=0) as member:
            member.write(files["one"])
        damaged = bytearray(packed.getvalue())
        damaged[-8] ^= 1
        return bytes(damaged)
    if kind == "hqx":
        return binhex(b"one", files["one"], coded=b"frost file\n")
    if kind == "zip":
        packed = io.BytesIO()
        with zipfile.ZipFile(packed, "w") as archive:
            for name, data in files.items():
                archive.writestr(name, data)
        content = packed.getvalue()
    elif kind == "7z":
        for name, data in files.items():
            (work / name).write_bytes(data)
        peer("7z", "a", "-mx0", "a.7z", *files)
        content = (work / "a.7z").read_bytes()
    else:
        content = b"".join(lha_entry(1, name.encode(), data) for name, data in files.items()) + b"\0"
    return content.replace(b"first", b"frost")


# A warning that -error makes a refusal stops the entry before its file takes the name; without it the data stay.
@pytest.mark.parametrize("kind, source", [("zip", "file"), ("zip", "pipe"), ("gz", "file"), ("gz", "pipe"),
                                          ("7z", "file"), ("lzh", "file"), ("hqx", "file")])
def test_an_entry_refused_for_its_crc_is_not_left_under_its_name(brevikc, peer, work, kind, source):
    raw = _two_files(peer, work, kind)
    (work / f"a.{kind}").write_bytes(raw)
    archive = [f"-archivetype={kind}", "-noarchiveextension", "-"] if source == "pipe" else [f"a.{kind}"]
    given = {"input": raw} if source == "pipe" else {}
    later = [] if kind in ("gz", "hqx") else ["two"]

    result = brevikc("-extract", *archive, "kept/", status=1, **given)
    assert "(W4) Warning! File fails CRC check: one" in result.err
    # The gzip member keeps its data and loses its CRC instead.
    assert (work / "kept/one").read_bytes() == (b"first file\n" if kind == "gz" else b"frost file\n")
    assert sorted(os.listdir(work / "kept")) == ["one", *later]
    result = brevikc("-extract", "-error=4", *archive, "refused/", status=73, **given)
    assert "(W4) Warning! File fails CRC check: one" in result.err
    assert not (work / "refused").exists() or os.listdir(work / "refused") == []
    # Nor does it take the place of the file that was there, which stays as it was, alone.
    (work / "mine").mkdir()
    (work / "mine/one").write_bytes(b"my own\n")
    result = brevikc("-extract", "-error=4", "-overwrite=all", *archive, "mine/", status=73, **given)
    assert "(W4) Warning! File fails CRC check: one" in result.err
    assert (work / "mine/one").read_bytes() == b"my own\n" and os.listdir(work / "mine") == ["one"]


def test_a_file_whose_folder_keeps_its_name_takes_the_new_data_itself(brevikc, work):
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        archive.writestr("one", b"new data")
    (work / "shut").mkdir()
    (work / "shut/one").write_bytes(b"old")
    # No other file can take the name in a folder that cannot be written, so the file that has it is written into.
    (work / "shut").chmod(0o555)
    try:
        brevikc("-extract", "-overwrite=all", "a.zip", "shut/")
        assert (work / "shut/one").read_bytes() == b"new data"
    finally:
        (work / "shut").chmod(0o755)


def _damaged_deflate(path, name, data):
    """An archive of one deflated entry whose compressed data turn to garbage part of the way in."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(name, data)
    raw = path.read_bytes()
    start = raw.index(name.encode(), 30) + len(name) + 40
    path.write_bytes(raw[:start] + b"\xff" * 30 + raw[start + 30 :])


# Under -error damaged data are refused like a failed CRC: the file that they were to replace stays as it was.
def test_data_refused_for_their_damage_leave_the_file_they_were_to_replace(brevikc, work):
    _damaged_deflate(work / "a.zip", "one", b"first file\n" * 2000)
    (work / "mine").mkdir()
    (work / "mine/one").write_bytes(b"my own\n")
    result = brevikc("-extract", "-error", "-overwrite=all", "a.zip", "mine/", status=73)
    assert "(E73)" in result.err and "(E9)" not in result.err
    assert (work / "mine/one").read_bytes() == b"my own\n" and os.listdir(work / "mine") == ["one"]
    # Without -error what came before the damage takes the name, as it does where there was no file, and the run
    # that changed it never says that it processed nothing.
    result = brevikc("-extract", "-overwrite=all", "a.zip", "mine/", status=1)
    assert "(E9)" not in result.err
    assert (work / "mine/one").read_bytes().startswith(b"first file\n")


# Another user's file that this user may write but not replace: the entry is checked in a copy first, and only what
# passes is written into the file, which stays where it is, its owner's. An entry refused for its CRC leaves it as it
# was.
@pytest.mark.parametrize("damaged", [False, True], ids=["sound", "damaged"])
def test_a_file_that_may_be_written_but_not_replaced_takes_only_checked_data(work, as_another_user, damaged):
    brevikc = as_another_user("brevikc")
    own = brevikc.cwd
    data = b"new data\n" * 3000
    if damaged:
        with zipfile.ZipFile(own / "a.zip", "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("one", data)
        raw = (own / "a.zip").read_bytes()
        crc = struct.pack("<I", zlib.crc32(data))
        (own / "a.zip").write_bytes(raw.replace(crc, struct.pack("<I", zlib.crc32(data) ^ 1)))
    else:
        with zipfile.ZipFile(own / "a.zip", "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("one", data)
    shared = work / "shared"
    shared.mkdir()
    shared.chmod(0o1777)
    (shared / "one").write_bytes(b"root's own\n")
    (shared / "one").chmod(0o666)
    refusal = ["-error=4"] if damaged else []
    result = brevikc("-extract", *refusal, "-overwrite=all", "a.zip", str(shared) + "/", status=73 if damaged else 0)
    assert "(W1)" not in result.err and "(E9)" not in result.err, result.err
    assert (shared / "one").read_bytes() == (b"root's own\n" if damaged else data)
    assert (shared / "one").stat().st_uid == os.geteuid() and os.listdir(shared) == ["one"]
    assert os.listdir(own / "tmp") == []


# A small program that is running cannot be written into, but it can be replaced, as it was before.
def test_a_running_program_is_replaced_by_the_entry_of_its_name(brevikc, work):
    shutil.copy("/bin/sleep", work / "prog")
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        archive.writestr("prog", b"new program\n")
    running = subprocess.Popen([work / "prog", "60"])
    try:
        brevikc("-extract", "-overwrite=all", "a.zip")
    finally:
        running.kill()
        running.wait()
    assert (work / "prog").read_bytes() == b"new program\n"
    assert sorted(os.listdir(work)) == ["a.zip", "prog"]


# A file that another is mounted on cannot be replaced: it takes the entry's data once they have passed, small or large.
@pytest.mark.parametrize("size", [100, 300_000])
def test_a_file_mounted_on_the_name_takes_the_entry_s_data(brevikc, work, environment, size):
    data = os.urandom(size)
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        archive.writestr("target", data)
    (work / "source").write_bytes(b"old data\n")
    (work / "target").write_bytes(b"")
    program = " ".join(f"'{word}'" for word in brevikc.argv("-extract", "-overwrite=all", work / "a.zip"))
    script = f"""
        mount --bind "$1/source" "$1/target"
        cd "$1"
        {program}
    """
    result = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-ec", script, "sh", work],
                            cwd=work, env=environment, capture_output=True, text=True)  # fmt: skip
    assert result.returncode == 0, result.stdout + result.stderr
    assert (work / "source").read_bytes() == data
    assert sorted(os.listdir(work)) == ["a.zip", "source", "target"]


def zip_of(entries):
    """An archive of (name, method, stored bytes, size, CRC) entries, whose headers say what they are told to."""
    body, central = b"", b""
    for name, method, packed, size, crc in entries:
        name = name.encode()
        fields = struct.pack("<HHHIIIIHH", 20, 0, method, 0x210000, crc, len(packed), size, len(name), 0)
        central += struct.pack("<IH", 0x02014B50, 0x314) + fields + struct.pack("<HHHII", 0, 0, 0, 0o100644 << 16,
                                                                                  len(body)) + name
        body += struct.pack("<I", 0x04034B50) + fields + name + packed
    count = len(entries)
    return body + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(body), 0)


@pytest.mark.parametrize("source", ["file", "pipe"])
@pytest.mark.parametrize("kind", ["zip", "gz"])
def test_a_deflate_stream_damaged_part_way_keeps_what_came_before(brevikc, peer, work, kind, source):
    before = b"".join(b"line %d, before the damage\n" % number for number in range(4000))
    whole = before + b"and what the damage took\n" * 100
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    # Then a last block of a type that does not exist.
    damaged = packer.compress(before) + packer.flush(zlib.Z_FULL_FLUSH) + b"\x07" + b"\xff" * 40
    if kind == "zip":
        raw = zip_of([("a", 8, damaged, len(whole), zlib.crc32(whole)), ("z", 0, b"last\n", 5, zlib.crc32(b"last\n"))])
        name, status = "a", 1
    else:
        raw = gzip.compress(b"", mtime=0)[:10] + damaged + struct.pack("<II", zlib.crc32(whole), len(whole))
        # The data of the one member cannot be gone on with, which ends the run.
        name, status = "data" if source == "pipe" else "a", 19
    (work / f"a.{kind}").write_bytes(raw)
    archive = [f"-archivetype={kind}", "-noarchiveextension", "-"] if source == "pipe" else [f"a.{kind}"]
    given = {"input": raw} if source == "pipe" else {}

    tested = brevikc("-test", *archive, status=status, **given)
    extracted = brevikc("-extract", *archive, "out/", status=status, **given)
    for run, shown in ((tested, name), (extracted, f"out/{name}")):
        assert f"(W45) Warning! Bad data in compressed stream: {shown}\n" in run.err, run.err
    assert (work / "out" / name).read_bytes() == before
    if kind == "zip":
        assert (work / "out/z").read_bytes() == b"last\n"
        assert [line.split()[-1] for line in tested.out.splitlines() if line.startswith("Testing: z")] == ["OK"]


def _file_then_inside_it(kind):
    """A file "a", then "a/b", which cannot be made below it, then "c"."""
    files = {"a": b"file a\n", "a/b": b"inside\n", "c": b"later\n"}
    packed = io.BytesIO()
    if kind == "zip":
        with zipfile.ZipFile(packed, "w") as archive:
            for name, data in files.items():
                archive.writestr(name, data)
    else:
        with tarfile.open(fileobj=packed, mode="w") as archive:
            for name, data in files.items():
                member = tarfile.TarInfo(name)
                member.size = len(data)
                archive.addfile(member, io.BytesIO(data))
    return packed.getvalue()


@pytest.mark.parametrize("kind", ["zip", "tar"])
def test_an_entry_that_cannot_be_made_fails_alone_from_a_pipe(brevikc, work, kind):
    raw = _file_then_inside_it(kind)
    run = brevikc("-extract", "-directories", f"-archivetype={kind}", "-noarchiveextension", "-", "out/", input=raw,
                  status=1)
    assert "(W1) Warning! Can't create: out/a/b" in run.err and "(E" not in run.err, run.err
    assert (work / "out/a").read_bytes() == b"file a\n" and (work / "out/c").read_bytes() == b"later\n"
