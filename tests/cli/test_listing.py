"""Listings and progress lines of a small fixed archive, column by column."""

import io
import random
import re
import subprocess
import tarfile
import zipfile

import pytest

FILES = [("one.txt", b"first\n", zipfile.ZIP_STORED), ("sub/two.txt", b"second line\n" * 100, zipfile.ZIP_DEFLATED)]
DATE, TIME = "01/02/2020", "13:04"


@pytest.fixture
def fixed(work):
    with zipfile.ZipFile(work / "fixed.zip", "w") as archive:
        for name, data, method in FILES:
            info = zipfile.ZipInfo(name, (2020, 1, 2, 13, 4, 6))
            info.compress_type, info.create_system, info.external_attr = method, 3, 0o100644 << 16
            archive.writestr(info, data)
    with zipfile.ZipFile(work / "fixed.zip") as archive:
        return {info.filename: info for info in archive.infolist()}


def size(count):
    return f"{count}B".rjust(8)


def ratio(whole, compressed):
    saving = 1000 - compressed * 1000 // whole
    return f"{saving // 10:2}.{saving % 10}%"


def method(info):
    return "Stored" if info.compress_type == zipfile.ZIP_STORED else "DeflatN"


def listing(brevikc, layout):
    """The lines from the column header, or from the first block, on."""
    lines = brevikc(f"-view={layout}", "fixed.zip").out.rstrip("\n").splitlines()
    return lines[next(index for index, line in enumerate(lines) if line.startswith(("  Length ", "         File "))) :]


def test_each_layout_has_its_columns(brevikc, fixed):
    # The tree lists a folder's files before those of the root.
    items = [fixed["sub/two.txt"], fixed["one.txt"]]
    whole = sum(info.file_size for info in items)
    packed = sum(info.compress_size for info in items)

    def start(info):
        return f"{size(info.file_size)} {method(info):<7} {size(info.compress_size)}"

    def sized(info):
        return f"{start(info)} {ratio(info.file_size, info.compress_size)} {DATE} {TIME:>6}"

    normal = [f"{sized(i)} {i.CRC:8x} 0644  {i.filename}" for i in items]
    assert listing(brevikc, "normal") == [
        "  Length Method     Size  Ratio    Date     Time   CRC-32  Mode   Name",
        "  ------ ------     ----  -----    ----     ----   ------  ----   ----",
        *normal,
        "  ------            ----  -----                                   ----",
        f"{size(whole):>6}         {size(packed):>6} {ratio(whole, packed)}{' ' * 33}{len(items):6}",
    ]
    brief = [f"{sized(i)} {i.filename}" for i in items]
    assert listing(brevikc, "brief") == [
        "  Length Method     Size  Ratio    Date     Time  Name",
        "  ------ ------     ----  -----    ----     ----  ----",
        *brief,
        "  ------            ----  -----                   ----",
        f"{size(whole):>6}         {size(packed):>6} {ratio(whole, packed)}{' ' * 17}{len(items):6}",
    ]
    security = [f"{start(i)} {' ':<11} --- {DATE} {TIME:>6} {i.filename}" for i in items]
    assert listing(brevikc, "security") == [
        "  Length Method     Size  Encryption  Flag   Date     Time  Name",
        "  ------ ------     ----  ----------  ----   ----     ----  ----",
        *security,
        "  ------            ----                                    ----",
        f"{size(whole):>6}         {size(packed):>6}{' ' * 31}{len(items):6}",
    ]


def test_details_show_one_block_an_item(brevikc, fixed):
    info = fixed["sub/two.txt"]
    block = listing(brevikc, "details")
    assert block[: block.index("")] == [
        "         File Name: sub/two.txt",
        "         File Type: binary",
        "        Attributes: -rw-r--r--",
        "     Date and Time: Thursday, January 02, 2020 13:04:06",
        "Compression Method: DeflatN",
        f"   Compressed Size: {info.compress_size}",
        " Uncompressed Size: 1,200",  # The listing groups digits as the locale does.
        f"       Compression:  {ratio(1200, info.compress_size)} - 0.{info.compress_size * 8000 // 1200:03} bits/byte",
        f"  32 bit CRC value: {info.CRC:08x}",
        "Version created by: 2.0",
        " Needed to extract: 2.0 or later",
        f" Disk number start: 0 offset {info.header_offset}",
    ]
    assert f"  32 bit CRC value: {fixed['one.txt'].CRC:08x}" in block


def test_progress_lines_end_with_their_verdicts(brevikc, fixed):
    def lines(*args):
        return [line for line in brevikc(*args).out.splitlines() if line.startswith((" ", "Testing: "))]

    def row(start, name):
        # The next column starts 13 places after the name, or one blank behind it; the percentage then comes and goes.
        return start + name + " " * max(13 - len(name), 1) + "   \b\b\b   \b\b\b OK"

    assert lines("-test", "fixed.zip") == [row("Testing: ", "sub/two.txt"), row("Testing: ", "one.txt")]
    assert lines("-extract", "fixed.zip", "out/") == [
        row("    Inflating: ", "out/sub/two.txt"),
        row("    Unstoring: ", "out/one.txt"),
    ]


def test_security_shows_the_cipher_and_the_kinds_of_key(brevikc, work):
    (work / "f").write_text("some text\n")
    brevikc("-add", "-pass=long enough", "traditional.zip", "f")
    brevikc("-add", "-pass=long enough", "-cryptalg=aes", "strong.zip", "f")
    rows = {name: brevikc("-view=security", name).out for name in ("traditional.zip", "strong.zip")}
    assert re.search(r" TALMEX[ ()\d]{5} -P- ", rows["traditional.zip"])
    assert f" {'AES (256)':<11} -P- " in rows["strong.zip"]


def test_each_row_shows_its_own_time_and_its_whole_name(brevikc, work):
    # Neighbours that share a time and one that does not; a name far longer than a line is not wrapped.
    entries = [
        ("a.txt", (2020, 1, 2, 13, 4, 6)),
        ("b.txt", (2020, 1, 2, 13, 4, 6)),
        ("c" * 100, (2021, 11, 12, 9, 58, 10)),
        ("d.txt", (2020, 1, 2, 13, 4, 6)),
    ]
    with zipfile.ZipFile(work / "times.zip", "w") as archive:
        for name, when in entries:
            archive.writestr(zipfile.ZipInfo(name, when), b"")
    rows = [line for line in brevikc("-view=brief", "times.zip").out.splitlines() if line.endswith((".txt", "ccc"))]

    def columns(name, when):
        year, month, day, hour, minute, _ = when
        return f"{month:02}/{day:02}/{year} {f'{hour:2}:{minute:02}':>6} {name}"

    assert [row[row.index("%") + 2 :] for row in rows] == [columns(*entry) for entry in entries]


def test_size_limits_choose_the_rows(brevikc, work):
    with zipfile.ZipFile(work / "sizes.zip", "w") as archive:
        for name, length in (("small.txt", 10), ("middle.txt", 1000), ("large.txt", 5000)):
            archive.writestr(zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6)), b"x" * length)

    def names(*limits):
        rows = brevikc("-view=brief", *limits, "sizes.zip").out.splitlines()
        return sorted(row.split()[-1] for row in rows if row.endswith(".txt"))

    assert names() == ["large.txt", "middle.txt", "small.txt"]
    assert names("-larger=500") == ["large.txt", "middle.txt"]
    assert names("-larger=500", "-smaller=4000") == ["middle.txt"]


def test_a_long_listing_comes_before_the_error_that_ends_it(brevikc, work):
    # A stream is listed while it is read. Far more rows than go out in one piece share a pipe with the error about
    # the cut: every row comes whole, in the order of the archive, and before the error.
    members = io.BytesIO()
    with tarfile.open(fileobj=members, mode="w:gz") as archive:
        for index in range(3000):
            member = tarfile.TarInfo(f"d{index // 100:02}/f{index:05}.txt")
            member.size, member.mtime = 200, 1_600_000_000
            archive.addfile(member, io.BytesIO(random.Random(index).randbytes(200)))
    whole = members.getvalue()
    process = subprocess.run(
        brevikc.argv("-view=brief", "-noarchiveextension", "-archivetype=tgz", "-"),
        cwd=work,
        env=brevikc.env,
        input=whole[: len(whole) // 2],
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT,
        start_new_session=True,
    )
    lines = process.stdout.decode().splitlines()
    rows = [index for index, line in enumerate(lines) if line.endswith(".txt")]
    error = next(index for index, line in enumerate(lines) if line.startswith("BREVIK: (E"))
    names = [f"d{index // 100:02}/f{index:05}.txt" for index in range(len(rows))]
    assert process.returncode != 0 and len(rows) > 1000
    assert [lines[index].split()[-1] for index in rows] == names
    assert rows[-1] < error


@pytest.mark.parametrize("command", ["-view", "-test", "-extract"])
@pytest.mark.parametrize(
    "spoiled, status",
    [(None, 0), (3, 150), (18, 150), (26, 150)],
    ids=["whole", "signature", "compressed-size", "name-length"],
)
def test_a_damaged_entry_of_a_piped_zip_is_never_passed_over(brevikc, work, command, spoiled, status):
    # Read from a pipe, the entries are found by their local headers alone. One that is damaged must end the command
    # with an error, not vanish from a listing or an extraction that then reports success.
    names = [f"f{index:02}.txt" for index in range(40)]
    piped = io.BytesIO()
    with zipfile.ZipFile(piped, "w") as archive:
        for name in names:
            archive.writestr(zipfile.ZipInfo(name, (2020, 1, 2, 13, 4, 6)), name.encode() * 3)
    data = bytearray(piped.getvalue())
    if spoiled is not None:
        with zipfile.ZipFile(piped) as archive:
            data[archive.getinfo(names[20]).header_offset + spoiled] ^= 0x40
    target = ["out/"] if command == "-extract" else []
    result = brevikc(command, "-noarchiveextension", "-", *target, input=bytes(data), status=status)
    if target:
        found = sorted(path.name for path in (work / "out").iterdir()) if (work / "out").exists() else []
    else:
        found = list(dict.fromkeys(re.findall(r"\bf\d\d\.txt\b", result.out)))
    if spoiled is None:
        assert found == names and "BREVIK: (E" not in result.text
    else:
        assert found[:20] == names[:20] and names[39] not in found
        assert "(E150) Errors encountered reading ZIP archive" in result.err


@pytest.mark.parametrize(
    "arguments, status",
    [
        (["-view", "fixed.zip"], 11),
        (["fixed.zip"], 11),
        (["-test", "fixed.zip"], 11),
        (["-messagedigest", "fixed.zip"], 11),
        (["-verifyencryption=none", "fixed.zip"], 11),
        (["-add", "-preview", "new.zip", "fixed.zip"], 11),
        (["-listhashalgorithms"], 11),
        (["-console", "fixed.zip"], 11),
        # Silent, the status alone tells.
        (["-console", "-silent", "fixed.zip"], 11),
        (["-version"], 11),
        # Files on disk are the work here, and what is shown on the way is not.
        (["-extract", "fixed.zip", "out/"], 0),
        (["-test", "-silent", "fixed.zip"], 0),
    ],
)
def test_a_listing_that_cannot_be_written_fails(brevikc, fixed, work, arguments, status):
    with open("/dev/full", "wb") as full:
        run = subprocess.run(brevikc.argv(*arguments), cwd=work, env=brevikc.env, stdout=full, stderr=subprocess.PIPE)
    assert run.returncode == status, run.stderr
    assert ("(E11) Disk full, file: -\n" in run.stderr.decode()) == (status == 11 and "-silent" not in arguments)


def test_a_listing_into_a_log_that_cannot_be_written_fails(brevikc, fixed):
    assert brevikc("-view", "-log=/dev/full", "fixed.zip", status=11).err.endswith("Disk full, file: /dev/full\n")
