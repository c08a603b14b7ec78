"""A ZIP read front to back from a pipe says what the same ZIP read from a file says, and gives the same entries."""

import io
import os
import random
import shlex
import signal
import struct
import subprocess
import zipfile

import pytest
from handmade import Pipe

FILES = {"one": b"one\n" * 300, "two": random.Random(2).randbytes(2000), "three": b"three\n" * 50}


def written(method=zipfile.ZIP_DEFLATED, described=False):
    """The archive of FILES; `described` puts each entry's sizes in a descriptor behind its data."""
    target = Pipe() if described else io.BytesIO()
    with zipfile.ZipFile(target, "w", method) as made:
        for name, data in FILES.items():
            made.writestr(name, data)
    return bytearray(target.written if described else target.getvalue())


def end_record(raw):
    return raw.rfind(b"PK\5\6")


def remark(text):
    """The reason that the W58 gives, its lines joined; empty where it gives none."""
    warning = " ".join(text.split()).partition("(W58) Warning! Problem reading .ZIP file: ")[2]
    assert warning, text
    named = warning.partition(" BREVIK: ")[0]
    return named[named.index("(") + 1:named.rindex(")")] if named.endswith(")") else ""


def first_central_signature_damaged(raw):
    raw[raw.find(b"PK\1\2") + 1] ^= 0xFF
    return raw


def comment_cut(raw):
    struct.pack_into("<H", raw, end_record(raw) + 20, 20)
    return raw + b"hello"


def bytes_before_the_directory(raw):
    directory = struct.unpack_from("<I", raw, end_record(raw) + 16)[0]
    return raw[:directory] + bytes(40) + raw[directory:]


def bytes_before_the_archive(raw):
    return b"#!/bin/sh\nexit 0\n" + raw


def zip64_count_disagrees(raw):
    """ZIP64 end records that count two entries more than the directory holds."""
    end = end_record(raw)
    size, offset = struct.unpack_from("<II", raw, end + 12)
    record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 5, 5, size, offset)
    locator = struct.pack("<IIQI", 0x07064B50, 0, end, 1)
    classic = bytearray(raw[end:])
    struct.pack_into("<HH", classic, 8, 0xFFFF, 0xFFFF)
    return raw[:end] + record + locator + classic


LAYOUTS = {
    "first central signature damaged": (first_central_signature_damaged, "its end record counts 3 entries, its "
                                                                         "directory holds 2"),
    "comment cut": (comment_cut, "its comment lacks 15 bytes"),
    "bytes before the directory": (bytes_before_the_directory, "40 bytes before its central directory, which its "
                                                               "offsets do not count"),
    "bytes before the archive": (bytes_before_the_archive, "17 bytes before the archive, which its offsets do not "
                                                           "count"),
    "ZIP64 count disagrees": (zip64_count_disagrees, "its end record counts 5 entries, its directory holds 3"),
}


@pytest.mark.parametrize("layout", LAYOUTS)
def test_what_the_file_names_in_its_records_a_pipe_names_too(brevikc, work, layout):
    damage, said = LAYOUTS[layout]
    raw = bytes(damage(written()))
    (work / "a.zip").write_bytes(raw)
    from_file = brevikc("-test", "a.zip", status=1)
    # The file names a damaged central header by reading the local headers instead, and gives no reason.
    assert remark(from_file.err) == ("" if layout == "first central signature damaged" else said)
    for command in (["-test", "-"], ["-extract", "-", "pipe/"]):
        run = brevikc(*command, input=raw, status=1)
        assert remark(run.err) == said
    assert {path.name: path.read_bytes() for path in (work / "pipe").iterdir()} == FILES


def stored_archive_first(described):
    """An archive whose first entry is an archive of its own, stored, and its first local header overwritten: the
    records that the walk meets first are those of the stored archive."""
    inner = io.BytesIO()
    with zipfile.ZipFile(inner, "w") as made:
        made.writestr("i1.txt", b"inner one\n")
    outer = Pipe() if described else io.BytesIO()
    with zipfile.ZipFile(outer, "w") as made:
        made.writestr("inner.zip", inner.getvalue())
        made.writestr("o1.txt", b"outer one\n")
    raw = bytearray(outer.written if described else outer.getvalue())
    raw[:30] = bytes(30)
    return bytes(raw)


def test_a_pipe_that_goes_on_after_the_end_record_ends_the_run_and_records_close_behind_it_are_named(brevikc, work):
    (work / "a.zip").write_bytes(written())
    command = " ".join(shlex.quote(word) for word in brevikc.argv("-test", "-"))
    process = subprocess.Popen(["sh", "-c", f"cat a.zip /dev/zero | {command}"], cwd=work, env=brevikc.env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = process.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        pytest.fail("the input was read past the end record to its end")
    assert process.returncode == 0 and out.count(b" OK") == 3 and b"W58" not in err, err
    # Records of the archive around one stored in an entry follow its end record at once, or behind a descriptor.
    for described in (False, True):
        run = brevikc("-test", "-", input=stored_archive_first(described), status=1)
        assert "(W58) Warning! Problem reading .ZIP file: - (records follow the end record" in " ".join(run.err.split())
        assert "i1.txt" in run.out


def with_block_behind(raw, name, block):
    """`block` put between the descriptor of entry `name` and the record behind it, the offsets moved past it."""
    entry = zipfile.ZipFile(io.BytesIO(bytes(raw))).getinfo(name)
    start = entry.header_offset + 30 + len(entry.filename.encode()) + len(entry.extra) + entry.compress_size
    assert raw[start:start + 4] == b"PK\7\x08"
    at = start + 16
    moved = bytearray(raw[:at] + block + raw[at:])
    directory = struct.unpack_from("<I", raw, end_record(raw) + 16)[0] + len(block)
    central = directory
    while moved[central:central + 4] == b"PK\1\2":
        offset = struct.unpack_from("<I", moved, central + 42)[0]
        if offset >= at:
            struct.pack_into("<I", moved, central + 42, offset + len(block))
        central += 46 + sum(struct.unpack_from("<HHH", moved, central + 28))
    struct.pack_into("<I", moved, end_record(moved) + 16, directory)
    return bytes(moved)


def signing_block():
    pairs = struct.pack("<QI", 4 + 300, 0x7109871A) + random.Random(3).randbytes(300)
    size = len(pairs) + 8 + 16
    return struct.pack("<Q", size) + pairs + struct.pack("<Q", size) + b"APK Sig Block 42"


@pytest.mark.parametrize("method", [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED], ids=["stored", "deflated"])
@pytest.mark.parametrize("behind, block", [("one", bytes(64)), ("three", signing_block())],
                         ids=["zeros between two entries", "a signing block before the directory"])
def test_bytes_behind_a_descriptor_leave_every_entry_whole_from_a_pipe(brevikc, peer, work, method, behind, block):
    raw = with_block_behind(written(method, described=True), behind, block)
    (work / "a.zip").write_bytes(raw)
    assert {name: zipfile.ZipFile(work / "a.zip").read(name) for name in FILES} == FILES
    (work / "bybsdtar").mkdir()
    peer("bsdtar", "-x", "-C", "bybsdtar", "-f", "-", input=raw)
    for source, piped, folder in (("a.zip", b"", "file"), ("-", raw, "pipe")):
        run = brevikc("-extract", "-noarchiveextension", source, f"{folder}/", input=piped)
        assert run.err == ""
        brevikc("-test", source, input=piped)
    for folder in ("bybsdtar", "file", "pipe"):
        assert {path.name: path.read_bytes() for path in (work / folder).iterdir()} == FILES


def test_the_programs_own_self_extractor_is_read_whole_from_a_pipe(brevikc, work):
    for name, data in FILES.items():
        (work / name).write_bytes(data)
    brevikc("-add", "-sfx", "s", *FILES)
    raw = (work / "s.exe").read_bytes()
    first = min(entry.header_offset for entry in zipfile.ZipFile(work / "s.exe").infolist())
    # Its code holds bytes that read as a local header.
    assert raw.find(b"PK\3\4") < first
    brevikc("-extract", "-", "pipe/", input=raw)
    assert {path.name: path.read_bytes() for path in (work / "pipe").iterdir()} == FILES


def test_a_failing_entry_s_line_is_ended_before_the_next_one_begins(brevikc, work):
    raw = written(zipfile.ZIP_STORED)
    raw[raw.find(FILES["one"]) + 5] ^= 0xFF
    (work / "a.zip").write_bytes(raw)
    for source, piped in (("a.zip", b""), ("-", bytes(raw))):
        run = brevikc("-test", source, input=piped, status=1)
        assert "(W4) Warning! File fails CRC check: one" in run.err
        lines = [line for line in run.out.splitlines() if "Testing:" in line]
        assert len(lines) == 3 and all(line.startswith("Testing: ") for line in lines), run.out
