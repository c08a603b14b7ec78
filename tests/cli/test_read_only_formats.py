"""7z, disc images, RAR, ARJ, LHA, compress and BinHex: what other tools wrote comes out whole, and damage shows."""

import hashlib
import os
import random
import shutil
import struct

import pytest
from conftest import BIN, FAILURE
from handmade import (LZ5_HISTORY, TIME, arj, arj_header, binhex, crc16, lha_entry, lz5, lz5_tokens, rar4, rar4_compress,
                      rar4_entry, rar5,
                      rar5_block, rar5_compress, rar5_entry, seven_zip_aes_key, seven_zip_encrypted)

NOISE = random.Random(1).randbytes(40_000)
WORDS = " ".join(f"word{n * n % 7919}" for n in range(90_000)).encode()
FILES = {
    "t/noise.bin": NOISE,
    "t/sub/words.txt": WORDS,
    "t/sub/deep/runs": b"".join(bytes(range(period)) * 300 for period in range(1, 12)) + bytes(70_000),
    "t/one": b"1",
    "t/nothing": b"",
}
SECRET = "pass \U0001f600 phrase"
AS_NAMED = "-noarchiveextension"
SEVEN_ZIP_OPTIONS = {"solid": [], "stored": ["-mx0"], "threads": ["-m0=lzma2:c=64k:d=64k", "-mmt4"]}


@pytest.fixture
def tree(work):
    for name, data in FILES.items():
        (work / name).parent.mkdir(parents=True, exist_ok=True)
        (work / name).write_bytes(data)
    (work / "t/empty").mkdir(mode=0o750)
    (work / "t/one").chmod(0o755)
    (work / "t/noise.bin").chmod(0o600)
    for path in work.rglob("*"):
        os.utime(path, (TIME, TIME))
    return work / "t"


@pytest.fixture
def extract(brevikc, work):
    """Extracts into out/, and returns the files that are there afterwards."""
    def run(archive, *options, content=None, status=0):
        if content is not None:
            (work / archive).write_bytes(content)
        run.result = brevikc("-extract", "-directories", AS_NAMED, *options, archive, "out/", status=status)
        out = work / "out"
        return {str(path.relative_to(out)): path.read_bytes() for path in out.rglob("*") if path.is_file()}
    return run


def statuses(folder):
    return {path.relative_to(folder): (path.stat().st_mode, path.is_file() and path.stat().st_mtime)
            for path in folder.rglob("*")}


def flip(path, offset):
    data = bytearray(path.read_bytes())
    data[offset] ^= 0x10
    path.write_bytes(data)


MAKERS = {
    **{f"{name}.7z": ["7z", "a", *options, "{}", "t"] for name, options in SEVEN_ZIP_OPTIONS.items()},
    **{f"m{method}.arj": ["arj", "a", "-r", "-a1", f"-m{method}", "{}", "t"] for method in range(5)},
    **{f"h{level}.lzh": ["jlha", f"a{level}o{level + 5}", "{}", "t"] for level in range(3)},
}


@pytest.mark.parametrize("name", MAKERS)
def test_a_tree_comes_out_whole_and_a_flipped_byte_shows(brevikc, peer, extract, work, tree, name):
    peer(*(word.format(name) for word in MAKERS[name]))
    assert extract(name) == FILES
    if name.endswith(".lzh"):  # This writer stores no modes.
        assert (work / "out/t/empty").stat().st_mode == 0o40755
        assert (work / "out/t/one").stat().st_mtime == TIME
    else:
        assert statuses(work / "out/t") == statuses(tree)
    assert WORDS in brevikc("-console", name, "t/sub/words.txt").data

    brevikc("-test", name)
    flip(work / name, (work / name).stat().st_size // 2)
    brevikc("-test", name, status=FAILURE)
    extract(name, "-overwrite=all", status=FAILURE)


def test_damage_in_data_that_several_threads_could_decode_is_reported(brevikc, peer, work, tree):
    peer(*(word.format("threads.7z") for word in MAKERS["threads.7z"]))
    data = (work / "threads.7z").read_bytes()
    # Where the first chunks lie: damage there is met while the decoder has work for every thread.
    for offset in range(32, 232):
        (work / "f.7z").write_bytes(data[:offset] + bytes([data[offset] ^ 0x10]) + data[offset + 1:])
        brevikc("-test", "f.7z", status=FAILURE)


@pytest.mark.parametrize("maker, first", [
    (["7z", "a", "-v20k", "v.7z", "t"], "v.7z.001"),
    (["arj", "a", "-r", "-v20k", "-y", "v.arj", "t"], "v.arj"),
])
def test_every_volume_is_needed(brevikc, peer, extract, work, tree, maker, first):
    peer(*maker)
    assert extract(first) == FILES
    later = sorted(set(work.glob("v.*")) - {work / first})
    assert len(later) > 1
    for volume in later[0], later[-1]:
        volume.rename(work / "away")
        brevikc("-test", AS_NAMED, first, status=FAILURE)
        (work / "away").rename(volume)
    brevikc("-test", AS_NAMED, later[-1].name, status=FAILURE)


@pytest.mark.parametrize("options", [[], ["-mhe"], ["-mx0"]])
def test_encrypted_7z(peer, extract, tree, options):
    peer("7z", "a", f"-p{SECRET}", *options, "e.7z", "t")
    # Under a wrong key each stored byte comes out as a random one, so one archive in 256 gives t/one whole, and its
    # CRC cannot tell: only data that their check proves whole may come out.
    out = extract("e.7z", "-passphrase=not the one", status=FAILURE)
    assert {name: data for name, data in out.items() if data} in ({}, {"t/one": FILES["t/one"]})
    assert extract("e.7z", "-overwrite=all", f"-passphrase={SECRET}") == FILES
    assert extract("e.7z", "-overwrite=all", status=FAILURE) == FILES


def test_a_wrong_7z_passphrase_gives_only_what_the_crc_proves(peer, extract):
    power, files = 1, [("one", b"1"), ("two", b"2222")]
    right, wrong = (seven_zip_aes_key(password, power) for password in ("right", "wrong"))
    blocks = b"".join(struct.pack(">QQ", 0, n) for n in range(4096))
    ecb = lambda key: peer("openssl", "enc", "-d", "-aes-256-ecb", "-nopad", "-K", key.hex(), input=blocks).data
    as_right, as_wrong = ecb(right), ecb(wrong)
    # A block that both keys decrypt to the same first byte but another second: one's byte comes out right under the
    # wrong key as well, and two's bytes do not.
    at = next(at for at in range(0, len(blocks), 16)
              if as_right[at] == as_wrong[at] and as_right[at + 1] != as_wrong[at + 1])
    plain = b"".join(data for _, data in files).ljust(16, b"\0")
    iv = bytes(a ^ b for a, b in zip(as_right[at:at + 16], plain))
    archive = seven_zip_encrypted(files, blocks[at:at + 16], iv, power)
    assert extract("h.7z", "-passphrase=wrong", content=archive, status=FAILURE) == {"one": b"1"}
    assert extract("h.7z", "-overwrite=all", "-passphrase=right") == dict(files)


def test_7z_names_links_and_the_library(peer, extract, work):
    assert (BIN / "7z.so").is_symlink() and (BIN / "7z.so").exists()
    (work / "größe \U0001f600").write_bytes(b"x")
    (work / "link").symlink_to("/etc/passwd")
    peer("7z", "a", "-snl", "n.7z", "größe \U0001f600", "link")
    assert extract("n.7z", status=FAILURE) == {"größe \U0001f600": b"x"}


def test_a_long_7z_path_comes_out_whole(peer, extract, work):
    # Longer than a thousand characters, and within what a path on disk may be; a path cut short names another file.
    path = "/".join(["x" * 200] * 10) + "/file"
    peer("7z", "a", f"-si{path}", "long.7z", input=b"data")
    assert extract("long.7z") == {path: b"data"}


@pytest.mark.parametrize("path", ["n" * 16383, "/".join(["x" * 200] * 90)], ids=["one long name", "a deep path"])
def test_a_7z_path_longer_than_the_library_gives_is_read_from_the_headers(brevikc, peer, extract, work, path):
    # The library gives no path of 16,383 units or more. The file system takes neither, and the entry is refused under
    # its own name, as in the other formats, while those beside it come out.
    peer("7z", "a", f"-si{path}", "l.7z", input=b"data")
    (work / "beside").write_bytes(b"beside")
    peer("7z", "a", "l.7z", "beside")
    listed = brevikc("-view", "l.7z").out
    assert f" {path}\n" in listed and " l\n" not in listed
    assert extract("l.7z", status=1) == {"beside": b"beside"}
    assert f"(W1)Warning!Can'tcreate:out/{path}" in "".join(extract.result.err.split())


def test_a_7z_record_of_a_deletion_is_no_file(peer, extract, work):
    (work / "t").mkdir()
    for name in ("a", "b"):
        (work / "t" / name).write_bytes(name.encode())
    peer("7z", "a", "base.7z", "t")
    (work / "t/b").unlink()
    (work / "t/a").write_bytes(b"a2")
    peer("7z", "u", "base.7z", "-u-", "-up0q3r2x2y2z0w2!diff.7z", "t")
    assert extract("diff.7z") == {"t/a": b"a2"}


@pytest.mark.parametrize("option", ["-R", "-udf"])
def test_disc_images(peer, extract, work, tree, option):
    peer("genisoimage", option, "-graft-points", "-o", "d.iso", "t=t")
    assert extract("d.iso") == FILES
    os.truncate(work / "d.iso", (work / "d.iso").stat().st_size // 2)
    extract("d.iso", "-overwrite=all", status=FAILURE)


def test_arj_from_dos(extract, work):
    content = arj(arj_header(b"dir", file_type=3), arj_header(b"dir\\f", b"data", mode=0x20),
                  arj_header(b"back\\slash", b"unix", host=2, mode=0x1000 | 0o600))
    assert extract("s.arj", content=content) == {"dir/f": b"data", "back\\slash": b"unix"}
    assert list(statuses(work / "out/dir").values()) == [(0o100644, TIME)]


@pytest.mark.parametrize("label", [b"<<<001>>>", b"DISC"], ids=["chapter", "volume"])
def test_an_arj_label_is_no_file(brevikc, extract, work, label):
    content = arj(arj_header(b"f", b"data"), arj_header(label, file_type=4 if label == b"DISC" else 5))
    assert extract("l.arj", content=content) == {"f": b"data"}
    assert [line.split()[1] for line in brevikc("-test", "l.arj").out.splitlines() if "OK" in line] == ["f"]


def test_arj_extracts_its_last_chapter(peer, extract, work):
    for content in (b"first", b"second"):
        (work / "f").write_bytes(content)
        peer("arj", "ac", "c.arj", "f")
    assert extract("c.arj") == {"f": b"second"}


def test_arj_links_from_unix(peer, extract, work):
    (work / "t").mkdir()
    (work / "t/data").write_bytes(b"eleven byte")
    os.link(work / "t/data", work / "t/link")
    os.symlink("data", work / "t/sym")
    # The second run adds the symbolic link, which only the choice of special files takes as one.
    peer("arj", "a", "-r", "l.arj", "t")
    peer("arj", "a", "-r", "-hbu", "l.arj", "t")
    assert extract("l.arj") == {"t/data": b"eleven byte", "t/link": b"eleven byte", "t/sym": b"eleven byte"}
    assert (work / "out/t/data").stat().st_ino == (work / "out/t/link").stat().st_ino
    assert os.readlink(work / "out/t/sym") == "data"
    # A hard link whose data the archive lacks is named, and no empty file stands in for it.
    content = arj(arj_header(b"f", b"data", host=2, mode=0o644),
                  arj_header(b"link", host=2, extended=(b"U\0\x26absent",)))
    assert extract("d.arj", content=content, status=1)["f"] == b"data"
    assert "(W75) Warning! Unable to resolve link: link\n" in extract.result.err
    assert not os.path.lexists(work / "out/link")


def test_encrypted_arj_is_skipped(peer, extract, tree):
    peer("arj", "a", "-gsecret", "g.arj", "t/noise.bin")
    assert extract("g.arj", status=FAILURE) == {}


def test_lha_headers_from_unix(extract, work):
    area = b"U\0" + struct.pack("<IHHH", TIME + 1, 0o100600, 7, 8)
    mode, time = b"\x50" + struct.pack("<H", 0o100600), b"\x54" + struct.pack("<I", TIME + 1)
    content = b"".join([
        lha_entry(0, b"d\\zero", b"zero", area=area),
        lha_entry(1, b"d/area", b"one", area=area),
        lha_entry(1, b"plain", b"two", extensions=(mode, b"\x02d\xff", time, b"\x7funknown")),
        lha_entry(2, b"padded", b"three", extensions=(b"\x02d\xff", mode, time), padding=1),
        lha_entry(2, b"large", b"four", extensions=(b"\x02d\xff", mode, time, b"\x42" + struct.pack("<QQ", 4, 4)),
                  packed_size=99),
        lha_entry(2, b"", b"nameless"),
        with_header_crc(lha_entry(2, b"checked", b"five", extensions=(b"\x02d\xff", mode, time, b"\0\0\0\x0f"))),
        lha_entry(1, b"link|../d/area", method=b"-lhd-", extensions=(b"\x02d\xff", b"\x50\xff\xa1")),  # Mode 0120777.
        # Below level 2 a backslash separates folders on UNIX too, in names and in link targets, as its writers mean.
        lha_entry(0, b"d2\\link|..\\d\\area", method=b"-lhd-", area=b"U\0" + struct.pack("<IHHH", TIME, 0o120777, 7, 8)),
        lha_entry(1, b"d2\\one", b"six"),
    ])
    assert extract("u.lzh", content=content) == {
        "d/zero": b"zero", "d/area": b"one", "d/plain": b"two", "d/padded": b"three", "d/large": b"four",
        "d/checked": b"five", "d/link": b"one", "d2/link": b"one", "d2/one": b"six"}
    assert os.readlink(work / "out/d/link") == "../d/area"
    assert os.readlink(work / "out/d2/link") == "../d/area"
    assert set(statuses(work / "out/d").values()) == {(0o100600, TIME + 1)}


def test_an_lha_name_that_comes_twice_is_renamed_and_the_rename_is_named(extract):
    content = lha_entry(1, b"a", b"one") + lha_entry(2, b"a", b"two")
    assert extract("twice.lzh", content=content, status=1) == {"a": b"one", "a(1)": b"two"}
    assert extract.result.err.count("(W48) Warning! Invalid file name changed to: a(1)") == 1


def with_level1_crc(entry, data=b""):
    """A level-1 entry whose extended header 00 AA AA takes the CRC-16 of the whole header, which its sum leaves out."""
    head = entry[:len(entry) - len(data)]
    at = head.index(b"\0\xaa\xaa") + 1
    head = head[:at] + bytes(2) + head[at + 2:]
    return head[:at] + struct.pack("<H", crc16(head)) + head[at + 2:] + data


CRC = b"\0\xaa\xaa"


def test_lha_headers_from_other_systems(extract, work):
    os9_area = b"9" + bytes(21)  # As OS-9 writes its level-0 extended area.
    content = b"".join([
        # x68k LHA checks every level-1 header; the Amiga ends no folder in a separator.
        with_level1_crc(lha_entry(1, b"", method=b"-lhd-", system=b"H", extensions=(b"\x02sub\xff", CRC))),
        with_level1_crc(lha_entry(1, b"X.TXT", b"x68k", system=b"H", extensions=(b"\x02sub\xffdir\xff", CRC)), b"x68k"),
        lha_entry(1, b"amiga.txt", b"amiga", system=b"A", extensions=(b"\x02sub\xffdir", b"\x40\x02\0")),
        lha_entry(2, b"", b"level 2", extensions=(b"\x02sub\xffdir\xff", b"\x01two.txt")),
        lha_entry(2, b"", method=b"-lhd-", extensions=(b"\x02link|sub\xffdir\xff", b"\x01two.txt")),
        # MS-DOS and OS-9 separate folders with a backslash.
        lha_entry(0, b"sub\\dos\\f.txt", b"dos"),
        lha_entry(0, b"sub\\os9\\f.txt", b"os-9", area=os9_area),
        lha_entry(1, b"sub\\dos\\link|..\\dir\\two.txt", method=b"-lhd-", system=b"M"),
        # OS-9 permissions stand for the owner and everyone else.
        lha_entry(1, b"rwx-x", b"os-9/68k", system=b"K", extensions=(b"\x50" + struct.pack("<H", 0o47),)),
        lha_entry(1, b"folder", method=b"-lhd-", system=b"9", extensions=(b"\x50" + struct.pack("<H", 0x80 | 0o17),)),
    ])
    assert extract("o.lzh", content=content) == {
        "sub/dir/X.TXT": b"x68k", "sub/dir/amiga.txt": b"amiga", "sub/dir/two.txt": b"level 2", "link": b"level 2",
        "sub/dos/f.txt": b"dos", "sub/os9/f.txt": b"os-9", "sub/dos/link": b"level 2", "rwx-x": b"os-9/68k"}
    assert os.readlink(work / "out/link") == "sub/dir/two.txt"
    assert os.readlink(work / "out/sub/dos/link") == "../dir/two.txt"
    assert [(work / "out" / name).stat().st_mode for name in ("rwx-x", "folder")] == [0o100711, 0o40744]


def test_lha_data_run_on_into_further_volumes(extract, work):
    content = lha_entry(1, b"f", NOISE) + b"\0"
    (work / "v.l01").write_bytes(content[100:200])
    (work / "v.l02").write_bytes(content[200:])
    assert extract("v.LZH", content=content[:100]) == {"f": NOISE}
    (work / "v.l02").unlink()
    extract("v.LZH", "-overwrite=all", status=FAILURE)


def test_lha_lz5_entries_are_listed_and_come_out_and_an_unknown_method_fails_alone(brevikc, peer, extract, work):
    text = b"".join(random.Random(5).choice([b"hello ", b"world ", b"\n"]) for _ in range(3000))
    data = text + os.urandom(5000) + text  # Longer than the ring, so that matches reach across its end.
    # Matches into what the ring holds before the first byte: runs, rising and falling bytes, zeros, spaces, and the
    # bytes where writing begins.
    start = [(0, 13), (65 * 13, 13), (3328 + 97, 5), (3584 + 10, 4), (3840, 6), (3968, 18), (4078, 3)]
    expected = bytes(13) + b"A" * 13 + b"abcde" + bytes([245, 244, 243, 242]) + bytes(6) + b" " * 18 + bytes(3)
    assert LZ5_HISTORY[3968:] == b" " * 110
    archive = (lha_entry(1, b"history", expected, b"-lz5-", packed=lz5(start)) +
               lha_entry(1, b"data", data, b"-lz5-", packed=lz5(lz5_tokens(data))) +
               lha_entry(0, b"unknown", b"x" * 20, b"-lzs-", packed=bytes(15)) + lha_entry(1, b"stored", b"stored") + b"\0")
    (work / "a.lzh").write_bytes(archive)
    listed = brevikc("-view", "a.lzh").out
    assert all(name in listed for name in ("history", "data", "unknown", "stored"))
    expected_files = {"history": expected, "data": data, "stored": b"stored"}
    assert extract("a.lzh", status=1) == expected_files
    assert "(W18) Warning! Unknown compression method for file: out/unknown" in extract.result.err
    (work / "peer").mkdir()
    peer("lha", "xw=peer", "a.lzh", status=None)
    assert (work / "peer/history").read_bytes() == expected and (work / "peer/data").read_bytes() == data
    # Cut short, the data are damage.
    (work / "cut.lzh").write_bytes(lha_entry(1, b"data", data, b"-lz5-", packed=lz5(lz5_tokens(data))[:-100]) + b"\0")
    brevikc("-test", "cut.lzh", status=FAILURE)

def with_header_crc(entry):
    """A level-2 entry with its header CRC, in an extended header of the longer kind that holds one more byte."""
    at = entry.index(b"\x06\0\0\0\0\x0f") + 3
    crc = crc16(entry[:struct.unpack("<H", entry[:2])[0]])
    return entry[:at] + struct.pack("<H", crc) + entry[at + 2:]


GOOD_LHA = lha_entry(1, b"good", b"data")
GOOD_ARJ = arj_header(b"good", b"data")
DAMAGED = {
    "cut header.lzh": GOOD_LHA + GOOD_LHA[:25],
    "short zeros.lzh": lha_entry(1, b"zeros", bytes(100), packed_size=99),
    "junk.lzh": GOOD_LHA + b"not a header, but long enough for one",
    "short level 0.lzh": GOOD_LHA + b"\x14" + lha_entry(0, b"name")[1:],
    "underflow.lzh": GOOD_LHA + lha_entry(1, b"f", extensions=(b"\x7f....",), packed_size=1),
    "backwards.lzh": GOOD_LHA + lha_entry(2, b"f", extensions=(b"\x42" + struct.pack("<qQ", -49, 0),)),
    "endless.lzh": lha_entry(2, b"f", bytes(9), b"-lh5-", extensions=(b"\x42" + struct.pack("<QQ", 9, 1 << 62),)),
    "old method.lzh": lha_entry(1, b"f", b"data", b"-lh1-"),
    "header sum.lzh": GOOD_LHA + lha_entry(0, b"name").replace(b"name", b"nome"),
    "header crc.lzh": GOOD_LHA + lha_entry(2, b"f", b"data", extensions=(b"\0\x12\x34",)),
    "long header crc.lzh": GOOD_LHA + with_header_crc(lha_entry(2, b"f", b"data", extensions=(b"\0\0\0\x0f",)))
    .replace(b"\x01f", b"\x01g"),
    "no end.arj": arj(GOOD_ARJ)[:-4],
    "header crc.arj": arj(GOOD_ARJ, arj_header(b"other").replace(b"other", b"0ther")),
    "name offset.arj": arj(GOOD_ARJ, arj_header(b"f", name_offset=200)),
    "header crc 4.rar": rar4(rar4_entry(b"good"), rar4_entry(b"other").replace(b"other", b"0ther")),
    "header crc 5.rar": rar5(rar5_entry(b"good"), rar5_entry(b"other").replace(b"other", b"0ther")),
    "cut data 4.rar": rar4(rar4_entry(b"f", NOISE))[:-100],
    "no end 5.rar": rar5(rar5_entry(b"f", b"data"))[:-8],
    "short data.rar": rar5(rar5_entry(b"f", b"data", packed=b"dat", crc=False)),
    "size 0 4.rar": rar4(rar4_entry(b"f", b"", packed=b"data")),
    "size 0 5.rar": rar5(rar5_entry(b"f", b"", packed=b"data")),
    "file copy.rar": rar5(rar5_entry(b"f", record=b"\x05\x05\0\x01g")),
    "header crc.hqx": binhex(b"name", b"data").replace(b":\"'j", b":\"'k"),
    "data crc.hqx": binhex(b"name", b"data", coded=b"dbta"),
    "cut.hqx": binhex(b"name", bytes(100))[:-30],
    "wide codes.Z": b"\x1f\x9d\x91data",
}


@pytest.mark.parametrize("name", DAMAGED)
def test_damage_is_never_a_success(brevikc, work, name):
    (work / name).write_bytes(DAMAGED[name])
    brevikc("-test", name, status=FAILURE, timeout=60)


# A damaged header's sizes may be wrong, so nothing after it is read.
DAMAGED_HEADER = {
    **{f"h{level}.lzh": GOOD_LHA + damaged + lha_entry(1, b"later", b"more") for level, damaged in [
        (0, lha_entry(0, b"bid", b"data").replace(b"bid", b"bad")),
        (1, lha_entry(1, b"bid", b"data").replace(b"bid", b"bad")),
        # The sum leaves out the extended headers, the CRC does not.
        ("1 crc", with_level1_crc(lha_entry(1, b"bad", b"data", extensions=(b"\x50\xa4\x81", CRC)), b"data")
         .replace(b"\x50\xa4\x81", b"\x50\xa4\x89")),
        (2, lha_entry(2, b"bad", b"data", extensions=(b"\0\x12\x34",)))]},
    # Its sizes run past the end of the file: the rest cannot be found.
    **{f"{kind} past the end.lzh": GOOD_LHA + lha_entry(1, b"bad", **fields) + lha_entry(1, b"later", b"more")
       for kind, fields in [("folder", {"method": b"-lhd-", "packed_size": 1 << 30}),
                            ("file", {"data": b"data", "packed_size": 1 << 30})]},
    "h.arj": arj(GOOD_ARJ, arj_header(b"bid", b"data").replace(b"bid", b"bad"), arj_header(b"later", b"more")),
    # The record that makes it a hard link to good, which its CRC no longer vouches for.
    "link.arj": arj(GOOD_ARJ, arj_header(b"bad", host=2, extended=(b"U\0\x24good",)).replace(b"good", b"gold"),
                    arj_header(b"later", b"more")),
    "h4.rar": rar4(rar4_entry(b"good", b"data"), rar4_entry(b"bid", b"data").replace(b"bid", b"bad"),
                   rar4_entry(b"later", b"more")),
    "h5.rar": rar5(rar5_entry(b"good", b"data"), rar5_entry(b"bid", b"data").replace(b"bid", b"bad"),
                   rar5_entry(b"later", b"more")),
    "v.part1.rar": rar5(rar5_entry(b"good", b"data"), rar5_entry(b"bad", b"data", b"da", flags=2), more=True),
}
# The header of the entry's part in the next volume is the damaged one.
LATER_VOLUMES = {"v.part1.rar": {"v.part2.rar": rar5(
    rar5_entry(b"bid", b"data", b"ta", flags=1).replace(b"bid", b"bad"), rar5_entry(b"later", b"more"))}}


@pytest.mark.parametrize("name", DAMAGED_HEADER)
def test_a_damaged_header_fails_its_entry_and_those_before_it_come_out(brevikc, extract, work, name):
    for later, content in LATER_VOLUMES.get(name, {}).items():
        (work / later).write_bytes(content)
    assert extract(name, content=DAMAGED_HEADER[name], status=1) == {"good": b"data"}
    tested = brevikc("-test", name, status=1)
    assert tested.out.count(" OK") == 1
    for result in (extract.result, tested, brevikc("-view", name, status=1)):
        assert "(W5) Warning! File header is damaged: bad\n" in result.err and "later" not in result.text
        assert "good" in result.out


@pytest.mark.parametrize("name, content", [
    ("x.lzh", lha_entry(1, b"evil", b"x", extensions=(b"\x02..\xff",))),
    ("link.lzh", lha_entry(1, b"up|..", method=b"-lhd-") + lha_entry(1, b"up/evil", b"x")),
    ("x.arj", arj(arj_header(b"..\\evil", b"x"))),
    ("x.rar", rar4(rar4_entry(b"a\\..\\..\\evil", b"x"))),
    ("x.hqx", binhex(b"../evil", b"x")),
], ids=["lha", "lha link", "arj", "rar", "binhex"])
def test_names_stay_inside_the_destination(extract, work, name, content):
    extract(name, content=content, status=None)
    assert not (work / "evil").exists()


GENERATIONS = {"rar4": (rar4, rar4_entry, rar4_compress), "rar5": (rar5, rar5_entry, rar5_compress)}


@pytest.mark.parametrize("compress", [False, True])
@pytest.mark.parametrize("generation", GENERATIONS)
def test_rar_data(brevikc, peer, extract, work, generation, compress):
    archive, entry, _ = GENERATIONS[generation]
    files = {"a": NOISE * 3, "empty": b"", "b": b"second"}
    content = archive(*(entry(name.encode(), data, compress=compress) for name, data in files.items()))
    assert extract("r.rar", content=content) == files
    assert set(statuses(work / "out").values()) == {(0o100640, TIME)}
    if not compress:
        peer("7z", "t", "r.rar")

    flip(work / "r.rar", len(content) // 2)
    damaged = extract("r.rar", "-overwrite=all", status=FAILURE)
    assert damaged.get("a") != files["a"] and damaged["b"] == files["b"]


def seven_zip(peer, work, files, times=None):
    for name, data in files.items():
        (work / name).write_bytes(data)
        if times:
            os.utime(work / name, (times[name], times[name]))
    peer("7z", "a", "-mx0", "s.7z", *files)
    return (work / "s.7z").read_bytes()


THREE = {"a": b"first", "b": b"second", "c": b"third"}
THREE_MADE = {
    "r.rar": lambda *_: rar4(*(rar4_entry(name.encode(), data) for name, data in THREE.items())),
    "r5.rar": lambda *_: rar5(*(rar5_entry(name.encode(), data) for name, data in THREE.items())),
    "s.7z": lambda peer, work: seven_zip(peer, work, THREE),
    "a.arj": lambda *_: arj(*(arj_header(name.encode(), data) for name, data in THREE.items())),
    "l.lzh": lambda *_: b"".join(lha_entry(1, name.encode(), data) for name, data in THREE.items()) + b"\0",
}


@pytest.mark.parametrize("name", THREE_MADE)
def test_an_entry_that_fails_its_crc_is_named_and_the_others_come_out(brevikc, peer, extract, work, name):
    content = THREE_MADE[name](peer, work).replace(b"second", b"Second")
    assert extract(name, content=content, status=1) == {**THREE, "b": b"Second"}
    assert "(W4) Warning! File fails CRC check: b\n" in extract.result.err
    tested = brevikc("-test", name, status=1)
    assert "fails CRC check: b\n" in tested.err and "Aborted" not in tested.err
    assert "Testing: c" in tested.out and tested.out.count(" OK") == 2
    # Under -error the run ends there, and the refused data do not stay under the entry's name.
    shutil.rmtree(work / "out")
    assert extract(name, "-error=4", status=73) == {"a": THREE["a"]}
    assert "(W4) Warning! File fails CRC check: b\n" in extract.result.err


def test_a_rar_entry_after_one_that_failed_to_expand(extract):
    content = rar5(rar5_entry(b"a", b"first!", rar5_compress(b"first!")[:-2], compress=True),
                   rar5_entry(b"s", b"between"),
                   rar5_entry(b"b", b"!!!!then?", rar5_compress(b"then?", repeat=4), compress=True, solid=True),
                   flags=4)
    assert extract("f.rar", content=content, status=1) == {"s": b"between"}
    assert extract.result.err.count("(W45) Warning! Bad data in compressed stream") == 2


def test_rar5_versions_keep_their_own_names(extract):
    def version(number):
        return b"\x04\0" + bytes([number])

    content = rar5(rar5_entry(b"v.txt", b"one", record=version(1)), rar5_entry(b"v.txt", b"two", record=version(2)),
                   rar5_entry(b"v.txt", b"now"))
    assert extract("v.rar", content=content) == {"v.txt;1": b"one", "v.txt;2": b"two", "v.txt": b"now"}


def test_a_rar_entry_of_a_name_that_came_before_is_what_comes_out(brevikc, extract):
    # Solid, the later one's data are expanded after the earlier one's, which are no file.
    content = rar5(rar5_entry(b"f.txt", b"old!", compress=True), rar5_entry(b"g", b"between"),
                   rar5_entry(b"f.txt", b"!!!!new", rar5_compress(b"new", repeat=4), compress=True, solid=True),
                   flags=4)
    assert extract("d.rar", content=content) == {"f.txt": b"!!!!new", "g": b"between"}
    assert brevikc("-view", "d.rar").out.count(" f.txt\n") == 1


UNKNOWN_RECORD = b"\xff\xff\xff\xff\x0f" + bytes(8)  # A type that no version defines, and its data.


@pytest.mark.parametrize("content", [
    rar5(rar5_entry(b"f", b"data", record=UNKNOWN_RECORD)),
    rar5(rar5_entry(b"f", b"data"))[:-8] + rar5_block(5, 4),
    rar5(rar5_entry(b"f", b"data", record=UNKNOWN_RECORD))[:-8] + rar5_block(5, 4),
], ids=["unknown record", "end without flags", "both"])
def test_rar5_records_and_fields_of_other_writers_are_passed_over(peer, extract, work, content):
    """Writers may add records of their own, and leave out the flags of the end."""
    assert extract("u.rar", content=content) == {"f": b"data"}
    assert peer("bsdtar", "-xOf", "u.rar").out == "data"


@pytest.mark.parametrize("times, expected", [
    (b"\x00\xc0", TIME + 1),  # The modification time alone, its odd second.
    (b"\x00\xb0" + b"\x30\x8b\x85", TIME),  # A fraction of 0.875 s.
    (b"\x00\xb0" + b"\xff\xff\xff", TIME + 1),  # A fraction beyond a second.
    (b"\x99\xf8" + b"\x30\x8b\x85" + struct.pack("<I", 0) + struct.pack("<IB", 0, 1) * 2, TIME + 1),  # All four.
], ids=["odd second", "fraction", "carry", "four times"])
def test_rar4_extended_times(extract, work, times, expected):
    content = rar4(rar4_entry(b"f", b"data", flags=0x1000, after_name=times), rar4_entry(b"g", b"next"))
    assert extract("t.rar", content=content) == {"f": b"data", "g": b"next"}
    assert (work / "out/f").stat().st_mtime == expected


EARLY = {"before": -302_443_200, "epoch": 0}  # 1960-06-01 12:00 and 1970-01-01 00:00 UTC.
FILE_TIME_AT_1970 = 116_444_736_000_000_000
EARLY_MADE = {
    "d.7z": lambda peer, work: seven_zip(peer, work, dict.fromkeys(EARLY, b"x"), EARLY),
    # The first as a Windows file time, the second as a UNIX time.
    "d.rar": lambda *_: rar5(
        rar5_entry(b"before", b"x", record=b"\x03\x02" + struct.pack("<Q", FILE_TIME_AT_1970 - 302_443_200 * 10**7)),
        rar5_entry(b"epoch", b"x", record=b"\x03\x03" + struct.pack("<I", 0))),
}


@pytest.mark.parametrize("name", EARLY_MADE)
def test_dates_before_and_at_1970_are_kept(brevikc, peer, extract, work, name):
    assert extract(name, content=EARLY_MADE[name](peer, work)) == dict.fromkeys(EARLY, b"x")
    assert {path: (work / "out" / path).stat().st_mtime for path in EARLY} == EARLY
    rows = [line.split() for line in brevikc("-view", name).out.splitlines() if line.endswith(tuple(EARLY))]
    assert {row[-1]: row[-5:-3] for row in rows} == {"before": ["06/01/1960", "12:00"], "epoch": ["01/01/1970", "0:00"]}


@pytest.mark.parametrize("generation", GENERATIONS)
def test_a_rar_item_that_the_target_refuses_is_not_counted(extract, work, generation):
    archive, entry, _ = GENERATIONS[generation]
    (work / "out").mkdir()
    (work / "out/f").write_bytes(b"kept")
    assert extract("r.rar", "-overwrite=never", content=archive(entry(b"f", b"new")), status=9) == {"f": b"kept"}


@pytest.mark.parametrize("generation, flags, names", [
    ("rar4", 0x01, ["v1.rar", "v1.r00", "v1.r01"]),
    ("rar4", 0x11, ["department.part08.rar", "department.part09.rar", "department.part10.rar"]),
    ("rar5", 0x01, ["v.part1.rar", "v.part2.rar", "v.part3.rar"]),
])
def test_rar_volumes(brevikc, extract, work, generation, flags, names):
    archive, entry, compress = GENERATIONS[generation]
    packed = compress(NOISE)
    volumes = [
        archive(entry(b"split", NOISE, packed[:999], flags=2, compress=True), flags=flags, more=True),
        archive(entry(b"split", NOISE, packed[999:], flags=1, compress=True), flags=flags, more=True),
        archive(entry(b"last", b"data"), flags=flags),
    ]
    for name, content in zip(names, volumes):
        (work / name).write_bytes(content)
    assert extract(names[0]) == {"split": NOISE, "last": b"data"}
    brevikc("-test", names[1], status=FAILURE)
    for name in reversed(names[1:]):
        (work / name).unlink()
        brevikc("-test", names[0], status=FAILURE)


def test_solid_rar5(brevikc, extract):
    content = rar5(rar5_entry(b"a", b"first!", compress=True), rar5_entry(b"stored", b"between"),
                   rar5_entry(b"b", b"!!!!then?", rar5_compress(b"then?", repeat=4), compress=True, solid=True),
                   rar5_entry(b"c", b"??last", rar5_compress(b"last", repeat=2), compress=True, solid=True), flags=4)
    assert extract("s.rar", content=content) == {"a": b"first!", "stored": b"between", "b": b"!!!!then?", "c": b"??last"}
    assert b"??last" in brevikc("-console", "s.rar", "c").data


@pytest.mark.parametrize("size", [4, 512, 1100])
def test_rar5_hash_stands_in_for_the_crc(brevikc, work, size):
    shape = {"digest_size": 32, "fanout": 8, "depth": 2, "inner_size": 32}
    blocks = [NOISE[:size][start:start + 64] for start in range(0, size, 64)]
    leaves = (hashlib.blake2s(b"".join(blocks[n::8]), node_offset=n, last_node=n == 7, **shape) for n in range(8))
    digest = hashlib.blake2s(b"".join(leaf.digest() for leaf in leaves), node_depth=1, last_node=True, **shape).digest()
    for data, status in (NOISE[:size], 0), (bytes(size), FAILURE):
        (work / "h.rar").write_bytes(rar5(rar5_entry(b"f", data, record=b"\x02\0" + digest, crc=False)))
        brevikc("-test", "h.rar", status=status)
    # A record that checks nothing, under a header that is sound: of a hash that the format lacks, or cut short.
    for record, crc in (b"\x02\x01" + digest, False), (b"\x02\0" + digest[:-1], False), (b"\x02\x01" + digest, True):
        (work / "h.rar").write_bytes(rar5(rar5_entry(b"d/f", NOISE[:size], record=record, crc=crc)))
        for command in ("-test", "-view"):
            assert "(W5) Warning! File header is damaged: d/f\n" in brevikc(command, "h.rar", status=1).err, command


def test_rar4_names_folders_and_links(extract, work):
    coded = b"ab?c?" + b"\0\x04" + b"\xd2\0\x36c\x2c\x67"  # A run, a letter of page 4, a plain one, a whole unit.
    content = rar4(rar4_entry(b"dir", flags=0xE0, host=2, attributes=0x10),
                   rar4_entry(b"dir\\f", b"1", host=2, attributes=0x20), rar4_entry(coded, b"2", flags=0x200),
                   rar4_entry("\U0001f600".encode(), b"3", flags=0x200),
                   rar4_entry(b"link", b"/etc/passwd", attributes=0o120777))
    assert extract("n.rar", content=content, status=FAILURE) == {"dir/f": b"1", "abжc本": b"2", "\U0001f600": b"3"}
    assert (work / "out/dir").stat().st_mode == 0o40755


@pytest.mark.parametrize("content, message", [
    (rar4(rar4_entry(b"f", b"data", flags=0x04)), "Skipping encrypted file"),
    (rar5(rar5_entry(b"f", b"data", record=b"\x01\0\0")), "Skipping encrypted file"),
    (rar4(flags=0x80), "(E75)"),
    (b"Rar!\x1a\x07\x01\0" + rar5_block(4, 0, 0, 0) + NOISE, "(E75)"),
    (rar4(rar4_entry(b"f", b"data", flags=0x10, compress=True), flags=0x08), "Unknown compression method"),
], ids=["rar4", "rar5", "rar4 headers", "rar5 headers", "solid rar4"])
def test_rar_that_cannot_be_read_says_so_and_replaces_nothing(extract, work, content, message):
    (work / "out").mkdir()
    (work / "out/f").write_bytes(b"kept")
    assert extract("x.rar", "-overwrite=all", "-passphrase=password", content=content, status=FAILURE) == {"f": b"kept"}
    assert message in extract.result.err


@pytest.mark.parametrize("bits", [12, 16])
def test_compress(peer, extract, bits):
    packed = peer("compress", "-c", f"-b{bits}", input=WORDS + NOISE).data
    assert extract("words.txt.Z", content=packed) == {"words.txt": WORDS + NOISE}
    assert extract("words.bin", content=packed)["words.bin.out"] == WORDS + NOISE


def test_binhex(peer, extract, tree):
    # The UNIX tools word the note above the data their own way; BinHex names itself.
    text = peer("binhex", "-d", "runs", cwd=tree / "sub/deep").data
    assert text.startswith(b"(This file must be converted; you knew that already.)\n")
    marked = b"(This file must be converted with BinHex 4.0)\n" + text.split(b"\n", 1)[1]
    for name, content in ("b.hqx", text), ("b.hqx", marked), ("by its content.txt", text):
        assert extract(name, "-overwrite=all", content=content) == {"runs": FILES["t/sub/deep/runs"]}, name

    runs = binhex(b"runs", b"AAAAA\x90\x90\x90B" + b"C" * 0x90, coded=b"A\x90\x05\x90\0\x90\x03B\x90\x01C\x90\x90")
    assert extract("b.hqx", "-overwrite=all", content=runs) == {"runs": b"AAAAA\x90\x90\x90B" + b"C" * 0x90}


def cut_at_a_line_end(text, keep):
    lines = text.splitlines(keepends=True)
    return b"".join(lines[:keep(len(lines))])


@pytest.mark.parametrize("encoder", [["uuencode"], ["uuencode", "-m"], ["ours"]], ids=["uu", "base64", "xx"])
def test_a_text_encoded_file_cut_short_keeps_its_whole_groups_and_is_called_short(brevikc, peer, work, encoder):
    data = os.urandom(3000)
    (work / "data.bin").write_bytes(data)
    if encoder == ["ours"]:
        brevikc("-add", "whole.xxe", "data.bin")
        whole, name = (work / "whole.xxe").read_bytes(), "cut.xxe"
    else:
        whole, name = peer(*encoder, "data.bin", "data.bin").data, "cut.uue"
    (work / "whole.uue").write_bytes(whole)
    lines = whole.splitlines(keepends=True)
    half, marks = len(lines) // 2, 1 if "-m" in encoder else 2
    cuts = [lines[:half], lines[:-marks], lines[:half] + [lines[half][:30] + b"\n"], lines[:half] + [lines[half][:31]]]
    # A line of prose after the cut is no end mark, whether or not it could begin a line of data.
    cuts += [lines[:half] + [prose] for prose in (b"thanks for reading\n", b"Best regards, Anna\n", b"-- \n")]
    for cut in cuts:
        text = b"".join(cut)
        (work / name).write_bytes(text)
        (work / "data.bin").unlink()
        for source, piped in ((name, b""), ("-", text)):
            options = [] if source != "-" else ["-archivetype=" + name.split(".")[1]]
            # An extraction that left the whole groups under the name changed a file, and so never ends with E9.
            for command, status in ((("-test",), 9), (("-extract", "-overwrite=all"), 1)):
                result = brevikc(*command, *options, source, input=piped, status=status)
                assert "(W12) Warning! Unexpected end of compressed data" in result.err, (source, command)
            kept = (work / "data.bin").read_bytes()
            assert data.startswith(kept) and len(kept) >= len(data) * 2 // 5, (source, cut[-1])
    # Known by its content, the text is announced by its encoding, and Base64 has the letters of XXencoding.
    announced = "XXE" if encoder == ["ours"] else "UUE"
    for source, piped in (("whole.uue", b""), ("-", whole)):
        tested = brevikc("-test", "-noarchiveextension", source, input=piped).out
        assert f"Testing files from .{announced}:" in tested and "Testing: data.bin" in tested, source


def test_binhex_cut_at_a_line_end_is_damage(brevikc, work):
    text = binhex(b"name", os.urandom(3000))
    lines = b"\n".join(text[i:i + 64] for i in range(0, len(text), 64)) + b"\n"
    (work / "cut.hqx").write_bytes(cut_at_a_line_end(lines, lambda count: count // 2))
    brevikc("-test", "cut.hqx", status=FAILURE)
