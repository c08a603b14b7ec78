"""ZIP entries that other tools write in ways of their own: links, names, attributes and data without a file."""

import os
import stat
import struct
import zipfile

import pytest
from conftest import FAILURE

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


def test_names_that_are_no_valid_text_and_decode_alike_are_each_read(brevikc, peer, work):
    (work / "d").mkdir()
    for byte, data in ((b"\xe9", b"one\n"), (b"\xe8", b"two\n")):
        with open(os.fsencode(work / "d") + b"/caf" + byte, "wb") as file:
            file.write(data)
    peer("zip", "-qr", "a.zip", "d")
    peer("unzip", "-tq", "a.zip")
    # Both decode to "caf?" in UTF-8, so the second is renamed; its local header still names it as stored.
    for command in (["-test"], ["-extract", "-directories"]):
        result = brevikc(*command, "a.zip", "out/", status=1)
        assert "damaged" not in result.err and "caf?(1)" in result.err
    assert sorted(path.read_bytes() for path in (work / "out/d").iterdir()) == [b"one\n", b"two\n"]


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
