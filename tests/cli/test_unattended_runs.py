"""Runs that nobody watches: what a job asked for and did not get is said, and its status is not 0."""

import gzip
import io
import re
import subprocess
import tarfile
import zipfile

import pytest
from conftest import FAILURE

TEXT = b"plain text that must stay private\n"
NO_CIPHER = "(W46) Warning! Encryption algorithm is not available. Using: none"


@pytest.fixture(autouse=True)
def files(work):
    for name in ("b.txt", "c.txt", "sub/d.txt"):
        (work / name).parent.mkdir(exist_ok=True)
        (work / name).write_bytes(TEXT)
    (work / "names").write_text("b.txt\nabsent.txt\n")
    (work / "secret.txt").write_text("long enough\n")
    (work / "empty.txt").write_text("")
    (work / "dangling").symlink_to("nowhere")


def warnings(result):
    return re.findall(r"\(W(\d+)\) Warning! [^\n]*: ([^\n]*)", result.err)


def names_in(path):
    if path.suffix == ".zip":
        return sorted(zipfile.ZipFile(path).namelist())
    with tarfile.open(path) as archive:
        return sorted(archive.getnames())


@pytest.mark.parametrize(
    "line, status, named, stored",
    [
        ("-add m.zip absent.txt b.txt", 1, [("8", "absent.txt")], ["b.txt"]),
        ("-add m.zip absent.txt", 8, [("8", "absent.txt")], None),
        ("-add m.zip abs*.txt b.txt", 1, [("8", "abs*.txt")], ["b.txt"]),
        ("-add -recurse m.zip abs*.txt d.txt", 1, [("8", "abs*.txt")], ["d.txt"]),
        ("-add m.zip @names", 1, [("8", "absent.txt")], ["b.txt"]),
        ("-add m.tgz absent.txt b.txt", 1, [("8", "absent.txt")], ["b.txt"]),
        ("-add -move m.zip absent.txt c.txt", 1, [("8", "absent.txt")], ["c.txt"]),
        ("-add=update old.zip absent.txt c.txt", 1, [("8", "absent.txt")], ["b.txt", "c.txt"]),
        ("-add m.zip dangling b.txt", 1, [("75", "dangling")], ["b.txt"]),
        ("-add m.zip sub b.txt", 1, [("2", "sub")], ["b.txt"]),
        ("-add -recurse m.zip sub", 8, [("2", "sub")], None),
        ("-add -archiveeach=out absent.txt b.txt", 1, [("8", "absent.txt")], None),
        # Names that find files that are up to date, or left out on purpose, add nothing either; that is no mistake.
        ("-add=update old.zip b.txt c.txt", 0, [], ["b.txt", "c.txt"]),
        ("-add -exclude=b.txt m.zip b.txt c.txt", 0, [], ["c.txt"]),
        ("-add -recurse m.zip d.txt", 0, [], ["d.txt"]),
    ],
)
def test_each_named_source_that_finds_nothing_is_named(brevikc, work, line, status, named, stored):
    brevikc("-add", "old.zip", "b.txt")
    words = line.split()
    assert warnings(brevikc(*words, status=status)) == named
    if stored is not None:
        archive = next(word for word in words if word.startswith(("m.", "old.")))
        assert names_in(work / archive) == stored
    if "-move" in words:
        assert not (work / "c.txt").exists()
    if "-archiveeach=out" in words:
        assert [path.name for path in (work / "out").iterdir()] == ["b.txt.zip"]


@pytest.mark.parametrize(
    "line, status, named, stored",
    [
        ("-add m.zip .env lnk .lnk b.txt", 1, [".env hidden", "lnk slink", ".lnk hidden,slink"], ["b.txt"]),
        ("-add m.zip .env", 8, [".env hidden"], None),
        ("-add m.zip @types b.txt", 1, [".env hidden"], ["b.txt"]),
        ("-add -filetype=hidden m.tgz .env lnk", 1, ["lnk slink"], [".env"]),
        ("-add -archiveeach=out .env b.txt", 1, [".env hidden"], None),
        # A pattern asks for what the file types select, and is not a name.
        ("-add m.zip .e* b.txt", 0, [], ["b.txt"]),
    ],
)
def test_a_named_file_of_a_type_not_selected_is_named_with_the_type_that_takes_it(
    brevikc, work, line, status, named, stored
):
    (work / ".env").write_text("KEY=1\n")
    (work / "lnk").symlink_to("b.txt")
    (work / ".lnk").symlink_to("b.txt")
    (work / "types").write_text(".env\n")
    words = line.split()
    said = " ".join(brevikc(*words, status=status).err.split())
    found = re.findall(r"\(W109\) Warning! File type not selected: (\S+) \(-filetype=(\S+) takes it\)", said)
    assert [" ".join(each) for each in found] == named
    if stored is not None:
        assert names_in(work / next(word for word in words if word.startswith("m."))) == stored
    if "-archiveeach=out" in words:
        assert [path.name for path in (work / "out").iterdir()] == ["b.txt.zip"]


@pytest.mark.parametrize(
    "command", [["-extract", "-overwrite=all", "*.zip", "out/"], ["-test", "*.zip"], ["-view", "*.zip"]]
)
def test_each_of_several_archives_that_lacks_a_name_is_named(brevikc, work, command):
    brevikc("-add", "a.zip", "b.txt", "c.txt")
    brevikc("-add", "z.zip", "c.txt")
    assert "(W8)" not in brevikc(*command, "c.txt").err
    said = "".join(brevikc(*command, "c.txt", "b.txt", status=1).err.split())
    assert said.count("(W8)") == 1 and "".join(f"Cannot open file: b.txt (not in {work / 'z.zip'})".split()) in said
    if "out/" in command:
        assert sorted(path.name for path in (work / "out").iterdir()) == ["b.txt", "c.txt"]


def test_a_named_link_that_leads_nowhere_is_stored_as_a_pattern_stores_it(brevikc, work):
    stored = []
    for name, source in (("named.zip", "dangling"), ("found.zip", "dang*")):
        brevikc("-add", "-filetype=slink", "-links=none", name, source)
        stored.append([(info.filename, info.external_attr, zipfile.ZipFile(work / name).read(info))
                       for info in zipfile.ZipFile(work / name).infolist()])
    assert stored[0] == stored[1] and stored[0][0][0] == "dangling"


def plain_data(path):
    """What a file of a format that has no encryption holds for b.txt."""
    if path.suffix == ".gz":
        return gzip.decompress(path.read_bytes())
    with tarfile.open(path) as archive:
        return archive.extractfile("b.txt").read()


@pytest.mark.parametrize(
    "archive, options, status",
    [
        ("s.tgz", [], 1),
        ("s.tar", ["-cryptalgorithm=aes,256"], 1),
        ("s.tbz", [], 1),
        ("s.gz", [], 1),
        ("s.zip", [], 0),
        ("s.zip", ["-cryptalgorithm=aes,256"], 0),
        ("s.pgp", ["-archivetype=pgp"], 0),
    ],
)
def test_encryption_that_the_format_cannot_have_is_a_warning(brevikc, work, archive, options, status):
    result = brevikc("-add", "-passphrase=@secret.txt", *options, archive, "b.txt", status=status)
    assert (NO_CIPHER in result.err) == (status != 0)
    if status:
        assert plain_data(work / archive) == TEXT


def test_an_archive_written_unencrypted_against_the_request_is_not_sent(brevikc):
    # The server's port is closed: the transfer must not even be tried.
    result = brevikc("-add", "-passphrase=@secret.txt", "-ftp=localhost:1", "s.tgz", "b.txt", status=1)
    assert NO_CIPHER in result.err and re.search(r"\(W69\)[^(]*encryption warning\s46", result.err)


@pytest.mark.parametrize(
    "options, typed",
    [
        (["-passphrase=@empty.txt"], b""),
        (["-passphrase=short"], b""),
        (["-passphrase"], b""),
        # The question that checks the entry meets the end of the input.
        (["-passphrase"], b"long enough\n"),
        (["-archivetype=pgp", "-passphrase=short"], b""),
    ],
)
def test_the_end_of_the_input_at_the_passphrase_question_writes_nothing(brevikc, work, options, typed):
    before = sorted(work.iterdir())
    result = brevikc("-add", *options, "n", "b.txt", input=typed, status=255)
    assert "(W36)" not in result.err
    assert sorted(work.iterdir()) == before


def test_the_end_of_the_input_at_the_passphrase_question_of_an_extraction_ends_it(brevikc, work):
    brevikc("-add", "-passphrase=@secret.txt", "n.zip", "b.txt")
    brevikc("-extract", "n.zip", "out/", status=255)
    assert not list(work.glob("out/*"))


def test_a_passphrase_file_that_cannot_be_read_is_named_as_one(brevikc):
    for option, role in (("-passphrase", "the passphrase file"), ("-keypassphrase", "the key passphrase file")):
        result = brevikc("-add", f"{option}=@absent.txt", "n.zip", "b.txt", status=18)
        assert f"(E18) Could not load list file: absent.txt ({role})" in result.err


@pytest.fixture
def signer(vxcerttool, tmp_path):
    """Ann, whose private key in the database is protected by the passphrase "at-rest"."""
    script = """
        openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj /CN=Root -days 3650
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ann.key -out ann.pem -subj /CN=Ann \
            -CA root.pem -CAkey root.key
        openssl pkcs12 -export -in ann.pem -inkey ann.key -certfile root.pem -passout pass:transit -out ann.p12
    """
    subprocess.run(["sh", "-ec", script], cwd=tmp_path, check=True, capture_output=True)
    vxcerttool("-add", "-all", "-passin", "transit", "-passout", "at-rest", tmp_path / "ann.p12")


@pytest.mark.parametrize(
    "line, status",
    [
        ("-add -sign -certificate=Ann -silent=input s.zip b.txt", 72),
        ("-add -sign -certificate=Ann s.zip b.txt", 255),
        ("-sign=all -certificate=Ann -silent=input old.zip", 72),
    ],
)
def test_a_key_passphrase_that_cannot_be_asked_for_ends_the_run_with_nothing_written(brevikc, work, signer, line,
                                                                                      status):
    brevikc("-add", "old.zip", "c.txt")
    before = {path: path.read_bytes() for path in work.rglob("*") if path.is_file()}
    result = brevikc(*line.split(), status=status)
    assert result.err.count("BREVIK: (E") == 1 and "Warning!" not in result.err
    assert {path: path.read_bytes() for path in work.rglob("*") if path.is_file()} == before


def test_a_signature_that_the_format_cannot_have_is_a_warning(brevikc, signer):
    signing = ("-add", "-sign", "-certificate=Ann", "-keypassphrase=at-rest")
    assert "(W37) Warning! Cannot sign file: s.tgz" in brevikc(*signing, "s.tgz", "b.txt", status=1).err
    assert "Warning!" not in brevikc(*signing, "s.zip", "b.txt").err


@pytest.mark.parametrize(
    "options, read",
    [
        ([], lambda data: zipfile.ZipFile(io.BytesIO(data)).read("b.txt")),
        (["-archivetype=tar"], lambda data: tarfile.open(fileobj=io.BytesIO(data)).extractfile("b.txt").read()),
        (["-archivetype=gzip"], gzip.decompress),
    ],
)
def test_a_lone_dash_as_the_archive_is_standard_output_and_input(brevikc, work, options, read):
    before = sorted(work.iterdir())
    written = brevikc("-add", *options, "-", "b.txt").data
    assert sorted(work.iterdir()) == before
    assert read(written) == TEXT
    assert "b.txt" in brevikc("-view", *options, "-", input=written).out


@pytest.mark.parametrize("line", ["-delete - b.txt", "-comment=all -", "-add=freshen - b.txt", "-test -"])
def test_a_lone_dash_is_a_stream_for_every_command(brevikc, work, line):
    # Whatever the extension setting: standard input has no archive to change or test here.
    streamed = brevikc(*line.split(), "-noarchiveextension", status=FAILURE).status
    brevikc(*line.split(), status=streamed)
    assert not list(work.glob("-*"))


def make_archive(peer, work, name):
    members = {"b.txt": TEXT, "c.txt": TEXT, "sub/d.txt": TEXT}
    if name.endswith(".zip"):
        with zipfile.ZipFile(work / name, "w") as archive:
            for member, data in members.items():
                archive.writestr(member, data)
    elif name.endswith(".tgz"):
        with tarfile.open(work / name, "w:gz") as archive:
            archive.add(work / "sub", "sub", recursive=False)
            for member in members:
                archive.add(work / member, member)
    else:
        peer("7z", "a", "-bd", name, *members)


@pytest.mark.parametrize(
    "command, archive, names, status, named, left",
    [
        ("-extract", "m.zip", "b.txt absent.txt out/", 1, ["absent.txt"], ["b.txt"]),
        ("-extract", "m.tgz", "b.txt abs*.txt out/", 1, ["abs*.txt"], ["b.txt"]),
        ("-extract", "m.7z", "b.txt absent.txt out/", 1, ["absent.txt"], ["b.txt"]),
        ("-extract", "m.zip", "@names out/", 1, ["absent.txt"], ["b.txt"]),
        ("-extract", "m.zip", "absent.txt out/", 9, ["absent.txt"], None),
        ("-test", "m.zip", "b.txt absent.txt", 1, ["absent.txt"], None),
        ("-test", "m.tgz", "absent.txt sub/*", 1, ["absent.txt"], None),
        ("-view", "m.zip", "b.txt absent.txt sub/nothing", 1, ["absent.txt", "sub/nothing"], None),
        ("-view", "m.7z", "b.txt absent.txt", 1, ["absent.txt"], None),
        ("-delete", "m.zip", "b.txt absent.txt", 1, ["absent.txt"], ["c.txt", "sub/d.txt"]),
        ("-delete", "m.tgz", "b.txt absent.txt", 1, ["absent.txt"], ["c.txt", "sub", "sub/d.txt"]),
        ("-comment", "m.zip", "b.txt absent.txt", 1, ["absent.txt"], None),
        ("-verifyencryption=none", "m.zip", "b.txt absent.txt", 1, ["absent.txt"], None),
        # A name that another criterion turns away, or that a pattern also matches, has selected something.
        ("-extract -exclude=b.txt", "m.zip", "b.txt c.txt out/", 0, [], ["c.txt"]),
        ("-view -exclude=b.txt", "m.tgz", "b.txt c.txt", 0, [], None),
        ("-extract", "m.zip", "*.txt b.txt out/", 0, [], ["b.txt", "c.txt", "sub/d.txt"]),
        ("-test", "m.7z", "b.txt *.txt", 0, [], None),
    ],
)
def test_each_name_that_selects_no_entry_is_named(brevikc, peer, work, command, archive, names, status, named, left):
    make_archive(peer, work, archive)
    command, *options = command.split()
    result = brevikc(command, *options, archive, *names.split(), status=status, input="a comment\n")
    assert warnings(result) == [("8", name) for name in named]
    if command == "-delete":
        assert names_in(work / archive) == left
    elif left is not None:
        out = work / "out"
        assert sorted(str(path.relative_to(out)) for path in out.rglob("*") if path.is_file()) == left
