"""Names from an archive reach the terminal with their control characters escaped, and the disk as they are."""

import io
import os
import re
import tarfile
import zipfile

import pytest

HOSTILE = {
    "esc\x1b[2Jclear.txt": "esc\\x1b[2Jclear.txt",
    "cr\rover.txt": "cr\\x0dover.txt",
    "lf\nBREVIK: (E1) forged.txt": "lf\\x0aBREVIK: (E1) forged.txt",
    "c1\x9bcsi\x7f.txt": "c1\\x9bcsi\\x7f.txt",
}
ORDINARY = ["plain name \u00fcn\u00ef \u65e5\u672c.txt", "sub/back\\slash.txt"]
NAMES = [*HOSTILE, *ORDINARY]
SHOWN = {**HOSTILE, **{name: name for name in ORDINARY}}
CORRUPT = "bad\x1b]0;title\x07.txt"
LINK, TARGET = "link", "target\x1b[8m"

# The program's own output holds line ends and, for the percentage that comes and goes, backspaces.
RAW_CONTROL = re.compile(rb"[\x00-\x07\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]")


def content(name):
    return b"data of " + name.encode()


def make_zip(path):
    with zipfile.ZipFile(path, "w") as archive:
        for name in NAMES:
            archive.writestr(name, content(name))
        archive.getinfo(NAMES[0]).comment = b"first line\nsecond\x1b[31m"
        archive.comment = b"archive\x1b[5m note\x13 here"
        archive.writestr(CORRUPT, b"payload-crc")
    path.write_bytes(path.read_bytes().replace(b"payload-crc", b"PAYLOAD-crc"))


def make_tar(path):
    with tarfile.open(path, "w", format=tarfile.PAX_FORMAT) as archive:
        for name in NAMES:
            member = tarfile.TarInfo(name)
            member.size, member.mtime = len(content(name)), 1_600_000_000
            archive.addfile(member, io.BytesIO(content(name)))
        link = tarfile.TarInfo(LINK)
        link.type, link.linkname = tarfile.SYMTYPE, TARGET
        archive.addfile(link)


def run(brevikc, *args):
    result = brevikc(*args, status=None)
    for stream in (result.data, result.err.encode()):
        assert not RAW_CONTROL.search(stream), stream
    return result, result.text


@pytest.mark.parametrize("kind", ["zip", "tar"])
def test_listing_progress_and_warnings_escape_control_characters(brevikc, work, kind):
    archive = work / f"hostile.{kind}"
    (make_zip if kind == "zip" else make_tar)(archive)
    expected = [*NAMES, CORRUPT] if kind == "zip" else NAMES

    for layout in ("normal", "brief", "security"):
        _, text = run(brevikc, f"-view={layout}", archive)
        rows = [line for line in text.splitlines() if line.endswith(".txt")]
        shown = [SHOWN.get(name, "bad\\x1b]0;title\\x07.txt") for name in expected]
        assert len(rows) == len(expected)
        assert all(any(row.endswith(f" {name}") for row in rows) for name in shown), rows

    _, details = run(brevikc, "-view=details", archive)
    for name in NAMES:
        assert f"         File Name: {SHOWN[name]}\n" in details
    if kind == "zip":
        assert "           Comment: first line\nsecond\\x1b[31m\n" in details
        assert "archive\\x1b[5m note here" in details
    else:
        assert "  Symbolic Link To: target\\x1b[8m\n" in details

    _, tested = run(brevikc, "-test", archive)
    extracted_result, extracted = run(brevikc, "-extract", archive, "out/")
    for name in NAMES:
        assert f"Testing: {SHOWN[name]} " in tested
        assert f"    Unstoring: out/{SHOWN[name]} " in extracted
    if kind == "zip":
        for output in (tested, extracted):
            assert "BREVIK: (W4) Warning! File fails CRC check: bad\\x1b]0;title\\x07.txt\n" in output
    # Only the damaged entry makes the run end with a warning.
    assert extracted_result.status == (1 if kind == "zip" else 0)

    # What lands on the disk keeps the names and links that the archive holds.
    out = work / "out"
    on_disk = sorted(str(path.relative_to(out)) for path in out.rglob("*") if path.is_file() or path.is_symlink())
    assert sorted(on_disk) == sorted([*expected, *([LINK] if kind == "tar" else [])])
    for name in NAMES:
        assert (out / name).read_bytes() == content(name)
    if kind == "tar":
        assert os.readlink(out / LINK) == TARGET


@pytest.mark.parametrize("threads", [[], ["-mt=2"]])
def test_adding_escapes_the_progress_lines_but_stores_the_names_as_they_are(brevikc, work, threads):
    names = [name for name in NAMES if "/" not in name]
    for name in names:
        (work / name).write_bytes(content(name))
    _, text = run(brevikc, "-add", *threads, "new.zip", *names)
    for name in names:
        assert f"  Adding File: {SHOWN[name]} " in text
    with zipfile.ZipFile(work / "new.zip") as archive:
        assert sorted(archive.namelist()) == sorted(names)
        assert all(archive.read(name) == content(name) for name in names)


def test_a_certificate_name_is_shown_as_every_other_name(brevikc, vxcerttool, peer):
    peer("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "evil.key", "-out", "evil.pem",
         "-utf8", "-subj", "/CN=evil\x1b[2Jname\x7fend")
    vxcerttool("-add", "-store", "addressbook", "evil.pem")
    listing = brevikc("-listcertificates=addressbook").data
    assert not RAW_CONTROL.search(listing), listing
    assert b" evil\\x1b[2Jname\\x7fend\n" in listing
