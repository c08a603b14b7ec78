"""Tar archives as other programs write them: a record about entries is never an entry, and what a header says holds."""

import bz2
import gzip
import os
import shutil
import stat
import tarfile

import pytest
from conftest import FAILURE
from handmade import TIME

END = bytes(1024)
FAR = 2**34


def octal(value, width):
    return b"%0*o" % (width - 1, value)


def tar_header(name, kind=b"0", size=0, link=b"", magic=b"ustar\x0000", mtime=None, ids=None):
    """One header block; `mtime` and `ids` are the raw bytes of those fields, for the values that are not octal."""
    block = bytearray(512)
    # A folder that its owner may not enter cannot be read back by a test run as an ordinary user.
    fields = {0: name, 100: octal(0o755 if kind == b"5" else 0o644, 8), 108: ids or octal(0, 8), 116: ids or octal(0, 8), 124: octal(size, 12),
              136: octal(TIME, 12) if mtime is None else mtime, 156: kind, 157: link, 257: magic}
    for offset, value in fields.items():
        block[offset:offset + len(value)] = value
    block[148:156] = b"%06o\0 " % (sum(block) + 8 * ord(" "))
    return bytes(block)


def padded(data):
    return data + bytes(-len(data) % 512)


def member(name, data=b"", **fields):
    return tar_header(name, size=len(data), **fields) + padded(data)


def pax(*records, kind=b"x"):
    """An extended header of (key, value) records; kind g makes it hold for every later entry."""
    def record(key, value):
        text = b" %s=%s\n" % (key, value)
        length = len(text) + 1
        while len(b"%d" % length) + len(text) != length:
            length += 1
        return b"%d" % length + text
    body = b"".join(record(key, value) for key, value in records)
    return tar_header(b"PaxHeader", kind, len(body)) + padded(body)


def negative_base256(value):
    return (value % 2**96).to_bytes(12, "big")


TARGET = bytes(range(256)) * 3  # More than a block, so that its size, trusted, would swallow the next header whole.
LINKED = {"target": TARGET, "link": TARGET, "after": b"after"}
# Each archive, the files that it holds, and the peers that make the same tree of it (dates and shared files as well).
CASES = {
    "a global header as git archive writes": (
        pax((b"comment", b"6a3f0c"), kind=b"g") + member(b"README.md", b"hi\n") + END,
        {"README.md": b"hi\n"}, ["tar", "bsdtar"]),
    "global values hold until another global header takes them back": (
        pax((b"mtime", b"86400"), kind=b"g") + member(b"a", b"1") + pax((b"mtime", b"172800")) + member(b"b", b"2") +
        pax((b"mtime", b""), kind=b"g") + member(b"c", b"3") + END,
        {"a": b"1", "b": b"2", "c": b"3"}, ["tar"]),
    "a Solaris access list": (
        member(b"f", b"user::rw-\n", kind=b"A") + member(b"f", b"data") + END,
        {"f": b"data"}, ["tar", "bsdtar"]),
    "attribute and rename records": (
        member(b"f", b"attributes", kind=b"E") + member(b"renames", b"a b", kind=b"N") + member(b"f", b"data") + END,
        {"f": b"data"}, []),
    "a folder with a size": (
        tar_header(b"dir1/", b"5", size=1) + member(b"important.txt", b"important") + END,
        {"dir1": None, "important.txt": b"important"}, ["tar", "bsdtar"]),
    "a symbolic link with a size": (
        tar_header(b"link", b"2", size=1, link=b"after") + member(b"after", b"after") + END,
        {"link": "after", "after": b"after"}, ["bsdtar"]),
    **{f"a hard link with the size of its target, {dialect}": (
        member(b"target", TARGET, magic=magic) + tar_header(b"link", b"1", len(TARGET), b"target", magic) +
        member(b"after", b"after", magic=magic) + END,
        LINKED, ["tar", "bsdtar"]) for dialect, magic in [("ustar", b"ustar\x0000"), ("GNU", b"ustar  \0"),
                                                          ("old", bytes(8))]},
    "a pax hard link with data": (
        member(b"target", TARGET) + pax((b"path", b"link")) + member(b"link", TARGET, kind=b"1", link=b"target") +
        member(b"after", b"after") + END,
        LINKED, ["bsdtar"]),
    "blank numbers": (
        member(b"f", b"data", mtime=b" " * 12, ids=b" " * 8) + END,
        {"f": b"data"}, ["bsdtar"]),
    **{f"one zero block and {tail}": (member(b"f", b"data") + bytes(512) + ending, {"f": b"data"}, ["tar", "bsdtar"])
       for tail, ending in [("a block of a line feed, as Maven's archiver ends one", padded(b"\n")),
                            ("part of a block", b"\n")]},
    "dates before 1970, at 1970 and far ahead": (
        member(b"zero", b"0", mtime=octal(0, 12)) + member(b"before", b"1", mtime=negative_base256(-86400 * 365)) +
        pax((b"mtime", b"%d" % FAR)) + member(b"far", b"2", mtime=octal(0, 12)) + END,
        {"zero": b"0", "before": b"1", "far": b"2"}, ["tar", "bsdtar"]),
}


def tree(folder):
    """Each path with its content, target or None for a folder, its date unless a link, and its count of names."""
    def describe(path):
        status = path.lstat()
        if path.is_symlink():
            return os.readlink(path), status.st_nlink
        content = None if path.is_dir() else path.read_bytes()
        return content, status.st_mtime_ns // 10**9, status.st_nlink
    return {str(path.relative_to(folder)): describe(path) for path in sorted(folder.rglob("*"))}


def contents(described):
    return {name: fields[0] for name, fields in described.items()}


@pytest.mark.parametrize("compress", [False, True], ids=["tar", "tgz"])
@pytest.mark.parametrize("case", CASES)
def test_what_the_headers_mean_comes_out(brevikc, peer, work, case, compress):
    archive, files, peers = CASES[case]
    name = "a.tgz" if compress else "a.tar"
    (work / name).write_bytes(gzip.compress(archive, mtime=0) if compress else archive)
    listed = brevikc("-test", name)
    tested = [line.split()[1].rstrip("/") for line in listed.out.splitlines() if line.startswith("Testing: ")]
    assert sorted(tested) == sorted(files)
    brevikc("-extract", "-directories", name, "out/")
    ours = tree(work / "out")
    assert contents(ours) == files
    for program in peers:
        (work / program).mkdir()
        peer(program, "-xf", name, "-C", program, status=None)
        assert tree(work / program) == ours, program


@pytest.mark.parametrize("archive", [END, bytes(10240), pax((b"comment", b"x"), kind=b"g") + END],
                         ids=["two zero blocks", "a record of zero blocks", "a global header alone"])
def test_an_archive_without_entries_loads(brevikc, work, archive):
    (work / "a.tar").write_bytes(archive)
    (work / "a.tgz").write_bytes(gzip.compress(archive))
    for name in ("a.tar", "a.tgz"):
        result = brevikc("-test", name, status=9)
        assert result.text.rstrip().splitlines()[-1] == "BREVIK: (E9) No file(s) were processed"


def test_the_listing_shows_the_dates_that_the_headers_hold(brevikc, work):
    (work / "a.tar").write_bytes(CASES["dates before 1970, at 1970 and far ahead"][0])
    lines = brevikc("-view", "a.tar").out.splitlines()
    rows = [line.split() for line in lines if line.endswith(("zero", "before", "far"))]
    assert {row[-1]: row[-5:-3] for row in rows} == {
        "zero": ["01/01/1970", "0:00"], "before": ["01/01/1969", "0:00"], "far": ["05/30/2514", "1:53"]}


@pytest.mark.parametrize("compress", [False, True], ids=["tar", "tgz"])
def test_a_ustar_hard_link_with_data_is_named_and_the_others_come_out(brevikc, peer, work, compress):
    # The peers take the data for a damaged header, and look on for the next, which lies where the link's size ends.
    archive = (member(b"target", TARGET) + member(b"link", TARGET, kind=b"1", link=b"target") +
               member(b"after", b"after"))
    name = "a.tgz" if compress else "a.tar"
    (work / name).write_bytes(gzip.compress(archive + END) if compress else archive + END)
    for command in ("-test", "-view"):
        assert "(W5) Warning! File header is damaged: link\n" in brevikc(command, name, status=1).err
    brevikc("-extract", name, "out/", status=1)
    assert contents(tree(work / "out")) == LINKED
    for program in ("tar", "bsdtar"):
        (work / program).mkdir()
        peer(program, "-xf", name, "-C", program, status=None)
        assert tree(work / program) == tree(work / "out"), program


@pytest.mark.parametrize("size", [1024, 10**6], ids=["into the data after", "beyond the end"])
def test_a_hard_link_whose_size_leads_to_no_header_is_damage_that_the_next_header_ends(brevikc, peer, work, size):
    (work / "a.tar").write_bytes(member(b"target", TARGET) + tar_header(b"link", b"1", size, b"target") +
                                 padded(b"junk") + member(b"after", b"after") + END)
    warned = " ".join(brevikc("-test", "a.tar", status=1).err.split())
    assert f"(W5) Warning! File header is damaged: {work / 'a.tar'}" in warned
    brevikc("-extract", "a.tar", "out/", status=1)
    assert contents(tree(work / "out")) == LINKED
    (work / "gnu").mkdir()
    peer("tar", "-xf", "a.tar", "-C", "gnu", status=None)
    assert contents(tree(work / "gnu")) == LINKED


# Kinds whose headers are followed by no data, whatever size the header or a pax record gives them.
DATALESS = {"FIFO": b"6", "character device": b"3", "block device": b"4", "folder": b"5", "symbolic link": b"2"}


@pytest.mark.parametrize("record", [False, True], ids=["size in the header", "size in a pax record"])
@pytest.mark.parametrize("kind", DATALESS)
def test_an_entry_of_a_kind_without_data_leaves_the_next_header_to_the_next_entry(brevikc, peer, work, kind, record):
    special = tar_header(b"special", DATALESS[kind], 0 if record else 5, b"after" if kind == "symbolic link" else b"")
    archive = (member(b"before", b"before\n") + (pax((b"size", b"5")) if record else b"") + special +
               member(b"after", b"after\n") + END)
    (work / "a.tar").write_bytes(archive)
    for source, piped in (("a.tar", b""), ("-", archive)):
        tested = brevikc("-test", source, input=piped).out
        assert sorted(line.split()[1] for line in tested.splitlines() if line.startswith("Testing: ")) == [
            "after", "before", "special" + "/" * (kind == "folder")], source
        listed = [line.split() for line in brevikc("-view", source, input=piped).out.splitlines()]
        assert {row[-1]: row[0] for row in listed if row and row[-1].startswith("special")} == {
            "special" + "/" * (kind == "folder"): "0B"}, source
        # Devices cannot be made by an ordinary user; the entries after them are what the fault lost.
        folder = work / ("file" if piped == b"" else "pipe")
        names = ["before", "after"] if kind.endswith("device") else []
        brevikc("-extract", "-directories", source, f"{folder}/", *names, input=piped)
        assert (folder / "before").read_bytes() == b"before\n" and (folder / "after").read_bytes() == b"after\n"
        if kind == "FIFO":
            assert stat.S_ISFIFO((folder / "special").lstat().st_mode), source
    # POSIX stores no data for these kinds. Python reads a size record as we do; bsdtar and GNU tar take it for data.
    with tarfile.open(work / "a.tar") as peer_reader:
        assert [entry.name for entry in peer_reader] == ["before", "special", "after"]
    if not record:
        (work / "bsdtar").mkdir()
        peer("bsdtar", "-xf", "a.tar", "-C", "bsdtar", "before", "after")
        assert (work / "bsdtar/after").read_bytes() == b"after\n"


def test_the_rest_of_a_file_begun_on_another_volume_is_no_file(brevikc, work):
    (work / "a.tar").write_bytes(member(b"big", b"tail of it", kind=b"M") + member(b"after", b"after") + END)
    result = brevikc("-extract", "-directories", "a.tar", "out/", status=1)
    assert result.text.rstrip().splitlines()[-1] == "BREVIK: (W18) Warning! Unknown compression method for file: out/big"
    assert contents(tree(work / "out")) == {"after": b"after"}


def test_an_update_writes_a_hard_link_without_the_data_it_carried(brevikc, peer, work):
    (work / "a.tar").write_bytes(CASES["a pax hard link with data"][0])
    (work / "new").write_bytes(b"new")
    brevikc("-add", "a.tar", "new")
    brevikc("-extract", "-directories", "a.tar", "out/")
    assert contents(tree(work / "out")) == {**LINKED, "new": b"new"}
    (work / "peer").mkdir()
    peer("tar", "-xf", "a.tar", "-C", "peer")
    assert tree(work / "peer") == tree(work / "out")


FILE_DATES = {"epoch": 0, "before": -302_443_200, "after": 1_583_298_367}  # 1970, 1960-06-01 12:00, 2020


@pytest.mark.parametrize("kind", ["tar", "tgz", "GNU tar"])
def test_a_file_keeps_its_date_at_and_before_1970(brevikc, peer, work, kind):
    name = "a.tgz" if kind == "tgz" else "a.tar"
    if kind == "GNU tar":  # adding to it keeps its dialect, whose headers hold such dates themselves
        (work / "seed").write_bytes(b"seed")
        peer("tar", "--format=gnu", "-cf", name, "seed")
    for file, seconds in FILE_DATES.items():
        (work / file).write_bytes(file.encode())
        os.utime(work / file, (seconds, seconds))
    brevikc("-add", name, *FILE_DATES)
    listed = peer("tar", "-tv", "--full-time", "-f", name).out.splitlines()
    assert {line.split()[-1]: " ".join(line.split()[-3:-1]) for line in listed if "seed" not in line} == {
        "epoch": "1970-01-01 00:00:00", "before": "1960-06-01 12:00:00", "after": "2020-03-04 05:06:07"}
    brevikc("-extract", name, "out/")
    assert {file: (work / "out" / file).stat().st_mtime for file in FILE_DATES} == FILE_DATES


def test_gzip_leaves_out_a_date_before_1970_that_its_field_cannot_hold(brevikc, work):
    for file, seconds in FILE_DATES.items():
        (work / file).write_bytes(file.encode())
        os.utime(work / file, (seconds, seconds))
        brevikc("-add", f"{file}.gz", file)
    # The field is unsigned, and 0 says that there is no date; a wrapped one would say 2096.
    assert {file: int.from_bytes((work / f"{file}.gz").read_bytes()[4:8], "little") for file in FILE_DATES} == {
        "epoch": 0, "before": 0, "after": FILE_DATES["after"]}


# How a peer writes each kind to standard output, with no name that could tell what it is.
PIPED = {
    "tar": ["tar", "cf", "-", "t"],
    "tgz": ["tar", "czf", "-", "t"],
    "tbz": ["tar", "cjf", "-", "t"],
    "bsdtar pax": ["bsdtar", "--format=pax", "-cf", "-", "t"],
    "zip": ["zip", "-qr", "-", "t"],
}


@pytest.mark.parametrize("kind", PIPED)
def test_an_archive_on_standard_input_is_told_by_its_first_bytes(brevikc, peer, work, kind):
    (work / "t/sub").mkdir(parents=True)
    (work / "t/a").write_bytes(b"a\n")
    # Bzip2 expands nothing before a block is whole, and one block of this takes more than the first look.
    (work / "t/sub/big").write_bytes(os.urandom(300_000) * 3)
    piped = peer(*PIPED[kind]).data
    brevikc("-extract", "-directories", "-", "out/", input=piped)
    assert (work / "out/t/a").read_bytes() == b"a\n" and (work / "out/t/sub/big").read_bytes() == (work / "t/sub/big").read_bytes()
    assert "Testing: t/a" in brevikc("-test", "-", input=piped).out
    assert " t/sub/big\n" in brevikc("-view", "-", input=piped).out
    assert brevikc("-console", "-silent", "-", "t/a", input=piped).data == b"a\n"


@pytest.mark.parametrize("compress", [gzip.compress, bz2.compress], ids=["gzip", "bzip2"])
def test_a_single_compressed_file_on_standard_input_is_no_tar(brevikc, work, compress):
    data = b"not a tar header at all\n" * 100
    assert brevikc("-console", "-silent", "-", input=compress(data)).data == data


def test_an_empty_tar_on_standard_input_reads_as_the_file_does(brevikc, peer, work):
    peer("tar", "cf", "empty.tar", "-T", "/dev/null")
    for source, piped in (("empty.tar", b""), ("-", (work / "empty.tar").read_bytes())):
        assert "(E9) No file(s) were processed" in brevikc("-view", source, input=piped, status=9).err


@pytest.mark.parametrize("compress", [gzip.compress, bz2.compress], ids=["tgz", "tbz"])
def test_a_tar_without_record_padding_reads_whole_before_bytes_after_the_compressed_data(brevikc, work, compress):
    # Go, Rust and `tar -b1` end the tar right after its two zero blocks, and so the compressed data end there too.
    archive = compress(member(b"d/f", b"hello\n") + END) + b"junk\n"
    name = "a.tgz" if compress is gzip.compress else "a.tbz"
    (work / name).write_bytes(archive)
    for source, piped, folder in ((name, b"", "file"), ("-", archive, "pipe")):
        result = brevikc("-extract", source, f"{folder}/", input=piped, status=1)
        assert "(W5) Warning! File header is damaged" in result.err, folder
        assert contents(tree(work / folder)) == {"d": None, "d/f": b"hello\n"}, folder
    tested = " ".join(brevikc("-test", name, status=1).err.split())
    assert f"(W5) Warning! File header is damaged: {work / name}" in tested


LATER = member(b"later", b"x" * 600) + member(b"last", b"last\n")
# The header of "lost" fails its checksum; the peers pass over its data to the next header, and so does the reader.
DAMAGED_THEN_LATER = member(b"lost", b"lost\n" * 200).replace(b"lost", b"l0st", 1) + LATER
WHOLE_THEN_NO_END = {
    "a damaged block in place of the end": lambda tar: tar + b"\x7fdamaged" * 64 + END,
    "a header cut short": lambda tar: tar + member(b"g", b"lost\n")[:300],
    "tgz without end blocks and bytes after": lambda tar: gzip.compress(tar) + b"junk\n",
    "tbz without end blocks and bytes after": lambda tar: bz2.compress(tar) + b"junk\n",
    "a damaged header between entries": lambda tar: tar + DAMAGED_THEN_LATER + END,
    "tgz with a damaged header between entries": lambda tar: gzip.compress(tar + DAMAGED_THEN_LATER + END),
    "tbz with a damaged header between entries": lambda tar: bz2.compress(tar + DAMAGED_THEN_LATER + END),
}


@pytest.mark.parametrize("kind", WHOLE_THEN_NO_END)
def test_the_entries_around_what_is_no_header_come_out_with_a_warning(brevikc, peer, work, kind):
    archive = WHOLE_THEN_NO_END[kind](member(b"d/", kind=b"5") + member(b"d/f", b"hello\n") + member(b"e", b"x" * 700))
    name = "a.tbz" if kind.startswith("tbz") else "a.tgz" if kind.startswith("tgz") else "a.tar"
    (work / name).write_bytes(archive)
    expected = {"d": None, "d/f": b"hello\n", "e": b"x" * 700}
    if "between" in kind:
        expected.update({"later": b"x" * 600, "last": b"last\n"})
    for source, piped, folder in ((name, b"", "file"), ("-", archive, "pipe")):
        shown = source if source == "-" else str(work / name)
        for command in (("-test", source), ("-extract", "-directories", source, f"{folder}/")):
            warned = " ".join(brevikc(*command, input=piped, status=1).err.split())
            assert f"(W5) Warning! File header is damaged: {shown}" in warned, (folder, command)
        assert contents(tree(work / folder)) == expected, folder
    (work / "gnu").mkdir()
    peer("tar", "-xf", name, "-C", "gnu", status=None)
    assert contents(tree(work / "gnu")) == expected
    # With no entry before it, a block that is no header is no tar.
    (work / "b.tar").write_bytes(b"\x7fdamaged" * 64 + archive)
    assert "(E34)" in brevikc("-test", "b.tar", status=34).err

# Bytes after the compressed data, from a tar ended at its zero blocks and from one padded to whole 10240-byte records.
TRAILED = {
    "tgz": lambda tar: gzip.compress(tar) + b"junk\n",
    "padded tgz": lambda tar: gzip.compress(tar + bytes(-len(tar) % 10240)) + b"junk\n",
    "tbz": lambda tar: bz2.compress(tar) + b"junk\n",
    "padded tbz": lambda tar: bz2.compress(tar + bytes(-len(tar) % 10240)) + b"junk\n",
}


@pytest.mark.parametrize("kind", TRAILED)
def test_damage_after_a_compressed_tar_on_standard_input_names_it_as_given(brevikc, work, kind):
    archive = TRAILED[kind](member(b"f", b"hello\n") + END)
    for command in (("-test", "-"), ("-view", "-"), ("-extract", "-", "out/")):
        result = brevikc(*command, input=archive, status=1)
        assert "(W5) Warning! File header is damaged: -\n" in result.err, command
    assert (work / "out/f").read_bytes() == b"hello\n"


def with_flags(member_bytes, flags):
    """A gzip member whose header sets these flag bits too."""
    raw = bytearray(member_bytes)
    raw[3] |= flags
    return bytes(raw)


@pytest.mark.parametrize("flag", [0x20, 0x40, 0x80])
def test_a_gzip_member_with_a_reserved_flag_is_refused_as_gzip_refuses_it(brevikc, peer, work, flag):
    data = b"hello\n" * 100
    for name, content in (("a.gz", data), ("a.tgz", member(b"f", data) + END)):
        (work / name).write_bytes(with_flags(gzip.compress(content, mtime=0), flag))
        peer("gzip", "-t", name, status=FAILURE)
        for source, piped, folder in ((name, b"", "file"), ("-", (work / name).read_bytes(), "pipe")):
            for command in (("-test", source), ("-extract", source, f"{folder}/")):
                refused = " ".join(brevikc(*command, input=piped, status=34).err.split())
                assert f"(E34) Invalid archive format: {work / name if source == name else '-'}" in refused, command
            assert not (work / folder).exists()
    # A later member that sets one is no member: what comes before it comes out, and the rest is named as damage.
    first = gzip.compress(b"first\n", mtime=0)
    (work / "two.gz").write_bytes(first + with_flags(gzip.compress(b"second\n", mtime=0), flag))
    for source, piped, folder in (("two.gz", b"", "file"), ("-", (work / "two.gz").read_bytes(), "pipe")):
        result = brevikc("-extract", source, f"{folder}/", input=piped, status=1)
        assert "(W5) Warning! File header is damaged" in result.err
        assert [path.read_bytes() for path in (work / folder).iterdir()] == [b"first\n"]


def test_a_member_appended_with_the_name_of_another_is_what_comes_out(brevikc, peer, work):
    (work / "d").mkdir()
    for text in ("old\n", "new\n"):
        (work / "f.txt").write_text(text)
        (work / "d/f.txt").write_text(text)
        peer("tar", "-rf", "a.tar", "f.txt", "d")
    (work / "a.tgz").write_bytes(gzip.compress((work / "a.tar").read_bytes()))
    expected = {"d": None, "d/f.txt": b"new\n", "f.txt": b"new\n"}
    for name in ("a.tar", "a.tgz"):
        brevikc("-extract", "-directories", name, f"{name}.out/")
        assert contents(tree(work / f"{name}.out")) == expected, name
    # Read in one pass, the older one is on disk already when the later one comes: this run made it, so nobody is asked.
    for options in ((), ("-overwrite=all",), ("-overwrite=never",)):
        folder = work / f"pipe{len(options) and options[0]}"
        brevikc("-extract", "-directories", *options, "-", f"{folder}/", input=(work / "a.tar").read_bytes())
        assert contents(tree(folder)) == expected, options
    for program in ("tar", "bsdtar"):
        (work / program).mkdir()
        peer(program, "-xf", "a.tar", "-C", program)
        assert contents(tree(work / program)) == expected, program
    listed = [line.split()[-1] for line in brevikc("-view", "a.tar").out.splitlines() if line.endswith("f.txt")]
    assert listed == ["d/f.txt", "f.txt"]


LINKERS = {
    "GNU tar": lambda name, *paths: ["tar", "-rf", name, *paths],
    "bsdtar": lambda name, *paths: ["bsdtar", "-rf", name, *paths],
}


@pytest.mark.parametrize("compress", [False, True], ids=["tar", "tgz"])
@pytest.mark.parametrize("later", ["a", "b"], ids=["data name again", "link name again"])
@pytest.mark.parametrize("maker", LINKERS)
def test_a_later_member_replaces_one_name_of_a_hard_link_and_not_the_data_of_the_other(brevikc, peer, work, maker,
                                                                                         later, compress):
    (work / "s").mkdir()
    (work / "s/a").write_text("old\n")
    os.link(work / "s/a", work / "s/b")
    peer(*LINKERS[maker]("a.tar", "s/a", "s/b"))
    (work / "n/s").mkdir(parents=True)
    (work / "n/s" / later).write_text("new\n")
    peer(*LINKERS[maker]("../a.tar", f"s/{later}"), cwd=work / "n")
    archive = (work / "a.tar").read_bytes()
    if compress:
        archive = gzip.compress(archive)
    (work / "a.tgz").write_bytes(archive)
    (work / "gnu").mkdir()
    peer("tar", "-xf", "a.tar", "-C", "gnu")
    expected = contents(tree(work / "gnu"))
    assert expected["s/" + later] == b"new\n" and b"old\n" in expected.values()
    name = "a.tgz" if compress else "a.tar"
    for source, piped, folder in ((name, b"", "file"), ("-", archive, "pipe")):
        result = brevikc("-extract", "-directories", source, f"{folder}/", input=piped)
        assert "(E" not in result.err, folder
        assert contents(tree(work / folder)) == expected, folder
        assert os.stat(work / folder / "s/a").st_nlink == 1, folder


# Latin-1 names, as GNU tar and bsdtar store what a Latin-1 system calls its files; as UTF-8 both read "caf?.txt".
LATIN = [os.fsdecode(b"caf\xe9.txt"), os.fsdecode(b"caf\xe8.txt")]


def extracted(brevikc, work, name, archive, status):
    """What -extract of the archive makes from the file and from a pipe, by where, each with the run's result."""
    for source, piped, folder in ((name, b"", "file"), ("-", archive, "pipe")):
        result = brevikc("-extract", "-directories", source, f"{folder}/", input=piped, status=status)
        yield folder, contents(tree(work / folder)), result


@pytest.mark.parametrize("compress", [False, True], ids=["tar", "tgz"])
@pytest.mark.parametrize("maker", LINKERS)
def test_names_made_one_by_their_translation_are_both_kept_and_the_rename_is_named(brevikc, peer, work, maker,
                                                                                   compress):
    (work / "src").mkdir()
    for name, text in zip(LATIN, ("e9\n", "e8\n")):
        (work / "src" / name).write_text(text)
    peer(*LINKERS[maker]("../a.tar", *LATIN), cwd=work / "src")
    # The same bytes again are a later copy of the first, which it replaces.
    (work / "src" / LATIN[0]).write_text("e9 again\n")
    peer(*LINKERS[maker]("../a.tar", LATIN[0]), cwd=work / "src")
    (work / "gnu").mkdir()
    peer("tar", "-xf", "a.tar", "-C", "gnu")
    assert sorted(contents(tree(work / "gnu")).values()) == [b"e8\n", b"e9 again\n"]
    archive = (work / "a.tar").read_bytes()
    name = "a.tar"
    if compress:
        archive, name = gzip.compress(archive), "a.tgz"
        (work / name).write_bytes(archive)
    for folder, made, result in extracted(brevikc, work, name, archive, status=1):
        assert made == {"caf?.txt": b"e9 again\n", "caf?(1).txt": b"e8\n"}, folder
        assert result.err.count("(W48) Warning! Invalid file name changed to: caf?(1).txt") == 1, folder


@pytest.mark.parametrize("compress", [False, True], ids=["tar", "tgz"])
@pytest.mark.parametrize("maker", LINKERS)
def test_one_name_as_a_folder_and_as_a_file(brevikc, peer, work, maker, compress):
    def append(archive, folder, make):
        (work / folder).mkdir(exist_ok=True)
        make(work / folder / "d")
        peer(*LINKERS[maker](f"../{archive}", "d"), cwd=work / folder)

    def folder_with_x(path):
        path.mkdir()
        (path / "x").write_text("x\n")

    def file(path):
        if path.is_dir():
            shutil.rmtree(path)
        else:
            path.unlink(missing_ok=True)
        path.write_text("file\n")

    append("folder-first.tar", "one", folder_with_x)
    append("folder-first.tar", "one", file)
    append("file-first.tar", "two", file)
    (work / "two/d").unlink()
    append("file-first.tar", "two", folder_with_x)
    # The folder that this run made keeps what it holds: the file is renamed, and the rename is named. A file that
    # this run made gives way to a folder, as GNU tar and bsdtar make it.
    cases = (("folder-first.tar", 1, {"d": None, "d/x": b"x\n", "d(1)": b"file\n"}),
             ("file-first.tar", 0, {"d": None, "d/x": b"x\n"}))
    for archive, status, expected in cases:
        for program in ("tar", "bsdtar"):
            if status == 0:
                shutil.rmtree(work / program, ignore_errors=True)
                (work / program).mkdir()
                peer(program, "-xf", archive, "-C", program)
                assert contents(tree(work / program)) == expected, program
        data = (work / archive).read_bytes()
        name = archive
        if compress:
            data, name = gzip.compress(data), archive.replace(".tar", ".tgz")
            (work / name).write_bytes(data)
        for folder, made, result in extracted(brevikc, work, name, data, status):
            assert made == expected, (archive, folder)
            renamed = "(W48) Warning! Invalid file name changed to: d(1)"
            assert result.err.count(renamed) == (1 if status else 0), (archive, folder)
            shutil.rmtree(work / folder)


def test_a_question_is_only_for_what_was_there_before_and_names_standard_input_that_cannot_answer(brevikc, peer, work):
    (work / "s").mkdir()
    (work / "s/a").write_text("old\n")
    os.link(work / "s/a", work / "s/b")
    peer("tar", "-cf", "a.tar", "s/a", "s/b")
    (work / "out/s").mkdir(parents=True)
    (work / "out/s/a").write_text("mine\n")
    os.link(work / "out/s/a", work / "out/kept")
    archive = (work / "a.tar").read_bytes()
    refused = brevikc("-extract", "-directories", "-", "out/", input=archive, status=72)
    assert "(E72) BREVIK wanted user input, but standard input holds the archive." in refused.err
    silenced = brevikc("-extract", "-silent=input", "-directories", "-", "out/", input=archive, status=72)
    assert "silent=input or silent=all was specified" in " ".join(silenced.err.split())
    assert (work / "out/s/a").read_text() == "mine\n"
    # The user's other name of the file keeps its data; the archive's two names share theirs.
    for source, piped in (("-", archive), ("a.tar", b"")):
        brevikc("-extract", "-directories", "-overwrite=all", source, "out/", input=piped)
        assert (work / "out/kept").read_text() == "mine\n", source
        assert (work / "out/s/a").read_text() == "old\n" and os.path.samefile(work / "out/s/a", work / "out/s/b")
    # Two entries that only the lack of paths gives one name are no copies of one file: the second is asked about.
    (work / "t").mkdir()
    (work / "t/a").write_text("other\n")
    peer("tar", "-cf", "two.tar", "s/a", "t/a")
    for source, piped, status in (("two.tar", b"", 255), ("-", (work / "two.tar").read_bytes(), 72)):
        (work / "flat").mkdir()
        brevikc("-extract", "-path=none", source, "flat/", input=piped, status=status)
        assert (work / "flat/a").read_text() == "old\n", source
        (work / "flat/a").unlink()
        (work / "flat").rmdir()
