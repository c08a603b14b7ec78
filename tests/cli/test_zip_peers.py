"""ZIP archives written by the archiver and read by the other tools that know the format, and the other way round."""

import hashlib
import http.server
import os
import random
import struct
import subprocess
import threading
import zipfile

import pytest

PASSPHRASE = "long enough"
TIME = 1_500_000_002
FILES = {
    "t/empty": b"",
    "t/noise": random.Random(7).randbytes(200_000),
    "t/sub/text": b"".join(b"line %d\n" % number for number in range(30_000)),
}


def read_all(path, password=None):
    with zipfile.ZipFile(path) as archive:
        return {entry.filename: archive.read(entry, pwd=password) for entry in archive.infolist() if not entry.is_dir()}


def untouched(path):
    """Of each entry: name, date, CRC, method, Unix mode, and a digest of its local extra field and stored data."""
    raw = path.read_bytes()
    found = {}
    for entry in zipfile.ZipFile(path).infolist():
        name_size, extra_size = struct.unpack_from("<HH", raw, entry.header_offset + 26)
        start = entry.header_offset + 30 + name_size
        stored = hashlib.sha1(raw[start : start + extra_size + entry.compress_size]).hexdigest()
        found[entry.filename] = (entry.date_time, entry.CRC, entry.compress_type, entry.external_attr >> 16, stored)
    return found


@pytest.fixture(autouse=True)
def tree(work):
    for name, data in FILES.items():
        (work / name).parent.mkdir(parents=True, exist_ok=True)
        (work / name).write_bytes(data)
        os.utime(work / name, (TIME, TIME))


CIPHERS = {
    "none": [],
    "traditional": [f"-passphrase={PASSPHRASE}"],
    "ae-2": [f"-passphrase={PASSPHRASE}", "-cryptalgorithm=ae2"],
    "aes-128": [f"-passphrase={PASSPHRASE}", "-cryptalgorithm=aes,128"],
    "aes-256": [f"-passphrase={PASSPHRASE}", "-cryptalgorithm=aes,256"],
}


@pytest.mark.parametrize("piped", [False, True], ids=["file", "pipe"])
@pytest.mark.parametrize("cipher", CIPHERS)
def test_what_is_written_is_read_by_every_peer_that_knows_its_cipher(brevikc, peer, work, cipher, piped):
    if piped:
        written = brevikc("-add", "-directories", *CIPHERS[cipher], "-noarchiveextension", "-", "t/*").data
        (work / "a.zip").write_bytes(written)
        assert written.startswith(b"PK00")
    else:
        brevikc("-add", "-directories", *CIPHERS[cipher], "a.zip", "t/*")
    brevikc("-extract", "-directories", *CIPHERS[cipher], "a.zip", "ours/")
    peer("7z", "t", f"-p{PASSPHRASE}", "a.zip")
    (work / "by7z").mkdir()
    peer("7z", "x", f"-p{PASSPHRASE}", "-oby7z", "a.zip")
    if cipher in ("none", "traditional"):
        peer("unzip", "-tq", "-P", PASSPHRASE, "a.zip")
        assert read_all(work / "a.zip", PASSPHRASE.encode()) == FILES
    if not cipher.startswith("aes"):
        (work / "bybsdtar").mkdir()
        peer("sh", "-c", f"bsdtar -x -C bybsdtar --passphrase '{PASSPHRASE}' -f - < a.zip")
        assert all((work / "bybsdtar" / name).read_bytes() == data for name, data in FILES.items())
    for name, data in FILES.items():
        assert (work / "by7z" / name).read_bytes() == (work / "ours" / name).read_bytes() == data


def test_more_entries_than_the_classic_directory_counts_and_an_entry_above_4_gib(brevikc, peer, work):
    (work / "many").mkdir()
    for number in range(65_536):
        (work / "many" / str(number)).write_bytes(b"%d" % number)
    with open(work / "huge", "wb") as huge:
        huge.truncate(0x1_0000_0000 + 123_456)  # Sparse: zeros without the disk space.
    brevikc("-add", "-directories", "a.zip", "many/*", "huge")

    with zipfile.ZipFile(work / "a.zip") as archive:
        entries = archive.infolist()
        assert len(entries) == 65_537 and entries[-1].file_size == 0x1_0000_0000 + 123_456
        assert archive.read("many/65535") == b"65535"
        with archive.open(entries[-1]) as data:
            while data.read(1 << 24):  # The CRC is checked at the end.
                pass
    peer("unzip", "-tq", "a.zip")
    assert "Files: 65537" in peer("7z", "t", "a.zip").out
    assert peer("sh", "-c", "bsdtar -xOf a.zip huge | wc -c").out.strip() == str(0x1_0000_0000 + 123_456)
    brevikc("-test", "a.zip")


def test_a_split_set_is_read_by_others(brevikc, peer, work):
    (work / "large").write_bytes(random.Random(3).randbytes(300_000))
    brevikc("-add", "-span=65536", "s.zip", "large", "t/sub/text")
    assert len(list(work.glob("s.z[0-9][0-9]"))) >= 4
    peer("7z", "t", "s.zip")
    peer("7z", "x", "-oout", "s.zip")
    assert (work / "out/large").read_bytes() == (work / "large").read_bytes()
    assert (work / "out/text").read_bytes() == FILES["t/sub/text"]


@pytest.mark.parametrize(
    "make",
    ["zip -qry a.zip t link", "zip -qr -P '{}' a.zip t", "7z a -tzip -p'{}' -mem=AES256 a.zip t", "bsdtar -acf a.zip t"],
)
def test_an_update_keeps_the_entries_of_another_tool(brevikc, peer, work, make):
    (work / "link").symlink_to("t/noise")
    peer("sh", "-c", make.format(PASSPHRASE))
    before = untouched(work / "a.zip")
    (work / "new").write_bytes(b"new")
    brevikc("-add", f"-passphrase={PASSPHRASE}", "a.zip", "new")

    after = untouched(work / "a.zip")
    assert after.pop("new") and after == before
    peer("7z", "t", f"-p{PASSPHRASE}", "a.zip")
    (work / "out").mkdir()
    peer("7z", "x", "-snl", f"-p{PASSPHRASE}", "-oout", "a.zip")
    brevikc("-extract", "-directories", "-filetype=all", f"-passphrase={PASSPHRASE}", "a.zip", "ours/")
    for name in FILES:
        for tree in ("out", "ours"):
            assert (work / tree / name).read_bytes() == FILES[name]
            assert (work / tree / name).stat().st_mtime == TIME
    if "link" in make:
        peer("unzip", "-q", "-P", PASSPHRASE, "-d", "byunzip", "a.zip")
        assert os.readlink(work / "byunzip/link") == os.readlink(work / "ours/link") == "t/noise"
