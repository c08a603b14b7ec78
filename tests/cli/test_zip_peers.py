"""ZIP archives written by the archiver and read by the other tools that know the format, and the other way round."""

import bz2
import contextlib
import hashlib
import http.server
import io
import os
import random
import re
import shlex
import shutil
import socket
import struct
import subprocess
import threading
import time
import warnings
import zipfile
import zlib
from pathlib import Path

import pytest
from conftest import FAILURE, changed_while_printing, in_small_file_system, says
from handmade import Pipe

PASSPHRASE = "long enough"
# Four GiB pass through each of the slow steps, which takes minutes under the sanitizers on a busy machine.
SLOW = 900
TIME = 1_500_000_002
FILES = {
    "t/empty": b"",
    "t/noise": random.Random(7).randbytes(200_000),
    "t/sub/text": b"".join(b"line %d\n" % number for number in range(30_000)),
}


def der(tag, content):
    size = len(content).to_bytes(max(1, (len(content).bit_length() + 7) // 8), "big")
    return bytes([tag]) + (size if len(content) < 0x80 else bytes([0x80 | len(size)]) + size) + content


def read_all(path, password=None):
    with zipfile.ZipFile(path) as archive:
        return {entry.filename: archive.read(entry, pwd=password) for entry in archive.infolist() if not entry.is_dir()}


def local_parts(path):
    """Each entry, with its local extra field and its stored data."""
    raw = path.read_bytes()
    for entry in zipfile.ZipFile(path).infolist():
        name_size, extra_size = struct.unpack_from("<HH", raw, entry.header_offset + 26)
        start = entry.header_offset + 30 + name_size
        yield entry, raw[start : start + extra_size], raw[start + extra_size : start + extra_size + entry.compress_size]


def untouched(path):
    """Of each entry: name, date, CRC, method, Unix mode, and a digest of its local extra field and stored data."""
    return {
        entry.filename: (entry.date_time, entry.CRC, entry.compress_type, entry.external_attr >> 16,
                         hashlib.sha1(extra + data).hexdigest())
        for entry, extra, data in local_parts(path)
    }


def stored_entries(path):
    """Each entry's name, CRC, method and stored bytes."""
    return {entry.filename: (entry.CRC, entry.compress_type, data) for entry, _, data in local_parts(path)}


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
    "aes-192": [f"-passphrase={PASSPHRASE}", "-cryptalgorithm=aes,192"],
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


@pytest.mark.parametrize("piped", [False, True], ids=["file", "pipe"])
def test_more_entries_than_the_classic_directory_counts_and_an_entry_above_4_gib(brevikc, peer, work, piped):
    (work / "many").mkdir()
    for number in range(65_536):
        (work / "many" / str(number)).write_bytes(b"%d" % number)
    with open(work / "huge", "wb") as huge:
        huge.truncate(0x1_0000_0000 + 123_456)  # Sparse: zeros without the disk space.
    if piped:
        written = brevikc("-add", "-directories", "-noarchiveextension", "-", "many/*", "huge", timeout=SLOW).data
        (work / "a.zip").write_bytes(written)
    else:
        brevikc("-add", "-directories", "a.zip", "many/*", "huge", timeout=SLOW)

    with zipfile.ZipFile(work / "a.zip") as archive:
        entries = archive.infolist()
        assert len(entries) == 65_537 and entries[-1].file_size == 0x1_0000_0000 + 123_456
        assert archive.read("many/65535") == b"65535"
        with archive.open(entries[-1]) as data:
            while data.read(1 << 24):  # The CRC is checked at the end.
                pass
    peer("unzip", "-tq", "a.zip", timeout=SLOW)
    assert "Files: 65537" in peer("7z", "t", "a.zip", timeout=SLOW).out
    assert peer("sh", "-c", "bsdtar -xOf a.zip huge | wc -c", timeout=SLOW).out.strip() == str(0x1_0000_0000 + 123_456)
    brevikc("-test", "a.zip", timeout=SLOW)


HUGE = 0x1_0000_0000 + 12_345
# Its ZIP writer gives an entry's sizes 64 bits in the descriptor, but puts no ZIP64 record in the local header.
JAVA_ZEROS = """
import java.io.*;
import java.util.zip.*;

public class Zeros {
    public static void main(String[] args) throws IOException {
        try (ZipOutputStream zip = new ZipOutputStream(new BufferedOutputStream(System.out, 1 << 16))) {
            zip.setLevel(Deflater.BEST_SPEED);
            zip.putNextEntry(new ZipEntry("before"));
            zip.write("before\\n".getBytes());
            zip.putNextEntry(new ZipEntry("huge"));
            byte[] zeros = new byte[1 << 20];
            for (long left = Long.parseLong(args[0]); left > 0; left -= zeros.length)
                zip.write(zeros, 0, (int) Math.min(left, zeros.length));
            zip.putNextEntry(new ZipEntry("after"));
            zip.write("after\\n".getBytes());
        }
    }
}
"""


def zeros_by_python():
    """With a ZIP64 record in the local header, as the writer puts one where it is told the data may be large."""
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as made:
        made.writestr("before", b"before\n")
        with made.open("huge", "w", force_zip64=True) as data:
            zeros = bytes(1 << 20)
            for _ in range(HUGE // len(zeros)):
                data.write(zeros)
            data.write(bytes(HUGE % len(zeros)))
        made.writestr("after", b"after\n")
    return bytes(pipe.written)


@pytest.mark.parametrize("writer", ["Java", "Python to a pipe"])
def test_an_entry_above_4_gib_whose_descriptor_alone_is_wide_is_read_from_a_file_and_a_pipe(brevikc, peer, work,
                                                                                           writer):
    if writer == "Java":
        (work / "Zeros.java").write_text(JAVA_ZEROS)
        raw = peer("java", "Zeros.java", str(HUGE), timeout=SLOW).data
    else:
        raw = zeros_by_python()
    (work / "z.zip").write_bytes(raw)
    with zipfile.ZipFile(work / "z.zip") as made:
        assert made.getinfo("huge").file_size == HUGE and made.getinfo("huge").flag_bits & 0x8

    for archive, given in ((["z.zip"], {}), (["-noarchiveextension", "-"], {"input": raw})):
        tested = brevikc("-test", *archive, timeout=SLOW, **given)
        assert sorted(line.split()[1] for line in tested.out.splitlines() if line.split()[-1:] == ["OK"]) == [
            "after", "before", "huge"], tested.out
        brevikc("-extract", *archive, "out/", "before", "after", **given)
        assert {path.name: path.read_bytes() for path in (work / "out").iterdir()} == {"before": b"before\n",
                                                                                        "after": b"after\n"}
        # The 4 GiB go through a pipe, not onto the disk.
        command = " ".join(f"'{word}'" for word in brevikc.argv("-console", "-silent", *archive, "huge"))
        counted = peer("sh", "-c", f"{command} | wc -c", timeout=SLOW, **given)
        assert counted.out.strip() == str(HUGE)
        shutil.rmtree(work / "out")

    run = brevikc("-fix=fixed.zip", "z.zip", timeout=SLOW)
    assert "Warning" not in run.err, run.err
    peer("unzip", "-tq", "fixed.zip", timeout=SLOW)
    brevikc("-test", "fixed.zip", timeout=SLOW)
    # A copy keeps the entry as it was written.
    (work / "new").write_bytes(b"new")
    brevikc("-add", "z.zip", "new", timeout=SLOW)
    brevikc("-test", "z.zip", timeout=SLOW)
    with zipfile.ZipFile(work / "z.zip") as updated:
        assert sorted(updated.namelist()) == ["after", "before", "huge", "new"]


def test_a_split_set_is_read_by_others(brevikc, peer, work):
    (work / "large").write_bytes(random.Random(3).randbytes(300_000))
    brevikc("-add", "-span=65536", "s.zip", "large", "t/sub/text")
    assert len(list(work.glob("s.z[0-9][0-9]"))) >= 4
    peer("7z", "t", "s.zip")
    peer("7z", "x", "-oout", "s.zip")
    assert (work / "out/large").read_bytes() == (work / "large").read_bytes()
    assert (work / "out/text").read_bytes() == FILES["t/sub/text"]


def split_by_zip(peer, work):
    """The parts of a set of zip's, of which the last, s.zip, holds few of its entries."""
    chance = random.Random(5)
    (work / "s").mkdir()
    for index in range(40):
        (work / f"s/f{index:02}").write_bytes(chance.randbytes(3000).hex().encode())
    peer("zip", "-qr", "-s", "64k", "s.zip", "s")
    parts = [*sorted(work.glob("s.z[0-9][0-9]")), work / "s.zip"]
    assert len(parts) >= 3
    return parts


def last_part_alone(peer, work):
    for part in split_by_zip(peer, work)[:-1]:
        part.unlink()
    return "s.zip"


def first_header_overwritten(peer, work):
    with zipfile.ZipFile(work / "o.zip", "w") as made:
        for name in ("one", "two", "three"):
            (work / name).write_bytes(name.encode() * 100)
            made.write(work / name, name)
    raw = bytearray((work / "o.zip").read_bytes())
    raw[:30] = bytes(30)
    (work / "o.zip").write_bytes(raw)
    return "o.zip"


@pytest.mark.parametrize("make", [last_part_alone, first_header_overwritten], ids=["last part of a split set",
                                                                                   "first header overwritten"])
def test_each_entry_that_the_directory_lists_and_a_pipe_did_not_give_is_named(brevikc, peer, work, make):
    name = make(peer, work)
    with zipfile.ZipFile(work / name) as listed:
        entries = {entry.filename for entry in listed.infolist()}
    raw = (work / name).read_bytes()
    for command in (["-test", "-"], ["-extract", "-directories", "-", "pipe/"]):
        run = brevikc(*command, input=raw, status=1)
        text = " ".join(run.err.split())
        missing = set(re.findall(r"\(W5\) Warning! File header is damaged: (\S+)", text))
        elsewhere = r"\(W58\) Warning! Problem reading \.ZIP file: - \((\S+) lies on part \d+\)"
        missing |= set(re.findall(elsewhere, text))
        given = {line.split()[1].removeprefix("pipe/") for line in run.out.splitlines() if line.endswith(" OK")}
        assert missing and not missing & given and missing | given == entries, run.err
        parts = "(W58) Warning! Problem reading .ZIP file: - (it is the last of "
        assert (parts in text) == (make is last_part_alone), run.err
    for entry in given - {entry for entry in entries if entry.endswith("/")}:
        assert (work / "pipe" / entry).read_bytes() == (work / entry).read_bytes()
    # From a file the directory is read first, and nothing is called whole either.
    brevikc("-extract", "-directories", name, "file/", status=FAILURE)


def test_a_whole_split_set_or_bytes_before_the_archive_leave_no_entry_missing_from_a_pipe(brevikc, peer, work):
    whole = b"".join(part.read_bytes() for part in split_by_zip(peer, work))
    with zipfile.ZipFile(work / "p.zip", "w") as made:
        made.writestr("a", b"a")
    run = brevikc("-test", "-", input=whole)
    assert run.err == "" and run.out.count(" OK") == 41, run.err
    # The bytes in front are named as from the file, as its offsets do not count them.
    run = brevikc("-test", "-", input=b"#!/bin/sh\nexit 0\n" + (work / "p.zip").read_bytes(), status=1)
    assert run.out.count(" OK") == 1
    assert says(run.err, "(W58) Warning! Problem reading .ZIP file: - (17 bytes before the archive, which its offsets "
                         "do not count)"), run.err


def inner_then_outer(described=False):
    """An archive whose first entry is a stored archive of its own, then two entries of the outer one; `described`
    puts the sizes of each in a descriptor behind its data."""
    inner = io.BytesIO()
    with zipfile.ZipFile(inner, "w") as made:
        made.writestr("i1.txt", b"inner one\n")
        made.writestr("i2.txt", b"inner two\n")
    outer = Pipe() if described else io.BytesIO()
    with zipfile.ZipFile(outer, "w") as made:
        made.writestr("inner.zip", inner.getvalue())
        made.writestr("o1.txt", b"outer one\n" * 10, zipfile.ZIP_DEFLATED)
        made.writestr("o2.txt", b"outer two\n")
    return bytearray(outer.written if described else outer.getvalue())


def damaged_at(offset, size):
    def damage(raw):
        raw[offset:offset + size] = bytes(raw[offset + index] ^ 0xFF for index in range(size))
        return raw
    return damage


LATER_RECORDS = "(W58) Warning! Problem reading .ZIP file: - (records follow the end record of the entries given"
# A pipe that passed over the damaged header would meet the stored archive's headers first. Read as the header it was,
# it gives the outer entries, as the file does; where nothing is left of it, the records behind the stored archive's
# end record tell that the entries given may not be the archive's.
INSIDE_AN_ENTRY = {
    "first signature byte damaged": (damaged_at(0, 1), {"o1.txt", "o2.txt"},
                                     "(W5) Warning! File header is damaged: inner.zip"),
    "first signature byte damaged, sizes in descriptors": (damaged_at(3, 1), {"o1.txt", "o2.txt"},
                                                           "(W5) Warning! File header is damaged: inner.zip"),
    "first header overwritten": (damaged_at(0, 30), {"i1.txt", "i2.txt"}, LATER_RECORDS),
    "another archive appended": (lambda raw: raw + raw, {"inner.zip", "o1.txt", "o2.txt"}, LATER_RECORDS),
}


@pytest.mark.parametrize("damage", INSIDE_AN_ENTRY)
def test_entries_inside_an_entry_are_never_given_from_a_pipe_as_the_archive_s(brevikc, work, damage):
    make, given, warning = INSIDE_AN_ENTRY[damage]
    raw = bytes(make(inner_then_outer(described="descriptors" in damage)))
    (work / "a.zip").write_bytes(raw)
    for command in (["-test", "-"], ["-extract", "-", "pipe/"]):
        run = brevikc(*command, input=raw, status=1)
        assert warning in " ".join(run.err.split()), run.err
    assert {path.name for path in (work / "pipe").iterdir()} == given
    if warning.startswith("(W5)"):
        run = brevikc("-extract", "a.zip", "file/", status=1)
        assert "(W5) Warning! File header is damaged: file/inner.zip" in " ".join(run.err.split())
        assert {path.name for path in (work / "file").iterdir()} == given


def with_signing_block(raw):
    """The archive with a block of the writer's own between its last entry and its directory, the offsets of the end
    record moved past it, as a signed Android package has one."""
    end = raw.rfind(b"PK\5\6")
    directory = struct.unpack_from("<I", raw, end + 16)[0]
    pairs = struct.pack("<QI", 4 + 300, 0x7109871A) + random.Random(3).randbytes(300)
    size = len(pairs) + 8 + 16
    block = struct.pack("<Q", size) + pairs + struct.pack("<Q", size) + b"APK Sig Block 42"
    signed = bytearray(raw[:directory] + block + raw[directory:])
    struct.pack_into("<I", signed, end + len(block) + 16, directory + len(block))
    return bytes(signed)


@pytest.mark.parametrize("last_damaged", [False, True], ids=["whole", "last header damaged"])
def test_a_block_between_the_last_entry_and_the_directory_ends_the_entries_from_a_pipe(brevikc, peer, work,
                                                                                      last_damaged):
    files = {"AndroidManifest.xml": b"<manifest/>\n" * 40, "classes.dex": random.Random(5).randbytes(3000)}
    with zipfile.ZipFile(work / "plain.zip", "w", zipfile.ZIP_DEFLATED) as made:
        for name, data in files.items():
            made.writestr(name, data)
    signed = bytearray(with_signing_block((work / "plain.zip").read_bytes()))
    if last_damaged:
        signed[zipfile.ZipFile(io.BytesIO(signed)).getinfo("classes.dex").header_offset] ^= 0xFF
    (work / "a.apk").write_bytes(signed)
    if not last_damaged:
        peer("unzip", "-tq", "a.apk")
        peer("bsdtar", "-tf", "-", input=bytes(signed))
        assert read_all(work / "a.apk") == files
    given = {name: data for name, data in files.items() if not (last_damaged and name == "classes.dex")}
    for source, piped, folder in (("a.apk", b"", "file"), ("-", bytes(signed), "pipe")):
        for command in (["-test", source], ["-extract", "-noarchiveextension", source, f"{folder}/"]):
            run = brevikc(*command, input=piped, status=1 if last_damaged else 0)
            warned = " ".join(run.err.split())
            assert ("(W5) Warning! File header is damaged" in warned and "classes.dex" in warned) == last_damaged
            assert "(E150)" not in warned, run.err
        assert {path.name: path.read_bytes() for path in (work / folder).iterdir()} == given


def central_records(path):
    """Each entry's DOS date and central extra field."""
    return {entry.filename: (entry.date_time, entry.extra) for entry in zipfile.ZipFile(path).infolist()}


@pytest.mark.parametrize(
    "make",
    ["zip -qry a.zip t link", "zip -qr -P '{}' a.zip t", "7z a -tzip -p'{}' -mem=AES256 a.zip t", "bsdtar -acf a.zip t"],
)
def test_an_update_keeps_the_entries_of_another_tool(brevikc, peer, work, make):
    (work / "link").symlink_to("t/noise")
    for path in (work / "t").rglob("*"):
        os.utime(path, (TIME + 0.6, TIME + 0.6))  # 7z rounds the DOS time up, and keeps the fraction elsewhere.
    peer("sh", "-c", make.format(PASSPHRASE))
    before, central_before = untouched(work / "a.zip"), central_records(work / "a.zip")
    peer("cp", "a.zip", "b.zip")
    (work / "new").write_bytes(b"new")
    os.utime(work / "new", (TIME, TIME))
    brevikc("-add", f"-passphrase={PASSPHRASE}", "a.zip", "new")
    os.utime(work / "new", (TIME, TIME))  # Reading it moved its access time, which the second archive records too.
    brevikc("-add", "-mt", f"-passphrase={PASSPHRASE}", "b.zip", "new")

    after = untouched(work / "a.zip")
    assert after.pop("new") and after == before
    central_after = central_records(work / "a.zip")
    assert central_records(work / "b.zip") == central_after
    if make.startswith("7z"):  # Of other tools, only the Info-ZIP records are turned into a Unix record.
        del central_after["new"]
        assert central_after == central_before
    peer("7z", "t", f"-p{PASSPHRASE}", "a.zip")
    (work / "out").mkdir()
    peer("7z", "x", "-snl", f"-p{PASSPHRASE}", "-oout", "a.zip")
    brevikc("-extract", "-directories", "-filetype=all", f"-passphrase={PASSPHRASE}", "b.zip", "ours/")
    for name in FILES:
        for tree in ("out", "ours"):
            assert (work / tree / name).read_bytes() == FILES[name]
            assert int((work / tree / name).stat().st_mtime) == TIME
    if "link" in make:
        peer("unzip", "-q", "-P", PASSPHRASE, "-d", "byunzip", "a.zip")
        assert os.readlink(work / "byunzip/link") == os.readlink(work / "ours/link") == "t/noise"


def test_an_update_keeps_names_and_comments_that_are_no_valid_text(brevikc, work):
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        entry = zipfile.ZipInfo("cafX")
        entry.comment = b"caf\xe9 \xff"
        archive.writestr(entry, b"data")
        archive.comment = b"archive caf\xe9"
    # Without flag 0x800 the name is read in the locale's encoding, UTF-8, in which it is no valid text.
    (work / "a.zip").write_bytes((work / "a.zip").read_bytes().replace(b"cafX", b"caf\xe9"))
    (work / "new").write_bytes(b"new")
    brevikc("-add", "a.zip", "new")
    brevikc("-delete", "a.zip", "new")
    with zipfile.ZipFile(work / "a.zip") as archive:
        assert archive.comment == b"archive caf\xe9"
        assert [(entry.filename.encode("cp437"), entry.comment) for entry in archive.infolist()] == [
            (b"caf\xe9", b"caf\xe9 \xff")
        ]
        assert archive.read(archive.infolist()[0]) == b"data"


def test_several_threads_store_what_one_does_and_report_a_file_that_fails(brevikc, peer, work):
    (work / "m").mkdir()
    for number in range(300):
        size = random.Random(number).choice((0, 10, 5_000, 70_000, 400_000))
        (work / "m" / f"{number:03}").write_bytes(random.Random(number).randbytes(size // 2) + bytes(size // 2))
    brevikc("-add", "one.zip", "m/*")
    brevikc("-add", "-mt", "many.zip", "m/*")
    assert stored_entries(work / "many.zip") == stored_entries(work / "one.zip")

    (work / "m/150").chmod(0)
    result = brevikc("-add", "-mt", "failed.zip", "m/*", status=None)
    assert result.status != 0 and "150" in result.text
    stored = stored_entries(work / "one.zip")
    del stored["150"]
    assert stored_entries(work / "failed.zip") == stored
    peer("unzip", "-tq", "failed.zip")


class TestKeys:
    """Recipients, signatures and time-stamps, with certificates of a private authority."""

    @pytest.fixture(scope="class")
    def keys(self, tmp_path_factory):
        folder = tmp_path_factory.mktemp("keys")
        script = """
            new() { name=$1; shift; openssl req -x509 -newkey rsa:2048 -nodes -keyout $name.key -out $name.pem -subj /CN=$name "$@"; }
            new Root -days 3650
            for name in bob Ann; do new $name -CA Root.pem -CAkey Root.key -addext basicConstraints=CA:false; done
            new tsa -CA Root.pem -CAkey Root.key -addext extendedKeyUsage=critical,timeStamping
            new Enc -CA Root.pem -CAkey Root.key -addext keyUsage=keyEncipherment,dataEncipherment
            new Web -CA Root.pem -CAkey Root.key -addext extendedKeyUsage=serverAuth,clientAuth
            new Mail -CA Root.pem -CAkey Root.key -addext keyUsage=digitalSignature -addext extendedKeyUsage=emailProtection
            for name in bob Ann Enc Web Mail; do
                openssl pkcs12 -export -in $name.pem -inkey $name.key -certfile Root.pem -passout pass:transit -out $name.p12
            done

            # An authority of 2018, whose signer expired at the end of 2020 and another will be one only in 2089;
            # one of its time-stamp authorities has been one since 2019, the other only since yesterday.
            printf '[ca]\ndefault_ca=c\n[c]\ndatabase=index\nnew_certs_dir=.\nserial=ca.serial\n' > ca.cnf
            printf 'default_md=sha256\npolicy=any\nunique_subject=no\n[any]\ncommonName=supplied\n' >> ca.cnf
            printf '[root]\nbasicConstraints=critical,CA:true\nkeyUsage=keyCertSign,cRLSign\n' >> ca.cnf
            printf '[person]\nbasicConstraints=CA:false\n[stamper]\nextendedKeyUsage=critical,timeStamping\n' >> ca.cnf
            touch index; echo 01 > ca.serial
            old() { name=$1 from=$2 until=$3; shift 3
                    openssl req -new -newkey rsa:2048 -nodes -keyout $name.key -subj /CN=$name -out $name.csr
                    openssl ca -batch -notext -config ca.cnf -startdate $from -enddate $until -in $name.csr -out $name.pem "$@"; }
            old Old 20180101000000Z 20400101000000Z -selfsign -keyfile Old.key -extensions root
            old Gone 20190101000000Z 20201231000000Z -cert Old.pem -keyfile Old.key -extensions person
            old OldTsa 20190101000000Z 20391231000000Z -cert Old.pem -keyfile Old.key -extensions stamper
            old NewTsa $YESTERDAY 20391231000000Z -cert Old.pem -keyfile Old.key -extensions stamper
            old Early 20890101000000Z 20891231000000Z -cert Old.pem -keyfile Old.key -extensions person
            for name in Gone Early; do
                openssl pkcs12 -export -in $name.pem -inkey $name.key -certfile Old.pem -passout pass:transit \
                    -out $name.p12
            done
            echo 01 > serial
            printf '[tsa]\\ndefault_tsa = only\\n[only]\\nserial = serial\\nsigner_digest = sha256\\n' > tsa.cnf
            printf 'default_policy = 1.2.3.4\\ndigests = sha1, sha256, sha512\\n' >> tsa.cnf
        """
        yesterday = time.strftime("%Y%m%d%H%M%SZ", time.gmtime(time.time() - 86400))
        subprocess.run(["sh", "-ec", script], cwd=folder, check=True, capture_output=True,
                       env={**os.environ, "YESTERDAY": yesterday})
        return folder

    @pytest.fixture(autouse=True)
    def store(self, vxcerttool, keys):
        vxcerttool("-add", "-all", "-passin", "transit", "-passout", "at-rest", keys / "Ann.p12")

    @staticmethod
    @contextlib.contextmanager
    def serve(answer):
        """Answers time-stamp queries on the loopback interface with `answer(query)`, and gives the address."""

        class Answer(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                reply = answer(self.rfile.read(int(self.headers["Content-Length"])))
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *_):
                pass

        server = http.server.HTTPServer(("127.0.0.1", 0), Answer)
        thread = threading.Thread(target=server.serve_forever)
        thread.start()
        try:
            yield f"http://127.0.0.1:{server.server_port}/"
        finally:
            server.shutdown()
            thread.join()

    @pytest.fixture
    def authority(self, keys):
        """The address of a time-stamp authority, and the tokens that it gave."""
        tokens = []

        def answer(query):
            (keys / "query.der").write_bytes(query)
            # The authority checks its own token against the query, as any client of it may.
            script = """
                openssl ts -reply -config tsa.cnf -queryfile query.der -signer tsa.pem -inkey tsa.key -out reply.der
                openssl ts -reply -in reply.der -token_out -out token.der
                openssl ts -verify -token_in -in token.der -queryfile query.der -CAfile Root.pem -untrusted tsa.pem
            """
            subprocess.run(["sh", "-ec", script], cwd=keys, check=True, capture_output=True)
            tokens.append((keys / "token.der").read_bytes())
            return (keys / "reply.der").read_bytes()

        with self.serve(answer) as address:
            yield address, tokens

    @pytest.fixture
    def backdating(self, keys, request):
        """The address of an authority that dates its tokens June 1st, 2020, under the certificate of the parameter."""
        environment = {**os.environ, "TSA": request.param}

        def answer(query):
            (keys / "query.der").write_bytes(query)
            script = """
                openssl ts -reply -config tsa.cnf -queryfile query.der -signer $TSA.pem -inkey $TSA.key -out reply.der
                openssl ts -reply -in reply.der -token_out -out token.der
                openssl cms -verify -noverify -binary -inform DER -in token.der -out info.der
            """
            subprocess.run(["sh", "-ec", script], cwd=keys, check=True, capture_output=True, env=environment)
            info = (keys / "info.der").read_bytes()
            when = info.index(b"\x18\x0f")
            (keys / "info.der").write_bytes(info[:when + 2] + b"20200601120000Z" + info[when + 17:])
            script = """
                openssl cms -sign -binary -nodetach -nosmimecap -econtent_type id-smime-ct-TSTInfo -md sha256 \
                    -signer $TSA.pem -inkey $TSA.key -inform DER -in info.der -outform DER -out token.der
            """
            subprocess.run(["sh", "-ec", script], cwd=keys, check=True, capture_output=True, env=environment)
            granted = bytes.fromhex("3003020100")
            return der(0x30, granted + (keys / "token.der").read_bytes())

        with self.serve(answer) as address:
            yield address

    def test_only_a_recipients_key_opens_an_archive(self, brevikc, vxcerttool, work, keys, tmp_path):
        brevikc("-add", "-directories", "-recipient=Ann", "r.zip", "t/*")
        brevikc("-extract", "-directories", "-keypassphrase=at-rest", "r.zip", "out/")
        assert all((work / "out" / name).read_bytes() == data for name, data in FILES.items())

        other = {"HOME": str(tmp_path / "other")}
        (tmp_path / "other").mkdir()
        vxcerttool("-add", "-all", "-passin", "transit", "-passout", "at-rest", keys / "bob.p12", env=other)
        # The empty file is stored in the clear.
        tested = brevikc("-test", "-keypassphrase=at-rest", "-silent=input", "r.zip", env=other, status=1)
        assert tested.err.count("Recipient not found") == 2
        brevikc("-extract", "-keypassphrase=at-rest", "-silent=input", "r.zip", "not/", env=other, status=1)
        assert sorted(path.name for path in (work / "not").rglob("*") if path.is_file()) == ["empty"]

    @pytest.mark.parametrize("signer, trusted", [("Ann", True), ("Mail", True), ("Enc", False), ("Web", False)])
    def test_a_signer_whose_certificate_may_not_sign_is_not_trusted(self, brevikc, vxcerttool, work, keys, signer,
                                                                    trusted):
        if signer != "Ann":
            vxcerttool("-add", "-all", "-passin", "transit", "-passout", "at-rest", keys / f"{signer}.p12")
        brevikc("-add", "-sign=files,cd", f"-certificate={signer}", "-keypassphrase=at-rest", "s.zip", "t/*")
        for command in ("-test", "s.zip"), ("-extract", "-strict=all", "s.zip", "out/"):
            result = brevikc(command[0], "-authenticate", *command[1:], status=0 if trusted else 1)
            # Once for each of the two files, and once for the directory.
            assert result.err.count("(W40) Warning! Certificate not trusted!") == (0 if trusted else 3), result.err
        # A file is checked before it is printed, and told of once all the same.
        result = brevikc("-console", "-authenticate", "s.zip", status=0 if trusted else 1)
        assert result.err.count("(W40)") == (0 if trusted else 2) and FILES["t/noise"] in result.data, result.err

    def test_a_signer_is_the_certificate_listed_by_its_name_and_trusted_before_another_of_its_subject(
            self, brevikc, vxcerttool, keys, work):
        # Eve's own certificate, of a later date than Ann's, says that its subject is Ann; no trusted root signed it.
        script = """
            start=$(openssl x509 -in Ann.pem -noout -startdate | cut -d= -f2)
            later=$(date -u -d "$start 1 second" +%Y%m%d%H%M%SZ)
            openssl req -new -newkey rsa:2048 -nodes -keyout eve.key -subj /CN=Ann -out eve.csr
            openssl x509 -req -in eve.csr -key eve.key -out eve.pem -not_before "$later" -days 30 2>/dev/null ||
                openssl x509 -req -in eve.csr -signkey eve.key -out eve.pem -days 30
            openssl pkcs12 -export -in eve.pem -inkey eve.key -passout pass:transit -out "$0/eve.p12"
        """
        subprocess.run(["sh", "-ec", script, work], cwd=keys, check=True, capture_output=True)
        vxcerttool("-add", "-all", "-f", "Eve", "-passin", "transit", "-passout", "at-rest", work / "eve.p12")
        for name in ("Ann", "ann"):
            brevikc("-add", "-sign=all", f"-certificate={name}", "-keypassphrase=at-rest", "s.zip", "t/*")
            result = brevikc("-test", "-authenticate", "s.zip")
            assert "(W40)" not in result.err and "signed by: Ann" in result.out, result.err
        brevikc("-add", "-sign=all", "-certificate=Eve", "-keypassphrase=at-rest", "e.zip", "t/*")
        result = brevikc("-test", "-authenticate", "e.zip", status=1)
        assert "(W40) Warning! Certificate not trusted!" in result.err

    @pytest.mark.parametrize("backdating, rescued", [("OldTsa", True), ("NewTsa", False)], indirect=["backdating"])
    def test_a_time_stamp_counts_only_if_its_authority_was_one_at_its_time(self, brevikc, vxcerttool, keys, backdating,
                                                                           rescued):
        vxcerttool("-add", "-all", "-passin", "transit", "-passout", "at-rest", keys / "Gone.p12")
        signing = ("-certificate=Gone", "-keypassphrase=at-rest", "s.zip", "t/*")
        brevikc("-add", "-directories", "-sign=all", f"-ts={backdating}", *signing, status=None)
        result = brevikc("-test", "-authenticate", "s.zip", status=0 if rescued else 1)
        assert "June 01, 2020 at 12:00:00 by" in result.out
        assert ("(W41) Warning! Certificate expired!" in result.err) != rescued, result.err
        # The new authority was not one yet at the time it gave.
        assert ("(W41) Warning! Certificate is not yet valid!" in result.err) != rescued, result.err

    @pytest.mark.parametrize("signer, said", [("Early", "Certificate is not yet valid!"),
                                              ("Gone", "Certificate expired!")])
    def test_a_signer_out_of_its_time_is_told_by_which_end(self, brevikc, vxcerttool, peer, work, keys, authority,
                                                           signer, said):
        vxcerttool("-add", "-all", "-passin", "transit", "-passout", "at-rest", keys / f"{signer}.p12")
        # What is made now is neither signed with such a certificate nor encrypted for it.
        signing = ("-sign=files,cd", f"-certificate={signer}", "-keypassphrase=at-rest")
        refused = f"(W41) Warning! {said} {signer}. The archive is not signed."
        result = brevikc("-add", *signing, "s.zip", "t/*", status=1)
        assert refused in " ".join(result.err.split())
        assert "signed by" not in brevikc("-test", "s.zip").out
        result = brevikc("-add", "-directories", f"-recipient={signer}", "r.zip", "t/*", status=1)
        assert f"(W41) Warning! {said} {signer}\n" in result.err and "(W47)" in result.err
        assert peer("unzip", "-p", "r.zip", "t/sub/text").data == FILES["t/sub/text"]
        # Nor is an archive signed again with it; that it was refused is the reason given, and the archive stays.
        unsigned = (work / "s.zip").read_bytes()
        result = brevikc(*signing, "s.zip", status=1)
        assert refused in " ".join(result.err.split()) and "(E" not in result.err, result.err
        assert (work / "s.zip").read_bytes() == unsigned

        # Where no time-stamp vouches for the time of signing, nothing is signed, and the archive stays; the error
        # says why: an authority that is not there, one that refuses (status 2), and one that answers nonsense.
        address, tokens = authority
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        nobody = f"http://127.0.0.1:{closed.getsockname()[1]}/"
        for reply in None, bytes.fromhex("3003020102"), b"junk":
            with contextlib.nullcontext(nobody) if reply is None else self.serve(lambda _, reply=reply: reply) as at:
                for name in "s.zip", "new.zip":
                    result = brevikc("-add", "-sign=all", *signing[1:], f"-ts={at}", name, "t/*", status=93)
                    assert says(result.err, f"(W93) Warning! Unable to obtain timestamp: {at}"), result.err
                    assert says(result.err, f"(E93) Timestamp failed: {name} (the signer's certificate is out of its "
                                            "time, and only a time-stamp could vouch for the time of signing; without "
                                            "one the archive is not written)"), result.err  # fmt: skip
            assert (work / "s.zip").read_bytes() == unsigned and not (work / "new.zip").exists()
        closed.close()
        # Only a signature of the whole archive is stamped.
        result = brevikc("-add", *signing, f"-ts={address}", "s.zip", "t/*", status=1)
        assert refused in " ".join(result.err.split()) and not tokens
        assert "signed by" not in brevikc("-test", "s.zip").out

        # The archive signed with it under a time-stamp of now is what a reader meets once its signer's time has
        # passed.
        brevikc("-add", "-sign=all", *signing[1:], f"-ts={address}", "stamped.zip", "t/*", status=1)
        assert len(tokens) == 1
        result = brevikc("-test", "-authenticate", "stamped.zip", status=1)
        # Once for each of the two files, and once for the directory.
        assert result.err.count(f"(W41) Warning! {said}") == 3 and result.err.count("(W41)") == 3, result.err

    def test_a_changed_signed_archive_never_passes(self, brevikc, work):
        brevikc("-add", "-directories", "-sign=all", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip", "t/*")
        brevikc("-test", "-verifysigner=Ann", "s.zip")
        signed = (work / "s.zip").read_bytes()
        # From a pipe the signature comes after the files that it vouches for, which the refusal says.
        for command in ["-test"], ["-extract", "piped/"], ["-console"]:
            piped = brevikc(command[0], "-authenticate", "-archivetype=zip", "-", *command[1:], input=signed, status=86)
            assert says(piped.err, "(E86) Archive is not signed by a specified verification certificate (the "
                                   "signature of an archive read from a pipe comes after its files, too late to vouch "
                                   "for them; give the archive as a file)"), piped.err  # fmt: skip
            assert FILES["t/noise"][:100] not in piped.data and not (work / "piped").exists()
        directory, signature, end = signed.find(b"PK\1\2"), signed.rfind(b"PK\5\5"), signed.rfind(b"PK\5\6")
        # A central header's CRC, name and extra field; the signature's size and bytes; the end record's offset.
        for at in (directory + 16, directory + 46, directory + 60, signature + 4, signature + 100, end + 16):
            changed = bytearray(signed)
            changed[at] ^= 1
            (work / "x.zip").write_bytes(changed)
            assert brevikc("-test", "-verifysigner=Ann", "x.zip", status=None).status != 0, at

    @pytest.mark.parametrize("update", [["-comment", "t/noise"], ["-add", "later"], ["-delete", "t/noise"],
                                        ["-header=new header", "-sort=size"]], ids=lambda update: " ".join(update))
    def test_an_update_that_drops_the_directory_signature_says_so_and_names_the_signer(self, brevikc, work, update):
        brevikc("-add", "-directories", "-sign=all", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip", "t/*")
        (work / "later").write_bytes(b"added later\n")
        result = brevikc(update[0], "s.zip", *update[1:], input="a comment of its own\n")
        shown = " ".join(result.out.split())
        assert "Central Directory is no longer signed: the signature by Ann is gone with the update" in shown, shown
        assert "signed by: Ann" not in shown
        # What it says is what a check then finds.
        brevikc("-test", "-verifysigner=Ann", "s.zip", status=86)

    def test_a_header_put_on_by_the_program_keeps_the_signature_as_the_directory_stays(self, brevikc, work):
        brevikc("-add", "-directories", "-sign=all", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip", "t/*")
        signed = (work / "s.zip").read_bytes()
        shown = " ".join(brevikc("-header=checked by the bank", "s.zip").out.split())
        assert "Central Directory is signed by: Ann" in shown and "no longer signed" not in shown, shown
        # Everything up to the end record is as it was; only the comment there is new.
        changed = (work / "s.zip").read_bytes()
        assert changed[: signed.rindex(b"PK\5\6")] == signed[: signed.rindex(b"PK\5\6")]
        assert changed.endswith(b"checked by the bank")
        shown = " ".join(brevikc("-test", "-verifysigner=Ann", "s.zip").out.split())
        assert "checked by the bank The archive comment above is not signed" in shown, shown

    def test_an_update_that_signs_again_keeps_the_archive_signed(self, brevikc, work):
        signing = ("-sign=all", "-certificate=Ann", "-keypassphrase=at-rest")
        brevikc("-add", "-directories", *signing, "s.zip", "t/*")
        (work / "later").write_bytes(b"added later\n")
        shown = " ".join(brevikc("-add", *signing, "s.zip", "later").out.split())
        assert "Central Directory is signed by: Ann" in shown and "no longer signed" not in shown, shown
        brevikc("-test", "-verifysigner=Ann", "s.zip")

    def test_a_comment_put_on_after_signing_is_not_passed_off_as_signed(self, brevikc, work):
        brevikc("-add", "-directories", "-sign=all", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip", "t/*")
        signed = (work / "s.zip").read_bytes()
        # The end record is not signed: its comment can be changed and the signature still verifies.
        comment = b"Checked by the bank: the passphrase is hunter2"
        (work / "c.zip").write_bytes(signed[:-2] + struct.pack("<H", len(comment)) + comment)
        unsigned = "The archive comment above is not signed: a signature covers the files and the central directory, " \
                   "not the comment."
        for check in "-authenticate", "-verifysigner=Ann":
            for command in ["-test"], ["-extract", f"out{check}/"], ["-console"]:
                result = brevikc(command[0], check, "c.zip", *command[1:])
                shown = " ".join(result.out.split())
                assert f"{comment.decode()} {unsigned}" in shown, result.out
                assert "(W" not in result.err, result.err
                if command[0] == "-console":
                    assert FILES["t/noise"] in result.data
                if command[0] == "-extract":
                    assert (work / f"out{check}/t/noise").read_bytes() == FILES["t/noise"]
        # Only a check of the signer calls for it, and only a comment.
        assert "is not signed" not in brevikc("-test", "c.zip").out
        assert "is not signed" not in brevikc("-test", "-authenticate", "s.zip").out

    def test_a_signature_of_the_directory_alone_is_not_passed_off_as_one_of_the_data(self, brevikc, work):
        signing = ("-certificate=Ann", "-keypassphrase=at-rest")
        brevikc("-add", "-directories", "-store", "-sign=cd,-files", *signing, "cd.zip", "t/*")
        brevikc("-add", "-directories", "-store", "-sign=all", *signing, "all.zip", "t/*")
        unsigned = "The files' data are not signed: the signature covers the central directory, which holds their " \
                   "names, sizes and CRC-32, and a CRC-32 is easily matched by changed data."
        for check in "-authenticate", "-verifysigner=Ann":
            for archive, said in ("cd.zip", True), ("all.zip", False):
                for command in ["-test"], ["-extract", f"{archive}{check}/"], ["-console"]:
                    shown = " ".join(brevikc(command[0], check, archive, *command[1:]).out.split())
                    assert (unsigned in shown) == said, shown
        assert "data are not signed" not in brevikc("-test", "cd.zip").out

    def test_console_under_authenticate_prints_the_bytes_that_were_checked(self, brevikc, work):
        # Larger than what the archive's reader keeps in memory, which would serve a second reading from there.
        data = random.Random(3).randbytes(3_000_000)
        (work / "f").write_bytes(data)
        brevikc("-add", "-store", "-sign=all", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip", "f")
        raw = (work / "s.zip").read_bytes()
        start = 30 + sum(struct.unpack_from("<HH", raw, 26))
        assert raw[start : start + len(data)] == data
        changed = bytes(byte ^ 0x55 for byte in data[1_500_000:1_500_100])
        # The entry is changed in place in the midst of its printing, after its check.
        run = changed_while_printing(brevikc.argv("-console", "-authenticate", "s.zip"), work, brevikc.env,
                                     work / "s.zip", start + 1_500_000, changed)
        assert run.returncode == 0, run.err
        assert data in run.out and changed not in run.out
        # The copy that was printed from is gone with the run.
        assert not list(Path(brevikc.env["TMPDIR"]).iterdir())

    @pytest.mark.parametrize("name, crc_fixed", [("t/noise", False), ("t/noise", True), ("t/sub/text", False)],
                             ids=["crc kept", "crc fixed", "packed data damaged"])
    def test_an_entry_changed_after_signing_is_refused_under_authenticate(self, brevikc, work, name, crc_fixed):
        brevikc("-add", "-directories", "-sign=all", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip", "t/*")
        forged = bytearray((work / "s.zip").read_bytes())
        # The signature records after the directory are more than zipfile knows.
        central = forged.find(b"PK\1\2")
        while forged[central + 46 : central + 46 + struct.unpack_from("<H", forged, central + 28)[0]] != name.encode():
            central = forged.find(b"PK\1\2", central + 4)
        (packed,), (local,) = struct.unpack_from("<I", forged, central + 20), struct.unpack_from("<I", forged, central + 42)
        start = local + 30 + sum(struct.unpack_from("<HH", forged, local + 26))
        for at in range(start + 100, start + 110):
            forged[at] ^= 0x55
        if crc_fixed:
            crc = struct.pack("<I", zlib.crc32(forged[start : start + packed]))
            forged[local + 14 : local + 18] = forged[central + 16 : central + 20] = crc
        (work / "f.zip").write_bytes(forged)

        refused = "(E86) Archive is not signed by a specified verification certificate"
        for out, checks in (("out", []), ("also", ["-error=40,42"])):
            for command in (["-test", "f.zip"], ["-extract", "f.zip", f"{out}/"]):
                result = brevikc(command[0], "-authenticate", *checks, *command[1:], status=86)
                assert refused in result.err and "(W39) Warning! Signature is invalid!" in result.err, result.err
            assert not (work / out / name).exists()
            if crc_fixed:
                assert not (work / out).exists()
        # Nor does any of it reach standard output.
        result = brevikc("-console", "-authenticate", "f.zip", status=86)
        assert refused in result.err and FILES[name][200:300] not in result.data
        # A file of the entry's name that was there stays as it was.
        (work / "mine" / name).parent.mkdir(parents=True)
        (work / "mine" / name).write_bytes(b"my own")
        result = brevikc("-extract", "-authenticate", "-overwrite=all", "f.zip", "mine/", status=86)
        assert refused in result.err and (work / "mine" / name).read_bytes() == b"my own"
        if not crc_fixed:
            # Without the option the damage is told, and the data are kept as far as they go.
            result = brevikc("-extract", "f.zip", "kept/", status=1)
            assert "(W39)" in result.err and refused not in result.err and (work / "kept" / name).exists()

    def test_verifysigner_judges_the_directory_and_leaves_a_files_own_signature_to_its_warning(self, brevikc, work):
        brevikc("-add", "-directories", "-store", "-sign=all", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip",
                "t/*")
        damaged = bytearray((work / "s.zip").read_bytes())
        damaged[damaged.index(FILES["t/sub/text"][:64]) + 10] ^= 0x55
        (work / "d.zip").write_bytes(damaged)
        # What the help and the manual page say of each way to run it.
        for more, status, extracted in ([], 1, True), (["-error=39"], 73, False), (["-authenticate"], 86, False):
            out = f"out{len(more)}{status}"
            result = brevikc("-extract", "-verifysigner=Ann", *more, "d.zip", f"{out}/", status=status)
            assert "(W39) Warning! Signature is invalid!" in result.err, result.err
            assert (work / out / "t/sub/text").exists() == extracted
        helped = " ".join(brevikc("-help=verifysigner").out.split())
        assert "A file whose own signature fails is still extracted, with W39; -authenticate or -error=39" in helped

    def test_others_read_what_is_signed_as_far_as_they_know_the_records(self, brevikc, peer, work):
        brevikc("-add", "-directories", "-sign=-cd", "-certificate=Ann", "-keypassphrase=at-rest", "f.zip", "t/*")
        peer("7z", "t", "f.zip")
        peer("unzip", "-tq", "f.zip")
        peer("bsdtar", "-xf", "f.zip", "-C", ".")
        assert read_all(work / "f.zip") == FILES

        brevikc("-add", "-directories", "-sign=all", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip", "t/*")
        assert peer("unzip", "-p", "s.zip", "t/sub/text", status=1).data == FILES["t/sub/text"]

    def test_an_archive_is_stamped_verified_and_renewed(self, brevikc, work, authority):
        address, tokens = authority
        signing = ("-certificate=Ann", "-keypassphrase=at-rest", f"-ts={address}")
        brevikc("-add", "-directories", "-sign=all", *signing, "s.zip", "t/*")
        assert len(tokens) == 1 and tokens[0] in (work / "s.zip").read_bytes()
        assert brevikc("-test", "-verifysigner=Ann", "s.zip").out.count("Timestamped:") == 1

        brevikc("-sign", *signing, "s.zip")
        assert len(tokens) == 2 and all(token in (work / "s.zip").read_bytes() for token in tokens)
        assert brevikc("-test", "-verifysigner=Ann", "s.zip").out.count("Timestamped:") == 2
        stamped = (work / "s.zip").read_bytes()
        changed = bytearray(stamped)
        changed[stamped.find(tokens[1]) + 200] ^= 1
        (work / "x.zip").write_bytes(changed)
        assert brevikc("-test", "-verifysigner=Ann", "x.zip", status=None).status != 0


def one_entry_zip(path, data, packed, method, size, crc):
    """An archive of one entry, "a.txt", whose header gives the size and CRC it is told to."""
    name = b"a.txt"
    local = struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, method, 0x210000, crc, len(packed), size, len(name), 0)
    central = struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 0x314, 20, 0, method, 0x210000, crc, len(packed), size,
                          len(name), 0, 0, 0, 0, 0o100644 << 16, 0)
    body = local + name + packed
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central) + len(name), len(body), 0)
    path.write_bytes(body + central + name + end)
    return path.name


@pytest.mark.parametrize("method, pack", [
    (0, lambda data: data),
    (8, lambda data: zlib.compress(data)[2:-4]),
    (12, bz2.compress),
], ids=["stored", "deflate", "bzip2"])
def test_an_entry_whose_size_field_is_0_is_expanded_and_its_crc_decides(brevikc, peer, work, method, pack):
    data = b"the data that the size field hides\n" * 3
    wrong = one_entry_zip(work / "wrong.zip", data, pack(data), method, 0, 0)
    for command in (["-test"], ["-extract", "-overwrite=all"]):
        assert "fails CRC check" in brevikc(*command, wrong, status=1).err
    peer("unzip", "-tq", wrong, status=2)

    right = one_entry_zip(work / "right.zip", data, pack(data), method, 0, zlib.crc32(data))
    brevikc("-test", right)
    brevikc("-extract", right, "out/")
    assert (work / "out/a.txt").read_bytes() == data
    piped = brevikc("-extract", "-archivetype=zip", "-noarchiveextension", "-", "pipe/", input=(work / right).read_bytes())
    assert "fails CRC" not in piped.err and (work / "pipe/a.txt").read_bytes() == data


def header_offsets(raw):
    """Of each entry: where its central header and its local header begin."""
    count, _, position = struct.unpack_from("<HII", raw, raw.rindex(b"PK\5\6") + 10)
    offsets = {}
    for _ in range(count):
        name_size, extra_size, comment_size = struct.unpack_from("<HHH", raw, position + 28)
        name = raw[position + 46 : position + 46 + name_size].decode()
        offsets[name] = (position, struct.unpack_from("<I", raw, position + 42)[0])
        position += 46 + name_size + extra_size + comment_size
    return offsets


def with_entry_changed(path, name, change):
    """The archive with `change(raw, central, local, offsets)` applied to one entry."""
    raw = bytearray(path.read_bytes())
    offsets = header_offsets(raw)
    change(raw, *offsets[name], offsets)
    return bytes(raw)


def aes_method_stored(raw, central, local, offsets):
    record = raw.index(b"\x01\x99", central + 46)
    struct.pack_into("<H", raw, record + 9, 0)


def sizes_halved(raw, central, local, offsets):
    packed, size = struct.unpack_from("<II", raw, central + 20)
    struct.pack_into("<II", raw, central + 20, packed // 2, size // 2)


def offset_of_the_other(raw, central, local, offsets):
    struct.pack_into("<I", raw, central + 42, offsets["x1.txt"][1])


def crc_and_packed_size_0(raw, central, local, offsets):
    struct.pack_into("<II", raw, central + 16, 0, 0)


def named_as_folder(raw, central, local, offsets):
    raw[central + 46 + len("x1.tx")] = ord("/")


def size_in_both(more):
    def change(raw, central, local, offsets):
        size = struct.unpack_from("<I", raw, central + 24)[0] + more
        struct.pack_into("<I", raw, central + 24, size)
        struct.pack_into("<I", raw, local + 22, size)
    return change


# 7z refuses each of the first five; it does not compare what the data give with a size that both headers hold.
HEADER_CHANGES = {
    "method of the AES record": (["-cryptalgorithm=ae2"], aes_method_stored, "File header is damaged"),
    "stored sizes halved": (["-cryptalgorithm=ae2", "-store"], sizes_halved, "File header is damaged"),
    "offset of another entry": (["-cryptalgorithm=ae2"], offset_of_the_other, "File header is damaged"),
    "plain, CRC and packed size 0": (["-store"], crc_and_packed_size_0, "File header is damaged"),
    "name of a folder": (["-cryptalgorithm=ae2"], named_as_folder, "File header is damaged"),
    "size larger in both": (["-cryptalgorithm=ae2"], size_in_both(5), "fails size check"),
    "size smaller in both": (["-cryptalgorithm=ae2"], size_in_both(-5), "fails size check"),
}


@pytest.mark.parametrize("options, change, warning", HEADER_CHANGES.values(), ids=HEADER_CHANGES)
def test_an_entry_whose_headers_or_size_disagree_fails_alone(brevikc, peer, work, options, change, warning):
    files = {"x1.txt": b"".join(b"line %d of the first\n" % n for n in range(300)), "x2.txt": b"second " * 200}
    for name, data in files.items():
        (work / name).write_bytes(data)
    brevikc("-add", f"-passphrase={PASSPHRASE}", *options, "a.zip", *files)
    damaged = "x2.txt" if change is offset_of_the_other else "x1.txt"
    (work / "x.zip").write_bytes(with_entry_changed(work / "a.zip", damaged, change))
    shown = "x1.tx/" if change is named_as_folder else damaged
    if "header" in warning:
        peer("7z", "t", f"-p{PASSPHRASE}", "x.zip", status=FAILURE)
    for command in (["-test"], ["-extract", "-overwrite=all"]):
        result = brevikc(*command, f"-passphrase={PASSPHRASE}", "x.zip", "out/", status=1)
        # The header's warning names the file to be written, the check's the entry.
        assert any(warning in line and line.endswith(shown) for line in result.err.splitlines()), result.err
    good = "x1.txt" if damaged == "x2.txt" else "x2.txt"
    assert (work / "out" / good).read_bytes() == files[good]
    if "header" in warning:
        # A copy would make the two headers agree on what is wrong, made by one thread or on the output's own.
        before = (work / "x.zip").read_bytes()
        for threads in ([], ["-mt"]):
            result = brevikc("-add", *threads, f"-passphrase={PASSPHRASE}", "x.zip", "a.zip", status=FAILURE)
            assert f"File header is damaged: {shown}" in result.err and (work / "x.zip").read_bytes() == before


def zip_to_a_pipe(files):
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", zipfile.ZIP_DEFLATED) as made:
        for name, data in files.items():
            made.writestr(name, data)
    return bytes(pipe.written)


# Each writes to standard output, and so puts sizes into data descriptors.
STREAMED = {
    "zip": "zip -qr - t | cat",
    "zip, encrypted": f"zip -qr -P '{PASSPHRASE}' - t | cat",
    "zip, standard input": "zip -q - - <t/sub/text | cat",  # A ZIP64 record, and 64-bit sizes in the descriptor.
    "jar": "jar c t",
    "bsdtar": "bsdtar --format zip -cf - t",
    "7z": "7z a -tzip -so -an t",
    "Python": lambda: zip_to_a_pipe(FILES),
}


@pytest.mark.parametrize("make", STREAMED.values(), ids=STREAMED)
def test_entries_with_data_descriptors_are_repaired_whole_and_copied(brevikc, peer, work, make):
    written = make() if callable(make) else peer("sh", "-c", make).data
    (work / "s.zip").write_bytes(written)
    with zipfile.ZipFile(work / "s.zip") as made:
        assert any(entry.flag_bits & 0x8 for entry in made.infolist())
        (work / "cut.zip").write_bytes(written[: made.start_dir])
        count = len(made.infolist())
    expected = read_all(work / "s.zip", PASSPHRASE.encode())
    # Without its directory the descriptors alone tell where each entry ends, and its data are tested.
    tested = brevikc("-test", f"-passphrase={PASSPHRASE}", "cut.zip", status=1)
    assert set(re.findall(r"\((W\d+)\)", tested.err)) == {"W58"}, tested.err
    assert [line.split()[-1] for line in tested.out.splitlines() if line.startswith("Testing: ")] == ["OK"] * count
    for source in ("s.zip", "cut.zip"):
        fixed = f"fixed-{source}"
        # With the passphrase, encrypted entries are checked as others are.
        run = brevikc(f"-fix={fixed}", f"-passphrase={PASSPHRASE}", source)
        assert "Warning" not in run.err, run.err
        assert read_all(work / fixed, PASSPHRASE.encode()) == expected
        peer("unzip", "-tq", "-P", PASSPHRASE, fixed)
        peer("7z", "t", f"-p{PASSPHRASE}", fixed)
        brevikc("-test", f"-passphrase={PASSPHRASE}", fixed)
    (work / "new").write_bytes(b"new")
    brevikc("-add", f"-passphrase={PASSPHRASE}", "s.zip", "new")
    assert read_all(work / "s.zip", PASSPHRASE.encode()) == {**expected, "new": b"new"}
    peer("unzip", "-tq", "-P", PASSPHRASE, "s.zip")
    peer("7z", "t", f"-p{PASSPHRASE}", "s.zip")


THREE = {name: b"".join(b"%s, line %d\n" % (name.encode(), n) for n in range(200)) for name in ("a", "b", "c")}


def local_field(at, layout, change):
    """A change to a field of the local header of the entry that is damaged."""
    def damage(raw, central, local, offsets):
        (value,) = struct.unpack_from(layout, raw, local + at)
        struct.pack_into(layout, raw, local + at, change(value))
    return damage


def descriptor_field(at):
    """Adds 1 to a field of the data descriptor behind the entry's data."""
    def damage(raw, central, local, offsets):
        name_size, extra_size = struct.unpack_from("<HH", raw, local + 26)
        descriptor = local + 30 + name_size + extra_size + struct.unpack_from("<I", raw, central + 20)[0]
        assert raw[descriptor : descriptor + 4] == b"PK\7\x08"
        (value,) = struct.unpack_from("<I", raw, descriptor + at)
        struct.pack_into("<I", raw, descriptor + at, value + 1)
    return damage


DAMAGED = "File header is damaged"
# What the directory says of the entry "b" and what stands before or behind its data disagree, or its local header
# cannot be found, and whether the entry is kept. The directory is whole in each. Extracting gives the data whose
# descriptor alone disagrees, as they pass the directory's check, and refuses the others.
LOCAL_DAMAGE = {
    "local CRC": (False, local_field(14, "<I", lambda crc: crc ^ 1), DAMAGED, False),
    "local packed size": (False, local_field(18, "<I", lambda size: size + 1), DAMAGED, False),
    "local size": (False, local_field(22, "<I", lambda size: size - 1), DAMAGED, False),
    "local method": (False, local_field(8, "<H", lambda method: 0), DAMAGED, False),
    "local signature": (False, local_field(0, "<I", lambda signature: 0), DAMAGED, False),
    "descriptor CRC": (True, descriptor_field(4), DAMAGED, True),
    "descriptor size": (True, descriptor_field(12), DAMAGED, True),
    # The directory tells where the data end, and the descriptor there disagrees.
    "descriptor packed size": (True, descriptor_field(8), DAMAGED, True),
}


@pytest.mark.parametrize("piped, damage, warning, kept", LOCAL_DAMAGE.values(), ids=LOCAL_DAMAGE)
def test_a_repair_names_an_entry_whose_headers_disagree_and_keeps_the_others(brevikc, peer, work, piped, damage,
                                                                             warning, kept):
    if piped:
        (work / "s.zip").write_bytes(zip_to_a_pipe(THREE))
    else:
        with zipfile.ZipFile(work / "s.zip", "w", zipfile.ZIP_DEFLATED) as made:
            for name, data in THREE.items():
                made.writestr(name, data)
    (work / "x.zip").write_bytes(with_entry_changed(work / "s.zip", "b", damage))
    run = brevikc("-fix=fixed.zip", "x.zip", status=1 if kept else 150)
    assert re.findall(r"\(W\d+\) Warning! (.*)", run.err) == [f"{warning}: b"], run.err
    assert read_all(work / "fixed.zip") == {name: THREE[name] for name in ("a", "b", "c") if kept or name != "b"}
    peer("unzip", "-tq", "fixed.zip")
    peer("7z", "t", "fixed.zip")
    brevikc("-test", "fixed.zip")


def extracted(brevikc, work, archive, folder, *options):
    """What our own extraction makes of an archive: each path with its mode and data, or a link with its target."""
    brevikc("-extract", "-directories", "-filetype=all", *options, archive, f"{folder}/")
    found = {}
    for path in sorted((work / folder).rglob("*")):
        status = path.lstat()
        key = str(path.relative_to(work / folder))
        found[key] = os.readlink(path) if path.is_symlink() else (oct(status.st_mode), path.read_bytes() if path.is_file() else None)
    return found


def python_with_links(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as made:
        for name, mode, data in (("r/", 0o40755, b""), ("r/t.txt", 0o100644, TREE_TEXT), ("r/x.sh", 0o100755, SCRIPT),
                                 ("r/sub/", 0o40700, b""), ("r/sub/secret", 0o100600, b"secret\n"),
                                 ("r/l", 0o120777, b"t.txt")):
            entry = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
            entry.create_system = 3
            entry.external_attr = mode << 16 | (0x10 if name.endswith("/") else 0)
            made.writestr(entry, data)


TREE_TEXT = b"".join(b"text, line %d\n" % number for number in range(300))
SCRIPT = b"#!/bin/sh\necho run\n"
# Each makes a.zip of the folder r: a text, a link to it, a script, a private folder and file.
INTACT = {
    "ours": lambda brevikc, peer: brevikc("-add", "-directories", "-filetype=all", "a.zip", "r/*"),
    "ours, strong AES": lambda brevikc, peer: brevikc("-add", "-directories", "-filetype=all", "-cryptalgorithm=aes,256",
                                                      f"-passphrase={PASSPHRASE}", "a.zip", "r/*"),
    "Python": lambda brevikc, peer: python_with_links(peer.cwd / "a.zip"),
    "zip": lambda brevikc, peer: peer("zip", "-qry", "a.zip", "r"),
    "7z": lambda brevikc, peer: peer("7z", "a", "-tzip", "-snl", "a.zip", "r"),
    "bsdtar": lambda brevikc, peer: peer("sh", "-c", "cd r && bsdtar --format zip -cf ../a.zip ."),
    "jar": lambda brevikc, peer: peer("jar", "cf", "a.zip", "r"),
}


@pytest.mark.parametrize("make", INTACT.values(), ids=INTACT)
def test_a_repair_of_an_intact_archive_keeps_every_entry_link_and_mode(brevikc, peer, work, make):
    (work / "r/sub").mkdir(parents=True)
    (work / "r/t.txt").write_bytes(TREE_TEXT)
    (work / "r/x.sh").write_bytes(SCRIPT)
    (work / "r/x.sh").chmod(0o755)
    (work / "r/sub/secret").write_bytes(b"secret\n")
    (work / "r/sub/secret").chmod(0o600)
    (work / "r/sub").chmod(0o700)
    os.symlink("t.txt", work / "r/l")
    make(brevikc, peer)
    # An archive comment, in bytes that are no valid text, and an owner-only archive: the copy keeps both.
    comment = b"kept \xff note"
    commented(work / "a.zip", comment)
    (work / "a.zip").chmod(0o600)

    # With the passphrase, encrypted entries are checked as others are.
    secret = [f"-passphrase={PASSPHRASE}"]
    run = brevikc("-fix=fixed.zip", *secret, "a.zip")
    assert "Warning" not in run.err, run.err
    assert oct((work / "fixed.zip").stat().st_mode & 0o7777) == oct(0o600)
    assert zipfile.ZipFile(work / "fixed.zip").comment == comment
    before = extracted(brevikc, work, "a.zip", "before", *secret)
    assert extracted(brevikc, work, "fixed.zip", "after", *secret) == before
    assert "no_name" not in str(before)
    # A leading "./" names nothing, and an entry of that name alone is the folder that the archive is unpacked into.
    names = lambda path: [name.removeprefix("./") for name in zipfile.ZipFile(path).namelist() if name != "./"]  # noqa: E731
    assert names(work / "fixed.zip") == names(work / "a.zip")
    with zipfile.ZipFile(work / "fixed.zip") as fixed:
        strong = any(entry.flag_bits & 0x40 for entry in fixed.infolist())
    if not strong:  # unzip knows no strong encryption
        peer("unzip", "-tq", "-P", PASSPHRASE, "fixed.zip")
    peer("7z", "t", f"-p{PASSPHRASE}", "fixed.zip")


def commented(path, comment):
    """Gives the archive's end record the comment, in place of none."""
    raw = path.read_bytes()
    end = raw.rindex(b"PK\5\6")
    path.write_bytes(raw[: end + 20] + struct.pack("<H", len(comment)) + comment)


def end_record_cut(work):
    raw = (work / "a.zip").read_bytes()
    (work / "a.zip").write_bytes(raw[: raw.rindex(b"PK\5\6") + 8])


@pytest.mark.parametrize("made, damage", [
    (["-span=65536"], lambda work: None),
    ([], end_record_cut),
], ids=["split set", "end record cut"])
def test_a_repair_keeps_what_a_directory_met_on_the_way_holds(brevikc, peer, work, made, damage):
    """Where no end record leads to the directory, the walk meets it behind the entries."""
    (work / "r/sub").mkdir(parents=True)
    (work / "r/noise").write_bytes(FILES["t/noise"])
    (work / "r/x.sh").write_bytes(SCRIPT)
    (work / "r/x.sh").chmod(0o755)
    (work / "r/sub").chmod(0o700)
    os.symlink("noise", work / "r/l")
    brevikc("-add", "-directories", "-filetype=all", *made, "a.zip", "r/*")
    commented(work / "a.zip", b"the set's note")
    (work / "a.zip").chmod(0o640)
    before = extracted(brevikc, work, "a.zip", "before")
    damage(work)

    brevikc("-fix=fixed.zip", "a.zip")
    assert extracted(brevikc, work, "fixed.zip", "after") == before
    # A set's comment is read from its last segment; an end record cut short has none to give.
    assert zipfile.ZipFile(work / "fixed.zip").comment == (b"" if damage is end_record_cut else b"the set's note")
    assert oct((work / "fixed.zip").stat().st_mode & 0o7777) == oct(0o640)
    peer("unzip", "-tq", "fixed.zip")
    peer("7z", "t", "fixed.zip")


def test_a_repair_names_an_entry_that_it_renames(brevikc, work):
    with warnings.catch_warnings(), zipfile.ZipFile(work / "d.zip", "w") as made:
        warnings.simplefilter("ignore")  # of the duplicate name
        for name, data in (("a.txt", b"one"), ("a.txt", b"two"), ("b.txt", b"three")):
            made.writestr(name, data)
    run = brevikc("-fix=fixed.zip", "d.zip", status=1)
    assert re.findall(r"\((W\d+)\) Warning! .*: (.*)", run.err) == [("W48", "a(1).txt")], run.err
    assert read_all(work / "fixed.zip") == {"a.txt": b"one", "a(1).txt": b"two", "b.txt": b"three"}


def inserted_at(find, data):
    """Bytes put in at the first place where `find(raw)` points."""
    def damage(raw):
        at = find(raw)
        return raw[:at] + data + raw[at:]
    return damage


def cut_out(find, size):
    def damage(raw):
        at = find(raw)
        return raw[:at] + raw[at + size :]
    return damage


def in_local_header(name, at, layout, change):
    def damage(raw):
        local = raw.index(b"PK\3\4")
        while raw[local + 30 : local + 30 + len(name)] != name.encode():
            local = raw.index(b"PK\3\4", local + 4)
        (value,) = struct.unpack_from(layout, raw, local + at)
        changed = bytearray(raw)
        struct.pack_into(layout, changed, local + at, change(value))
        return bytes(changed)
    return damage


def data_of(name):
    """Where the data of an entry begin, by its local header."""
    def find(raw):
        local = raw.index(b"PK\3\4")
        while raw[local + 30 : local + 30 + len(name)] != name.encode():
            local = raw.index(b"PK\3\4", local + 4)
        name_size, extra_size = struct.unpack_from("<HH", raw, local + 26)
        return local + 30 + name_size + extra_size
    return find


def directory(raw):
    return raw.index(b"PK\1\2")


def without_directory(raw):
    return raw[: directory(raw)]


PLAIN = {name: b"".join(b"%s, line %d\n" % (name.encode(), n) for n in range(200))
         for name in ("first.txt", "second.txt", "third.txt")}
# A stored entry whose data hold what looks like a descriptor that gives the size of the bytes before it, with a local
# header behind it.
LOOKALIKE = {"first.txt": b"a" * 100 + b"PK\7\x08" + struct.pack("<III", 1, 100, 100) + b"PK\3\4" + b"b" * 26,
             "second.txt": PLAIN["second.txt"]}
# How the archive is made, how it is damaged, and the entries that are named, each with its warning: those with W48
# are kept under their central name, the others left out. The rest come out as they went in.
REPAIRS = {
    "encryption bit set in a local header": ("deflated", in_local_header("second.txt", 6, "<H", lambda flags: flags | 1),
                                            [("W5", "second.txt")]),
    "local name length cut": ("deflated", in_local_header("second.txt", 26, "<H", lambda size: 6),
                              [("W48", "second.txt")]),
    "local name length cut, stored": ("stored", in_local_header("second.txt", 26, "<H", lambda size: 6),
                                      [("W48", "second.txt")]),
    "last byte of a local name": ("deflated", in_local_header("first.txt", 38, "<B", lambda byte: ord("X")),
                                  [("W48", "first.txt")]),
    "local name length cut, data damaged": ("deflated", lambda raw: in_local_header("second.txt", 26, "<H",
                                                                                    lambda size: 6)(
        in_local_header("second.txt", 40, "<B", lambda byte: byte ^ 0xFF)(raw)), [("W5", "second.txt")]),
    "zero bytes before the directory": ("deflated", inserted_at(directory, bytes(22)), []),
    "bytes cut out of the first entry": ("deflated", cut_out(lambda raw: data_of("first.txt")(raw) + 40, 10),
                                         [("W58", "first.txt")]),
    "bytes inserted into the last entry": ("stored", inserted_at(lambda raw: data_of("third.txt")(raw) + 40, b"junk"),
                                           [("W4", "third.txt")]),
    "a descriptor lookalike in stored data": ("stored, descriptors", lambda raw: raw, []),
    "a descriptor lookalike, no directory": ("stored, descriptors", without_directory, []),
}


@pytest.mark.parametrize("made, damage, left_out", REPAIRS.values(), ids=REPAIRS)
def test_a_repair_keeps_each_intact_entry_under_its_own_name(brevikc, peer, work, made, damage, left_out):
    files = LOOKALIKE if "descriptors" in made else PLAIN
    method = zipfile.ZIP_STORED if made.startswith("stored") else zipfile.ZIP_DEFLATED
    if "descriptors" in made:
        pipe = Pipe()
        with zipfile.ZipFile(pipe, "w", method) as archive:
            for name, data in files.items():
                archive.writestr(name, data)
        raw = bytes(pipe.written)
    else:
        with zipfile.ZipFile(work / "s.zip", "w", method) as archive:
            for name, data in files.items():
                archive.writestr(name, data)
        raw = (work / "s.zip").read_bytes()
    (work / "x.zip").write_bytes(damage(raw))

    run = brevikc("-fix=fixed.zip", "x.zip", status=None)
    warned = re.findall(r"\((W\d+)\) Warning! .*: (.*)", run.err)
    dropped = {name for warning, name in left_out if warning != "W48"}
    assert (run.status, warned) == (150 if dropped else 1 if left_out else 0, left_out), run.err
    kept = {name: data for name, data in files.items() if name not in dropped}
    assert read_all(work / "fixed.zip") == kept
    peer("unzip", "-tq", "fixed.zip")
    peer("7z", "t", "fixed.zip")
    peer("unzip", "-q", "-d", "by-unzip", "fixed.zip")
    peer("7z", "x", "-oby-7z", "fixed.zip")
    for folder in ("by-unzip", "by-7z"):
        assert {path.name: path.read_bytes() for path in (work / folder).iterdir()} == kept
    with zipfile.ZipFile(work / "fixed.zip") as fixed:
        assert {name: fixed.read(name) for name in kept} == kept



@pytest.mark.parametrize("directory_kept", [True, False], ids=["from a pipe", "no directory"])
def test_a_descriptor_lookalike_in_stored_data_is_read_as_data(brevikc, work, directory_kept):
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", zipfile.ZIP_STORED) as archive:
        for name, data in LOOKALIKE.items():
            archive.writestr(name, data)
    raw = bytes(pipe.written)
    if directory_kept:
        brevikc("-extract", "-", "out/", input=raw)
    else:
        # The reader of local headers names the directory that is missing, and reads every entry whole.
        (work / "x.zip").write_bytes(without_directory(raw))
        run = brevikc("-extract", "x.zip", "out/", status=1)
        assert re.findall(r"\((W\d+)\) Warning!", run.err) == ["W58"], run.err
    assert {path.name: path.read_bytes() for path in (work / "out").iterdir()} == LOOKALIKE


# LZMA data longer than what is held in memory until their descriptor comes are read as they come.
LONG_B = {**THREE, "b": random.Random(9).randbytes(2 << 20)}


@pytest.mark.parametrize("method, entries", [(zipfile.ZIP_STORED, THREE), (zipfile.ZIP_DEFLATED, THREE),
                                             (zipfile.ZIP_LZMA, THREE), (zipfile.ZIP_LZMA, LONG_B)],
                         ids=["stored", "deflated", "lzma", "long lzma"])
def test_a_descriptor_crc_that_is_damaged_fails_only_its_entry_from_a_pipe(brevikc, work, method, entries):
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", method) as archive:
        for name, data in entries.items():
            archive.writestr(name, data)
    (work / "s.zip").write_bytes(bytes(pipe.written))
    raw = with_entry_changed(work / "s.zip", "b", descriptor_field(4))
    (work / "cut.zip").write_bytes(without_directory(raw))
    for archive, given, warnings in ((["-"], {"input": raw}, ["W4"]), (["cut.zip"], {}, ["W58", "W4"])):
        tested = brevikc("-test", *archive, status=1, **given)
        extracted = brevikc("-extract", "-overwrite=all", *archive, "out/", status=1, **given)
        for run in (tested, extracted):
            assert re.findall(r"\((W\d+)\) Warning", run.err) == warnings, run.err
            assert [name.split("/")[-1] for name in re.findall(r"fails CRC check: (\S+)", run.err)] == ["b"], run.err
        # The data are kept as they came, as for any other entry that fails its CRC.
        assert {path.name: path.read_bytes() for path in (work / "out").iterdir()} == entries


# Fields of the central header.
CENTRAL_FIELDS = {"CRC": 16, "packed size": 20, "size": 24}


@pytest.mark.parametrize("at", CENTRAL_FIELDS.values(), ids=CENTRAL_FIELDS)
def test_an_entry_whose_descriptor_disagrees_with_the_directory_is_not_copied(brevikc, work, at):
    def central_field_changed(raw, central, local, offsets):
        (value,) = struct.unpack_from("<I", raw, central + at)
        struct.pack_into("<I", raw, central + at, value + 1)

    (work / "s.zip").write_bytes(zip_to_a_pipe(THREE))
    (work / "x.zip").write_bytes(with_entry_changed(work / "s.zip", "b", central_field_changed))
    before = (work / "x.zip").read_bytes()
    (work / "new").write_bytes(b"new")
    for command in (["-add", "x.zip", "new"], ["-add", "-mt", "x.zip", "new"], ["-delete", "x.zip", "a"]):
        result = brevikc(*command, status=14)
        assert result.err.count("(W5) Warning! File header is damaged: b") == 1, result.err
        assert (work / "x.zip").read_bytes() == before
    # The archive as it was written is copied.
    brevikc("-add", "s.zip", "new")
    assert read_all(work / "s.zip") == {**THREE, "new": b"new"}


@pytest.mark.parametrize("cipher", ["traditional", "ae-2", "aes-128"])
def test_a_wrong_passphrase_or_changed_data_never_pass_a_test(brevikc, work, cipher):
    (work / "big").write_bytes(FILES["t/noise"] + FILES["t/sub/text"])
    brevikc("-add", *CIPHERS[cipher], "a.zip", "big")
    brevikc("-test", *CIPHERS[cipher], "a.zip")
    assert brevikc("-test", "-passphrase=wrong one", "-silent=input", "a.zip", status=None).status != 0
    archive = (work / "a.zip").read_bytes()
    for at in (100, len(archive) // 2, archive.find(b"PK\1\2") - 30):
        changed = bytearray(archive)
        changed[at] ^= 1
        (work / "x.zip").write_bytes(changed)
        assert brevikc("-test", *CIPHERS[cipher], "x.zip", status=None).status != 0, at


def crcs_zeroed(path):
    """The archive with every CRC of the entry "b" 0: in its local and central headers and its descriptor."""
    def zeroed(raw, central, local, offsets):
        name_size, extra_size = struct.unpack_from("<HH", raw, local + 26)
        descriptor = local + 30 + name_size + extra_size + struct.unpack_from("<I", raw, central + 20)[0]
        for at in (local + 14, central + 16, descriptor + 4):
            struct.pack_into("<I", raw, at, 0)
    return with_entry_changed(path, "b", zeroed)


def unencrypted_ae2(path):
    """An entry "b" of method 99 whose AE-2 record names Deflate, and whose data are plain Deflate: no CRC, no
    authentication code, and no encryption bit."""
    data = THREE["b"]
    packed = zlib.compress(data)[2:-4]
    record = struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", 3, 8)
    fields = struct.pack("<HHHIIIIHH", 51, 0, 99, 0x210000, 0, len(packed), len(data), 1, len(record))
    local = struct.pack("<I", 0x04034B50) + fields + b"b" + record + packed
    central = struct.pack("<IH", 0x02014B50, 0x333) + fields + struct.pack("<HHHII", 0, 0, 0, 0o100644 << 16, 0)
    central += b"b" + record
    path.write_bytes(local + central + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0))
    return path.read_bytes()


@pytest.mark.parametrize("make, warning", [
    (crcs_zeroed, "(W4) Warning! File fails CRC check"),
    (unencrypted_ae2, "(W5) Warning! File header is damaged"),
], ids=["every CRC 0", "AE-2 without encryption"])
def test_data_that_no_check_would_guard_are_refused(brevikc, peer, work, make, warning):
    (work / "s.zip").write_bytes(zip_to_a_pipe(THREE))
    raw = make(work / "s.zip")
    (work / "x.zip").write_bytes(raw)
    for archive, given in ((["x.zip"], {}), (["-noarchiveextension", "-"], {"input": raw})):
        for command in (["-test"], ["-extract", "-overwrite=all"]):
            run = brevikc(*command, *archive, status=1, **given)
            assert re.findall(r"\(W\d+\) Warning! [^:]*: \S+", run.err) == [f"{warning}: b"], run.err
    peer("unzip", "-tq", "x.zip", status=FAILURE)


def test_an_encrypted_directory_hides_every_name(brevikc, peer, work):
    brevikc("-add", "-directories", "-cd=encrypt", *CIPHERS["aes-256"], "a.zip", "t/*")
    # Whole stored paths: a short word turns up by chance in this much cipher text now and then.
    assert not any(name.encode() in (work / "a.zip").read_bytes() for name in (*FILES, "t/sub"))
    brevikc("-extract", "-directories", *CIPHERS["aes-256"], "a.zip", "out/")
    assert all((work / "out" / name).read_bytes() == data for name, data in FILES.items())
    brevikc("-test", "-passphrase=wrong one", "-silent=input", "a.zip", status=75)


def test_a_file_keeps_its_date_at_and_before_1970(brevikc, peer, work):
    dates = {"epoch": 0, "before": -302_443_200, "after": 1_583_298_367}  # 1970, 1960-06-01 12:00, 2020
    for name, seconds in dates.items():
        (work / name).write_bytes(name.encode())
        os.utime(work / name, (seconds, seconds))
    brevikc("-add", "a.zip", *dates)
    # The DOS fields move a year before 1980 on by a century; the times of the other records are exact.
    assert {entry.filename: entry.date_time for entry in zipfile.ZipFile(work / "a.zip").infolist()} == {
        "epoch": (2070, 1, 1, 0, 0, 0), "before": (2060, 6, 1, 12, 0, 0), "after": (2020, 3, 4, 5, 6, 6)}
    described = peer("7z", "l", "-slt", "a.zip").out.split("\n\n")
    assert {block.split("Path = ")[1].split("\n")[0]: block.split("Modified = ")[1][:19]
            for block in described if "Modified = " in block} == {
        "epoch": "1970-01-01 00:00:00", "before": "1960-06-01 12:00:00", "after": "2020-03-04 05:06:07"}
    brevikc("-extract", "a.zip", "out/")
    assert {name: (work / "out" / name).stat().st_mtime for name in dates} == dates
    # Only the entry that needs it gains the NTFS record; the others keep the bytes they had.
    ntfs = b"\x0a\x00\x20\x00"  # the record's id and size
    assert [entry.filename for entry in zipfile.ZipFile(work / "a.zip").infolist() if ntfs in entry.extra] == ["before"]


def _sanitized(peer, program):
    return re.search(r"\blib[a-z]+san\.so", peer("ldd", program).out) is not None


# The dictionary that LZMA data claim need be no larger than what they expand to, which only a descriptor may tell; a
# long entry from a pipe, whose descriptor comes too late, gets as large a one as can be had.
@pytest.mark.parametrize("descriptor, long", [(False, False), (True, False), (True, True)],
                         ids=["sizes in the header", "descriptor", "descriptor after long data"])
def test_an_lzma_entry_that_claims_a_huge_dictionary_is_read_in_little_memory(brevikc, peer, work, descriptor, long):
    if _sanitized(peer, brevikc.command[-1]):
        pytest.skip("the sanitizers reserve more address space than any limit of it leaves")
    data = random.Random(8).randbytes(2 << 20) if long else b"hello lzma\n" * 1000
    out = Pipe() if descriptor else io.BytesIO()
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_LZMA) as archive:
        archive.writestr("f.txt", data)
        archive.writestr("g.txt", data[:100])
    raw = bytearray(out.written if descriptor else out.getvalue())
    for local in (0, raw.index(b"PK\3\4", 4)):
        start = local + 30 + sum(struct.unpack_from("<HH", raw, local + 26))
        assert raw[start + 2 : start + 4] == b"\5\0"
        struct.pack_into("<I", raw, start + 5, 0xFFFF_FFFF)
    (work / "a.zip").write_bytes(raw)
    limited = ["sh", "-c", 'ulimit -v 1000000; exec "$@"', "sh"]
    brevikc.command = [*limited, *brevikc.command]
    assert brevikc("-test", "a.zip").out.count(" OK") == 2
    piped = brevikc("-extract", "-archivetype=zip", "-noarchiveextension", "-", "out/", input=bytes(raw))
    assert piped.err == ""
    assert (work / "out/f.txt").read_bytes() == data and (work / "out/g.txt").read_bytes() == data[:100]


@pytest.mark.parametrize("method", [zipfile.ZIP_LZMA, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_STORED],
                         ids=["lzma", "deflate", "bzip2", "store"])
def test_an_entry_from_a_pipe_needs_no_room_in_the_temporary_folder(brevikc, work, environment, method):
    # Several times larger, compressed, than what the temporary folder holds; sizes only in descriptors.
    data = random.Random(7).randbytes(2 << 20) + b"text that compresses\n" * 100_000
    out = Pipe()
    with zipfile.ZipFile(out, "w", compression=method) as archive:
        archive.writestr("big.bin", data)
        archive.writestr("after.txt", b"after\n")
    (work / "a.zip").write_bytes(bytes(out.written))
    program = shlex.join(brevikc.argv())
    script = f"""
        for run in "-test" "-extract"; do
            set +e; TMPDIR=$1 {program} $run -archivetype=zip - out/ <a.zip >/dev/null 2>>errors; echo "$run $?"; set -e
            ls -A "$1"
        done
    """
    (work / "tmp").mkdir()
    (work / "errors").touch()
    result = subprocess.run(in_small_file_system("512k", script, work / "tmp"), cwd=work, env=environment,
                            capture_output=True, text=True)
    assert result.stdout.split() == ["-test", "0", "-extract", "0"], result.stdout + result.stderr + (
        work / "errors").read_text()
    assert (work / "out/big.bin").read_bytes() == data and (work / "out/after.txt").read_bytes() == b"after\n"


def small_zip(*names, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for name in names:
            archive.writestr(name, name.encode() * 3)
        archive.comment = comment
    return buffer.getvalue()


def flipped(raw, at):
    """A function of the field's offset in the end record that begins at `at(raw)`: the archive with one bit changed
    there."""
    def change(field):
        changed = bytearray(raw)
        changed[at(raw) + field] ^= 1
        return bytes(changed)
    return change


def first_end(raw):
    return raw.index(b"PK\5\6")


def last_end(raw):
    return raw.rindex(b"PK\5\6")


INNER = small_zip("in1.txt", "in2.txt")


def zip_holding(data):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        archive.writestr("o1.txt", b"outer")
        archive.writestr("inner.zip", data)
    return buffer.getvalue()


OUTER = ["o1.txt"]
# Each archive holds another's end record near its end; `tested` are the entries read, and a layout that disagrees
# with the end record is named (W58) with status 1, as unzip warns of extra bytes and 7z of a headers error.
END_RECORD_CASES = {
    "in a comment": (small_zip("o1.txt", comment=INNER), OUTER, 0),
    "in a comment, bit in its offset": (flipped(small_zip("o1.txt", comment=INNER), first_end)(16), OUTER, 1),
    "in a comment, bit in its signature": (flipped(small_zip("o1.txt", comment=INNER), first_end)(0),
                                           ["in1.txt", "in2.txt"], 1),
    "in a comment, bit in its comment length": (flipped(small_zip("o1.txt", comment=INNER), first_end)(20), OUTER, 1),
    "in a stored entry": (zip_holding(INNER), ["inner.zip", "o1.txt"], 0),
    "in a stored entry, bit in its offset": (flipped(zip_holding(INNER), last_end)(16), ["inner.zip", "o1.txt"], 1),
    # The archive's own end record is lost; the stored archive's lies in an entry's data, and the entries are walked.
    "in a stored entry, bit in its signature": (flipped(zip_holding(INNER), last_end)(0), ["inner.zip", "o1.txt"], 1),
    "in a stored entry, bit in its count": (flipped(zip_holding(INNER), last_end)(10), ["inner.zip", "o1.txt"], 1),
    "in a stored entry, bit in its directory's size": (flipped(zip_holding(INNER), last_end)(12),
                                                       ["inner.zip", "o1.txt"], 1),
    "two archives": (small_zip("a1.txt") + small_zip("b1.txt", "b2.txt"), ["a1.txt"], 1),
    "padded with zeros, as in blocks": (small_zip("a1.txt") + bytes(7000), ["a1.txt"], 0),
    "two archives, bit in the second's signature": (flipped(small_zip("a1.txt") + small_zip("b1.txt"), last_end)(0),
                                                    ["a1.txt"], 1),
    # What follows the end record and holds no other archive means nothing, as to unzip, Python and bsdtar.
    "a line end behind": (small_zip("a1.txt") + b"\r\n", ["a1.txt"], 0),
    "other bytes behind": (small_zip("a1.txt") + b"\xff" * 100, ["a1.txt"], 0),
    "a comment that ends in the signature, bytes behind": (small_zip("a1.txt", comment=b"note PK\5\6") + b"PK" * 50,
                                                           ["a1.txt"], 0),
    "a comment that ends in the signature, an archive behind": (
        small_zip("a1.txt", comment=b"note PK\5\6") + small_zip("b1.txt", "b2.txt"), ["a1.txt"], 1),
    "a comment that ends in the signature, signatures behind": (
        small_zip("a1.txt", comment=b"note PK\5\6") + b"PK\5\6" * 25, ["a1.txt"], 1),
    "17 signatures in a comment": (small_zip("a1.txt", comment=b"PK\5\6" * 17 + b"-" * 40), ["a1.txt"], 0),
}


@pytest.mark.parametrize("case", END_RECORD_CASES)
def test_an_end_record_is_taken_where_its_directory_ends_and_else_named(brevikc, peer, work, case):
    raw, tested, status = END_RECORD_CASES[case]
    (work / "a.zip").write_bytes(raw)
    result = brevikc("-test", "a.zip", status=status)
    assert sorted(re.findall(r"Testing: (\S+)[^\n]* OK$", result.out, re.M)) == tested
    assert ("(W58) Warning! Problem reading .ZIP file" in result.err) == (status != 0), result.err
    listing = brevikc("-view", "a.zip", status=status).out
    assert all(name in listing for name in tested)
    brevikc("-extract", "a.zip", "out/", status=status)
    assert sorted(path.name for path in (work / "out").iterdir()) == tested


@pytest.mark.parametrize("behind, status", [(b"\n", 0), (b"\0\xff" * 50, 0), (small_zip("b1.txt"), 158)],
                         ids=["a line end", "padding", "another archive"])
def test_an_update_drops_a_line_end_behind_the_archive_but_keeps_another_archive(brevikc, work, behind, status):
    # A mailer or `echo >>` adds a line end, which a rewrite drops as zip does; another archive behind this one it
    # would lose, and so the update stops.
    raw = small_zip("a1.txt") + behind
    (work / "a.zip").write_bytes(raw)
    (work / "new.txt").write_text("new\n")
    result = brevikc("-add", "a.zip", "new.txt", status=status)
    assert says(result.err, f"a.zip ({len(behind)} bytes after its end record)") == (status != 0), result.err
    if status == 0:
        assert result.err == ""
        assert sorted(zipfile.ZipFile(work / "a.zip").namelist()) == ["a1.txt", "new.txt"]
        assert not (work / "a.zip").read_bytes().endswith(behind)
    else:
        assert (work / "a.zip").read_bytes() == raw


def test_a_self_extractor_is_no_damage_where_its_offsets_count_its_program(brevikc, peer, work):
    (work / "a.txt").write_bytes(b"a" * 1000)
    brevikc("-add", "a.zip", "a.txt")
    brevikc("-sfx", "a.zip")
    stub = (work / "a.exe").read_bytes()[: zipfile.ZipFile(work / "a.exe").infolist()[0].header_offset]
    assert len(stub) > 1000
    (work / "cat.exe").write_bytes(stub + (work / "a.zip").read_bytes())
    (work / "adjusted.exe").write_bytes((work / "cat.exe").read_bytes())
    peer("zip", "-qA", "adjusted.exe")
    for name in ("a.exe", "adjusted.exe"):
        assert brevikc("-test", name).err == ""
        peer("unzip", "-t", name)
    # As cat made it: unzip warns of the program's bytes, and so does a test, which reads the entry all the same.
    peer("unzip", "-t", "cat.exe", status=1)
    result = brevikc("-test", "cat.exe", status=1)
    assert says(result.err, f"cat.exe ({len(stub)} bytes before the archive, which its offsets do not count)")
    assert " OK" in result.out


MANY = {f"f{n:03}.txt": b"entry %d\n" % n * 20 for n in range(120)}


def many_zip():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in MANY.items():
            archive.writestr(name, data)
    return buffer.getvalue()


def end_field(at, change, layout="<I"):
    """The end record's field at `at` made what `change` makes of the archive and the field's value."""
    def damage(raw):
        changed = bytearray(raw)
        end = raw.rindex(b"PK\5\6")
        struct.pack_into(layout, changed, end + at, change(raw, struct.unpack_from(layout, raw, end + at)[0]))
        return bytes(changed)
    return damage


def central_length(raw, at):
    name_size, extra_size, comment_size = struct.unpack_from("<HHH", raw, at + 28)
    return 46 + name_size + extra_size + comment_size


def third_header_twice(raw):
    third = directory(raw)
    for _ in range(2):
        third += central_length(raw, third)
    return raw[: third + central_length(raw, third)] + raw[third:]


def in_two_places(change):
    return lambda raw: change(data_of("f100.txt"))(change(data_of("f010.txt"))(raw))


def header_written_twice(name, size):
    """The first `size` bytes of an entry's local header and data written twice."""
    def damage(raw):
        at = data_of(name)(raw) - 30 - len(name)
        return raw[: at + size] + raw[at:]
    return damage


# Where the end record's fields disagree with the headers, the headers that are found and agree are trusted: every
# entry that a header finds whole comes out, and what is wrong is named.
@pytest.mark.parametrize("damage, damaged, said, repaired", [
    (end_field(12, lambda raw, size: size - central_length(raw, directory(raw))), set(),
     "its end record gives its central directory 6426 bytes, its headers take 6480", 0),
    # The repair names the copy, which has no data of its own.
    (third_header_twice, set(), "its end record gives its central directory 6480 bytes, its headers take 6534", 150),
    (in_two_places(lambda find: cut_out(find, 1)), {"f010.txt", "f100.txt"},
     "its central directory lies 2 bytes before the place that its end record gives", 150),
    (in_two_places(lambda find: inserted_at(find, b"##")), {"f010.txt", "f100.txt"},
     "its central directory lies 4 bytes after the place that its end record gives", 150),
    # The copy in front holds the header whole and only the first of the data.
    (header_written_twice("f000.txt", 46), set(), "46 bytes before the archive, which its offsets do not count", 0),
    (header_written_twice("f010.txt", 46), set(),
     "its central directory lies 46 bytes after the place that its end record gives", 0),
], ids=["size short by the first header", "a header written twice", "bytes lost in two places",
        "bytes put in at two places", "the first local header and data written twice",
        "a local header and data written twice"])
def test_entries_that_headers_find_whole_are_kept_where_the_end_record_disagrees(brevikc, peer, work, damage, damaged,
                                                                                 said, repaired):
    (work / "a.zip").write_bytes(damage(many_zip()))
    result = brevikc("-test", "a.zip", status=1)
    assert says(result.err, f"a.zip ({said})"), result.err
    tested = set(re.findall(r"Testing: (\S+)[^\n]* OK$", result.out, re.M))
    assert set(MANY) - damaged <= tested and not tested & damaged  # the copy of a header is one entry more
    brevikc("-extract", "a.zip", "out/", status=1)
    for name in set(MANY) - damaged:
        assert (work / "out" / name).read_bytes() == MANY[name]
    brevikc("-fix=fixed.zip", "a.zip", status=repaired)
    peer("unzip", "-tq", "fixed.zip")
    with zipfile.ZipFile(work / "fixed.zip") as fixed:
        assert sorted(fixed.namelist()) == sorted(set(MANY) - damaged)
        assert all(fixed.read(name) == MANY[name] for name in fixed.namelist())


def central_field(name, at, layout, value):
    def damage(raw):
        central = raw.index(b"PK\1\2")
        while raw[central + 46 : central + 46 + len(name)] != name.encode():
            central = raw.index(b"PK\1\2", central + 4)
        changed = bytearray(raw)
        struct.pack_into(layout, changed, central + at, value)
        return bytes(changed)
    return damage


# What the directory holds that the local headers do not, links and modes, applies to every entry that is whole.
@pytest.mark.parametrize("damage, damaged, said", [
    (inserted_at(directory, bytes(22)), None, "22 bytes before its central directory, which its offsets do not count"),
    (cut_out(data_of("a.txt"), 10), "a.txt", "its central directory lies 10 bytes before the place that its end"),
    (central_field("t.txt", 34, "<H", 1), None, "t.txt names disk 2 of an archive in one piece"),
    # unzip warns of a set and reads on, as Python does.
    (end_field(4, lambda raw, disk: 1, "<H"), None,
     "its end record names it part 2 of a set, and it holds the whole archive"),
    (inserted_at(lambda raw: raw.rindex(b"PK\5\6"), b"1234567"), None,
     "7 bytes between its central directory and its end record"),
], ids=["bytes before the directory", "bytes lost from an entry", "a header names another disk",
        "the end record names another disk", "bytes before the end record"])
def test_entries_are_found_where_the_archive_has_moved_and_keep_what_the_directory_holds(brevikc, peer, work, damage,
                                                                                         damaged, said):
    (work / "a.txt").write_bytes(FILES["t/sub/text"])
    (work / "t.txt").write_bytes(b"target")
    os.symlink("t.txt", work / "l")
    (work / "x.sh").write_bytes(b"#!/bin/sh\n")
    (work / "x.sh").chmod(0o750)
    brevikc("-add", "-filetype=all", "a.zip", "a.txt", "t.txt", "l", "x.sh")
    (work / "b.zip").write_bytes(damage((work / "a.zip").read_bytes()))

    result = brevikc("-test", "b.zip", status=1)
    assert "(W58) Warning! Problem reading .ZIP file:" in result.err and says(result.err, f"b.zip ({said}")
    whole = {"a.txt", "t.txt", "l", "x.sh"} - {damaged}
    assert set(re.findall(r"Testing: (\S+)[^\n]* OK$", result.out, re.M)) == whole
    if damaged:
        assert re.search(rf"\(W(4|45)\) Warning! .*{damaged}", result.err)
    brevikc("-extract", "-filetype=all", "b.zip", "out/", status=1)
    assert os.readlink(work / "out/l") == "t.txt" and (work / "out/t.txt").read_bytes() == b"target"
    assert (work / "out/x.sh").stat().st_mode & 0o777 == 0o750
    if not damaged:
        assert (work / "out/a.txt").read_bytes() == FILES["t/sub/text"]


SIX = {f"{index}.txt": (b"line %d\n" % index) * 700 if index % 2 else random.Random(index).randbytes(3000)
       for index in range(6)}
# What writes an archive whose local headers are followed by their descriptors, or, for a file, by their data alone.
PIPE_WRITERS = {
    "zip -fz to a pipe": ["zip", "-q", "-fz"],
    "zip -fz -0 to a pipe": ["zip", "-q", "-fz", "-0"],
    "zip to a pipe": ["zip", "-q"],
    "Python deflated": (zipfile.ZIP_DEFLATED, False),
    "Python stored": (zipfile.ZIP_STORED, False),
    "Python Zip64 stored": (zipfile.ZIP_STORED, True),
    "Python LZMA": (zipfile.ZIP_LZMA, False),
    "zip to a file": None,
}


def written_by(writer, work):
    if writer is None:
        subprocess.run(["zip", "-q", "f.zip", *SIX], cwd=work, check=True)
        return (work / "f.zip").read_bytes()
    if isinstance(writer, list):
        return subprocess.run([*writer, "-", *SIX], cwd=work, check=True, stdout=subprocess.PIPE).stdout
    pipe = Pipe()
    with zipfile.ZipFile(pipe, "w", writer[0]) as made:
        for name, data in SIX.items():
            with made.open(name, "w", force_zip64=writer[1]) as entry:
                entry.write(data)
    return bytes(pipe.written)


# zip -fz to a pipe gives the directory's offset as 0xFFFFFFFF with no Zip64 end record to hold it; from a file, the
# reader of the directory then looks for the moved entries over that distance and finds none.
FILE_SENTINEL = pytest.mark.xfail(strict=True, reason="a moved entry is not looked for where the offset is 0xFFFFFFFF")


@pytest.mark.parametrize("cut", [False, True], ids=["2 bytes put in", "2 bytes cut out"])
@pytest.mark.parametrize("writer, source", [
    pytest.param(writer, source, id=f"{name}, from a {source}",
                 marks=[FILE_SENTINEL] if source == "file" and "-fz" in name else [])
    for name, writer in PIPE_WRITERS.items() for source in ("pipe", "file")])
def test_bytes_put_in_or_cut_out_of_an_entry_lose_no_other_entry(brevikc, work, writer, source, cut):
    for name, data in SIX.items():
        (work / name).write_bytes(data)
    raw = bytearray(written_by(writer, work))
    # The middle of the data of the third entry.
    local = [match.start() for match in re.finditer(rb"PK\x03\x04", raw)][2]
    name_size, extra_size = struct.unpack_from("<HH", raw, local + 26)
    at = local + 30 + name_size + extra_size + 20
    raw[at : at + 2 * cut] = b"" if cut else b"\x55\xaa"
    damaged, status = {"2.txt"}, 1
    # Without a descriptor, a pipe gives nothing to tell bytes put into the data from a damaged header behind them, and
    # the walk ends there, as it does for a damaged header.
    if writer is None and source == "pipe":
        damaged, status = {"2.txt", "3.txt", "4.txt", "5.txt"}, 150
    (work / "x.zip").write_bytes(raw)
    archive, given = (["-"], {"input": bytes(raw)}) if source == "pipe" else (["x.zip"], {})
    for command in (["-test", *archive], ["-extract", *archive, "out/"]):
        run = brevikc(*command, status=status, **given)
        # The entries named; a warning may name the archive too.
        named = set(re.findall(r"\(W\d+\) Warning! [^:\n]*: (?:out/)?(\S+)", run.err)) - {str(work / "x.zip")}
        assert "2.txt" in named and named <= damaged, run.err
        if command[0] == "-test":
            assert set(re.findall(r"Testing: (\S+)[ \b]* OK", run.out)) == set(SIX) - damaged, run.out
    # Every entry but the damaged one is written whole.
    assert {name for name in SIX if (work / "out" / name).is_file() and
            (work / "out" / name).read_bytes() == SIX[name]} == set(SIX) - damaged
