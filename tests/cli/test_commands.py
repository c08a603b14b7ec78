"""Every command: its main path, and its status when it fails."""

import bz2
import gzip
import hashlib
import io
import os
import random
import re
import signal
import socket
import struct
import subprocess
import tarfile
import threading
import time
import zipfile
import zlib

import pytest
from conftest import AS_UNKNOWN_USER, BIN, FAILURE, SANITIZER_OPTIONS, Program, files_held_open, says
from handmade import lha_entry, rar5, rar5_entry

TEXT = b"some text\n" * 100
SECRET = "-passphrase=long enough"


def contents(archive):
    with zipfile.ZipFile(io.BytesIO(archive) if isinstance(archive, bytes) else archive) as opened:
        return {name: opened.read(name) for name in opened.namelist()}


def make_zip(path, entries):
    with zipfile.ZipFile(path, "w") as archive:
        for name, data in entries.items():
            archive.writestr(name, data)
    return path


def snapshot(folder):
    """Everything about a tree that an archive should keep."""
    found = {}
    for path in folder.rglob("*"):
        status = path.lstat()
        data = path.read_bytes() if path.is_file() else None
        found[path.relative_to(folder)] = os.readlink(path) if path.is_symlink() else (status.st_mode, int(status.st_mtime), data)
    return found


@pytest.fixture(autouse=True)
def archive(work):
    (work / "f").write_bytes(TEXT)
    (work / "junk.zip").write_bytes(b"no archive at all\n" * 20)
    return make_zip(work / "a.zip", {"one.txt": b"first\n", "sub/two.txt": b"second\n"})


@pytest.fixture
def damaged(work, archive):
    """An archive with a wrong byte in the data of one.txt."""
    (work / "bad.zip").write_bytes(archive.read_bytes().replace(b"first", b"fjrst"))
    return "bad.zip"


@pytest.mark.parametrize("name", ["t.zip", "t.tar"])
def test_a_tree_comes_back_unchanged(brevikc, work, name):
    tree = work / "in/tree"
    for folder in ("empty", ".hidden/deep", "größe/日本語"):
        (tree / folder).mkdir(parents=True)
    for index, file in enumerate(("plain", ".dot", ".hidden/deep/x", "größe/日本語/ü.txt", "with blank", "star*")):
        (tree / file).write_bytes(TEXT[:index * 100])
        (tree / file).chmod((0o644, 0o600, 0o755, 0o444)[index % 4])
    for link, target in {"link": "plain", "to folder": "größe", "dangling": "nowhere"}.items():
        (tree / link).symlink_to(target)
    (tree / "empty").chmod(0o700)
    for index, path in enumerate((work / "in").rglob("*")):
        os.utime(path, (1_500_000_001 + index,) * 2, follow_symlinks=False)

    brevikc("-add", "-directories", "-filetype=all", f"../{name}", "*", cwd=work / "in")
    brevikc("-extract", "-directories", "-filetype=all", name, "out/")
    assert snapshot(work / "out") == snapshot(work / "in")


def default_access_list(folder, permissions):
    """Gives `folder` a default access list of owner, group and others, which new files take instead of the umask."""
    entries = ((0x01, permissions >> 6), (0x04, (permissions >> 3) & 7), (0x20, permissions & 7))
    os.setxattr(folder, "system.posix_acl_default",
                struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, bits, 0xFFFFFFFF) for tag, bits in entries))


@pytest.mark.parametrize("umask, folder_list", [(0o022, None), (0o077, None), (0o000, None), (0o022, 0o777),
                                                (0o022, 0o600)])
def test_extracted_files_have_the_stored_modes_whatever_a_new_file_gets(brevikc, work, umask, folder_list):
    modes = {"a": 0o644, "b": 0o600, "c": 0o666, "d": 0o755, "e": 0o640, "f": 0o400}
    with zipfile.ZipFile(work / "m.zip", "w") as archive:
        for name, mode in modes.items():
            info = zipfile.ZipInfo(f"m/{name}", date_time=(2020, 1, 2, 3, 4, 6))
            info.create_system, info.external_attr = 3, (0o100000 | mode) << 16
            archive.writestr(info, TEXT)
    (work / "out/m").mkdir(parents=True)
    if folder_list is not None:
        default_access_list(work / "out/m", folder_list)
    masked = Program(["sh", "-c", f"umask {umask:03o} && exec \"$0\" \"$@\"", *brevikc.command], work, brevikc.env)
    masked("-extract", "-directories", "m.zip", "out/")
    # The umask limits what the archive asks for, whatever the folder would give a new file.
    assert {path.name: path.stat().st_mode & 0o7777 for path in (work / "out/m").iterdir()} == {
        name: mode & ~umask for name, mode in modes.items()}


def test_threads_store_the_same_hard_links_as_one_thread(brevikc, work):
    tree = work / "in/s"
    chance = random.Random(11)
    files = []
    for index in range(300):
        path = tree / f"d{index % 7}" / f"f{index:03}"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(chance.randbytes(chance.randrange(1, 30000)))
        files.append(path)
    # Names side by side, which two threads take at the same time, and names far apart.
    for index, target in enumerate(files[::10]):
        os.link(target, target.with_name(f"{target.name}-again"))
        os.link(target, tree / f"d{index % 3}" / f"z{index:03}")

    entries = {}
    for threads in ([], ["-mt=8"]):
        brevikc("-add", *threads, "-directories", "-filetype=hlink", f"../l{len(threads)}.zip", "s/*", cwd=work / "in")
        with zipfile.ZipFile(work / f"l{len(threads)}.zip") as archive:
            entries[len(threads)] = {info.filename: info.file_size for info in archive.infolist()}
    inodes = {path.stat().st_ino for path in tree.rglob("*") if path.is_file()}
    assert len(entries[1]) == len(entries[0]) == 300 + 60
    assert sum(size > 0 for size in entries[0].values()) == len(inodes)
    assert entries[1] == entries[0]

    brevikc("-extract", "-directories", "l1.zip", "out/")
    for path in tree.rglob("*"):
        copy = work / "out" / path.relative_to(work / "in")
        if path.is_file():
            assert copy.read_bytes() == path.read_bytes()
            assert copy.stat().st_nlink == path.stat().st_nlink, path


@pytest.mark.parametrize("written", ["file", "pipe"])
def test_hard_links_come_back_as_links_from_a_file_and_a_pipe(brevikc, work, written):
    """Only the directory at the end says which entries are hard links: a pipe meets them as empty files first."""
    (work / "in/d").mkdir(parents=True)
    (work / "in/f").write_bytes(b"shared data\n")
    os.link(work / "in/f", work / "in/g")
    os.link(work / "in/f", work / "in/d/h")
    (work / "in/alone").write_bytes(b"")
    names = ["f", "g", "d/h", "alone"]
    if written == "pipe":
        raw = brevikc("-add", "-directories", "-filetype=hlink", "-noarchiveextension", "-", *names, cwd=work / "in").data
        (work / "l.zip").write_bytes(raw)
    else:
        brevikc("-add", "-directories", "-filetype=hlink", "../l.zip", *names, cwd=work / "in")
        raw = (work / "l.zip").read_bytes()

    for source, archive, given in (("file", "l.zip", {}), ("pipe", "-", {"input": raw})):
        brevikc("-extract", "-directories", archive, f"{source}/", **given)
        out = work / source
        assert {name: (out / name).read_bytes() for name in names} == {
            "f": b"shared data\n", "g": b"shared data\n", "d/h": b"shared data\n", "alone": b""}
        assert (out / "f").stat().st_ino == (out / "g").stat().st_ino == (out / "d/h").stat().st_ino, source
        assert (out / "f").stat().st_nlink == 3 and (out / "alone").stat().st_nlink == 1
        tested = brevikc("-test", archive, **given)
        assert [line.split()[-1] for line in tested.out.splitlines() if line.startswith("Testing: ")] == ["OK"] * 4
    # From a file the link alone brings its data; a pipe has passed them before it learns that they are needed.
    alone = brevikc("-extract", "-", "link/", "g", input=raw, status=1)
    assert "(W75) Warning! Unable to resolve link: g" in alone.err, alone.err
    assert not (work / "link/g").exists()


def renamed_in_headers(raw, old, new, local=True, central=True):
    """The ZIP with the name fields of an entry changed, and nothing else: not the name that a link record holds."""
    data = bytearray(raw)
    for signature, length_at, name_at, wanted in ((b"PK\x03\x04", 26, 30, local), (b"PK\x01\x02", 28, 46, central)):
        start = data.find(signature)
        while wanted and start >= 0:
            length = struct.unpack_from("<H", data, start + length_at)[0]
            if data[start + name_at:start + name_at + length] == old:
                data[start + name_at:start + name_at + length] = new
            start = data.find(signature, start + 4)
    return bytes(data)


def test_a_hard_link_is_named_where_its_own_header_is_damaged_or_its_target_is_no_entry(brevikc, work):
    (work / "in").mkdir()
    (work / "in/one").write_bytes(b"shared data\n")
    os.link(work / "in/one", work / "in/two")
    brevikc("-add", "-filetype=hlink", "../l.zip", "one", "two", cwd=work / "in")
    raw = (work / "l.zip").read_bytes()
    with zipfile.ZipFile(io.BytesIO(raw)) as archive:
        data, link = sorted((info.file_size == 0, info.filename) for info in archive.infolist())
    data, link = data[1], link[1]

    # The extraction reads the link's own header to make the link, and so does the test.
    (work / "damaged.zip").write_bytes(renamed_in_headers(raw, link.encode(), b"xxx", central=False))
    for command in (("-test",), ("-extract", "damaged/")):
        result = brevikc(command[0], "damaged.zip", *command[1:], status=1)
        assert f"(W5) Warning! File header is damaged: {'damaged/' * (len(command) > 1)}{link}\n" in result.err, command
    assert (work / "damaged" / data).exists() and not (work / "damaged" / link).exists()

    # From a pipe as from a file: only the directory at the end tells that the link finds no data.
    lost = renamed_in_headers(raw, data.encode(), b"new")
    (work / "lost.zip").write_bytes(lost)
    for source, piped in (("lost.zip", b""), ("-", lost)):
        folder = work / ("file" if piped == b"" else "pipe")
        for command in (("-test",), ("-extract", f"{folder}/")):
            result = brevikc(command[0], source, *command[1:], input=piped, status=1)
            assert f"(W75) Warning! Unable to resolve link: {link}\n" in result.err, (source, command)
        assert (folder / "new").read_bytes() == b"shared data\n" and not (folder / link).exists(), source
    assert link not in brevikc("-test", "-", "new", input=lost).text


@pytest.mark.parametrize(
    "line, status",
    [
        ("-add", 6),
        ("-add n.zip absent", 8),
        ("-add junk.zip f", 34),
        ("-add absent/n.zip f", 14),
        ("-add n.gz f a.zip", 77),
        ("-add=freshen absent.zip f", 12),
        ("-add=freshen -noarchiveextension - f", 14),
        ("-add=freshen -listfile=list absent.zip f", 13),
        ("-add -listfile=absent/list n.zip f", 7),
        ("-add -archiveeach absent", 8),
        ("-delete a.zip", 10),
        ("-delete a.zip absent", 8),
        ("-delete -noarchiveextension - f", 14),
        ("-comment=all absent.zip", 12),
        ("-comment=all -noarchiveextension -", 14),
        ("-header -noarchiveextension -", 14),
        ("-header=text junk.zip", 34),
        ("-sign=all a.zip", 87),
        ("-view absent.zip", 12),
        ("-view absent*.zip", 12),
        ("-view junk.zip", 34),
        ("-view a.zip absent", 9),
        ("-test absent.zip", 12),
        ("-test -authenticate a.zip", 86),
        ("-test -authenticate -archivetype=pgp -noarchiveextension a.zip", 86),
        ("-extract a.zip absent", 9),
        ("-console junk.zip", 34),
        ("-messagedigest a.zip absent", 9),
        ("-print=absent/device a.zip", 16),
        ("-verifyencryption=passphrase a.zip", 98),
        ("-verifyencryption=none absent.zip", 12),
        ("-fix=n absent.zip", 13),
        ("-fix=n junk.zip", 150),
        ("-fix=a a.zip", 16),
        ("-encode absent.zip", 65),
        ("-sfx absent.zip", 12),
        ("-sfx -namesfx=a.zip a.zip", 14),
        ("-ftp=localhost absent.zip", 12),
        ("-mailto=a@localhost -mailfrom=b@localhost -mailserver=localhost absent.zip", 12),
        ("-groupadd=team,nobody", 1),
        ("-groupremove=absent", 1),
        ("-grouplist=absent", 1),
        ("-groupdetail=absent", 1),
        ("-view -pgppublickey=absent a.zip", 5),
        ("-listfile=- absent.zip", 12),
        ("-configuration -altconfig=absent/c.xml", 16),
        ("-default -altconfig=absent.xml", 76),
        ("-help=absent", 4),
        ("-version=absent", 5),
        ("-listcertificates=absent", 5),
        ("-listcryptalgorithms -fipsmode", 203),
        ("-listhashalgorithms -fipsmode", 203),
        ("-listsfxtypes -sfx=absent", 5),
        ("-machineinfo -absent", 4),
        ("-opensslcopyright -absent", 4),
    ],
)
def test_a_failure_has_its_status_and_changes_nothing(brevikc, work, line, status):
    before = snapshot(work)
    assert "BREVIK: (" in brevikc(*line.split(), status=status).err
    assert snapshot(work) == before


@pytest.mark.parametrize(
    "line, status, said",
    [
        ("-extract a.zip f/", 7, "(E7) Can't create: f/ (Not a directory)"),
        ("-extract a.zip f/deeper/", 7, "(E7) Can't create: f/deeper/ (Not a directory)"),
        ("-ex a.zip", 2, "(E2) Ambiguous option or command specified - ex (Exclude, Extract)"),
        ("-d a.zip", 2, "(E2) Ambiguous option or command specified - d (Decode, Default, Deflate64, Delete, "
                        "Directories)"),
        ("-help=ex", 2, "(E2) Ambiguous option or command specified - help=ex (Exclude, Extract)"),
        # Before any work: the new archive takes its name in that folder.
        ("-add shut/a.zip f", 14, "(E14) Can't create archive: shut/a.zip (Permission denied)"),
        ("-add shut/new.tgz f", 14, "(E14) Can't create archive: shut/new.tgz (Permission denied)"),
        ("-add -move m.zip shut/kept", 1, "(W9) Warning! Could not delete file: shut/kept (File: access denied)"),
    ],
)
def test_a_message_names_what_failed_and_why(brevikc, work, line, status, said):
    (work / "shut").mkdir()
    (work / "shut/kept").write_text("kept")
    (work / "shut/a.zip").write_bytes((work / "a.zip").read_bytes())
    (work / "shut/a.zip").chmod(0o666)
    (work / "shut").chmod(0o555)
    result = brevikc(*line.split(), status=status)
    assert "".join(said.split()) in "".join(result.err.split())
    assert "Adding" not in result.out or "-move" in line
    assert (work / "shut/a.zip").read_bytes() == (work / "a.zip").read_bytes() and (work / "shut/kept").exists()


@pytest.mark.parametrize(
    "line, status, shown",
    [
        ("-version", 14, r"\(brevikc\): 14\.50\.1217\nProduct Version: 14\.50\.0010"),
        ("-version=minor", 50, ""),
        ("-version=step", 217, ""),
        ("-version=product", 10, ""),
        ("-help", 0, "Usage: "),
        ("-machineinfo", 0, r"Number of CPUS: [1-9]"),
        ("-opensslcopyright", 0, "Apache License, Version 2.0"),
        ("-listcryptalgorithms", 0, r" AES,256 +AES \(256-bit\) \n"),
        ("-listcryptalgorithms -archivetype=pgp", 0, r"CAST,128.*\(OpenPGP\)"),
        ("-listhashalgorithms", 0, r" SHA256\n"),
        ("-listcertificates", 0, "No certificate found"),
        ("-grouplist", 0, "No recipient groups found"),
        ("-view -elapsed a.zip", 0, r"sub/two.txt\n(.|\n)*Elapsed time 0:00:\d\d\.\d\d\n"),
        ("-test a", 0, r"Testing: one.txt +.*OK"),
        ("-verifyencryption=none a.zip", 0, "2 passed, 0 failures"),
        ("-listfile=- a.zip", 0, r"\nsub/two.txt\none.txt\n"),
    ],
)
def test_a_command_tells(brevikc, line, status, shown):
    assert re.search(shown, brevikc(*line.split(), status=status).out)


@pytest.mark.parametrize(
    "options, given, written",
    [
        ([], "n", "n.zip"),
        ([], "n.dat", "n.dat.zip"),
        ([], "n.rar", "n.rar.zip"),
        ([], "n.EXE", "n.EXE"),
        ([], "upper", "upper.ZIP"),
        (["-archivetype=gzip"], "n.zip", "n.zip.gz"),
        (["-noarchiveextension"], "n", "n"),
    ],
)
def test_the_name_gets_its_extension(brevikc, work, options, given, written):
    make_zip(work / "upper.ZIP", {"old": b""})
    before = snapshot(work)
    brevikc("-add", *options, given, "f")
    assert [str(path) for path, state in snapshot(work).items() if before.get(path) != state] == [written]


@pytest.mark.parametrize("name", ["book.xlsx", "app.apk", "text.odt", "backup", "x.uu"])
def test_an_existing_archive_is_known_by_its_content_whatever_its_name(brevikc, peer, work, name):
    if name.endswith(".uu"):
        (work / "x.txt").write_bytes(TEXT)
        (work / name).write_bytes(peer("uuencode", "x.txt", "x.txt").data)
        entries = ["x.txt"]
    else:
        make_zip(work / name, {"a.txt": TEXT, "b.txt": b"b"})
        entries = ["a.txt", "b.txt"]
    for command in (["-test"], ["-view"], ["-extract", "-overwrite=all"]):
        assert brevikc(*command, name).out.count(entries[0]) >= 1
    assert (work / entries[0]).read_bytes() == TEXT
    brevikc("-test", name.replace(name[1:3], "*"))
    if name.endswith(".uu"):
        return

    (work / "c.txt").write_bytes(b"c")
    brevikc("-add", name, "c.txt")
    brevikc("-delete", name, "b.txt")
    assert sorted(zipfile.ZipFile(work / name).namelist()) == ["a.txt", "c.txt"]
    brevikc("-fix=fixed.zip", name)
    peer("unzip", "-tq", "fixed.zip")
    assert not list(work.glob(f"{name}.*"))


def test_a_file_that_is_no_archive_is_still_given_the_extension_by_an_addition(brevikc, work):
    (work / "notes.txt").write_bytes(b"notes")
    (work / "f").write_bytes(b"f")
    brevikc("-add", "notes.txt", "f")
    assert (work / "notes.txt").read_bytes() == b"notes" and zipfile.ZipFile(work / "notes.txt.zip").namelist() == ["f"]
    assert "Cannot find file" in brevikc("-test", "missing.foo", status=FAILURE).err


@pytest.mark.parametrize("kind, peer_test", [("gz", ["gzip", "-t"]), ("tgz", ["gzip", "-t"]), ("bz2", ["bzip2", "-t"]),
                                             ("tbz", ["bzip2", "-t"])])
def test_the_level_that_is_shown_is_the_one_that_compresses(brevikc, peer, work, kind, peer_test):
    data = bytes(random.Random(3).choices(b"abcdefghij \n", k=300_000))
    (work / "data").write_bytes(data)
    written, shown = {}, {}
    for option in ("-level=1", "-level=9", "-store"):
        shown[option] = brevikc("-add", option, f"{option[1:]}.{kind}", "data").out
        peer(*peer_test, f"{option[1:]}.{kind}")
        written[option] = (work / f"{option[1:]}.{kind}").read_bytes()
        assert brevikc("-console", "-silent", f"{option[1:]}.{kind}", "data" if kind.startswith("t") else "*").data == data
    assert written["-level=1"] != written["-level=9"]
    assert "* Using compression level: 9" in shown["-level=9"] and "* Using compression level: 1" in shown["-level=1"]
    if kind.endswith("gz"):
        # Stored blocks: the data as they are, in blocks of at most 64 KiB.
        assert "* Using no compression" in shown["-store"] and len(written["-store"]) > len(data)
        assert data[:1000] in written["-store"]
    else:
        # bzip2 cannot store: it says so, and writes what its largest blocks give.
        assert "no compression" not in shown["-store"] and written["-store"] == written["-level=9"]


@pytest.mark.parametrize("size", [0, 65_535, 2 * 65_535, 2 * 65_535 + 1])
def test_a_file_of_any_size_is_stored_in_a_gzip_file(brevikc, peer, work, size):
    data = bytes(random.Random(size).randbytes(size))
    (work / "data").write_bytes(data)
    brevikc("-add", "-store", "s.gz", "data")
    peer("gzip", "-t", "s.gz")
    assert gzip.decompress((work / "s.gz").read_bytes()) == data


@pytest.mark.parametrize("archive, options", [
    ("n.zip", []), ("n.zip", ["-mt=4"]), ("n.tar", []), ("n.tgz", []), ("n.gz", []), ("n.bz2", []), ("n.uue", []),
])
def test_a_file_that_another_of_the_command_keeps_out_is_named(brevikc, work, archive, options):
    (work / "d").mkdir()
    (work / "a.txt").write_bytes(b"first\n")
    (work / "d/a.txt").write_bytes(b"second\n")
    result = brevikc("-add", *options, archive, "a.txt", "d/a.txt", "./a.txt", status=1)
    assert result.err.count("(W7) Warning! File: d/a.txt as a.txt already exists.") == 1
    assert brevikc("-console", "-silent", archive, "*").data == b"first\n"


def test_names_that_clash_after_shortening_or_in_a_flat_walk_are_named(brevikc, work):
    (work / "d").mkdir()
    (work / "d/a long name one.txt").write_bytes(b"one\n")
    (work / "d/a long name two.txt").write_bytes(b"two\n")
    result = brevikc("-add", "-shortname=dos", "s.zip", "d/a long name one.txt", "d/a long name two.txt", status=1)
    assert "File: d/a long name two.txt as" in result.err.replace("\n", " ")
    assert list(contents(work / "s.zip").values()) == [b"one\n"]

    (work / "f").write_bytes(b"top\n")
    (work / "d/f").write_bytes(b"below\n")
    result = brevikc("-add", "-recurse", "r.zip", "f", status=1)
    assert f"File: {work}/d/f as f already exists." in result.err.replace("\n", " ")
    assert contents(work / "r.zip")["f"] == b"top\n"
    # Numbered names keep both.
    brevikc("-add", "-overwrite=increment", "i.zip", "f", "d/f")
    assert sorted(contents(work / "i.zip").values()) == [b"below\n", b"top\n"]
    # A move takes away only what was stored.
    brevikc("-add", "-move", "m.zip", "f", "d/f", status=1)
    assert not (work / "f").exists() and (work / "d/f").read_bytes() == b"below\n"


def test_an_archive_is_edited(brevikc, archive):
    brevikc("-add", "a.zip", "f")
    brevikc("-delete", "a.zip", "one.*")
    brevikc("-header", "a.zip", input="typed header\n")
    brevikc("-comment=all", "a.zip", "f", input="typed comment\n")
    assert contents(archive) == {"f": TEXT, "sub/two.txt": b"second\n"}
    with zipfile.ZipFile(archive) as opened:
        assert (opened.comment, opened.getinfo("f").comment) == (b"typed header", b"typed comment")


@pytest.mark.parametrize("mode, status", [(0o000, 13), (0o444, 16)])
def test_an_archive_that_cannot_be_opened_is_not_replaced(brevikc, archive, mode, status):
    before = archive.read_bytes()
    archive.chmod(mode)
    brevikc("-add", "a.zip", "f", status=status)
    archive.chmod(0o644)
    assert archive.read_bytes() == before


@pytest.mark.parametrize("options", [[], ["-mt"]])
def test_an_interrupted_save_leaves_everything_as_it_was(brevikc, work, environment, tmp_path, options):
    (work / "large").write_bytes(random.Random(1).randbytes(1 << 20) * 64)
    before = snapshot(work)
    argv = brevikc.argv("-add", "-move", "-lzma", *options, "a.zip", "f", "large")
    process = subprocess.Popen(argv, cwd=work, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    # The new archive is written in the temporary folder, without a name until it is complete.
    while not files_held_open(process.pid, tmp_path / "tmp") and process.poll() is None:
        time.sleep(0.002)
    process.send_signal(signal.SIGINT)
    assert process.wait(60) == 255
    assert snapshot(work) == before and not os.listdir(tmp_path / "tmp")


def test_an_interrupt_ends_the_reading_of_a_device_that_never_runs_dry(brevikc, work, environment):
    argv = brevikc.argv("-view", "-noarchiveextension", "/dev/zero")
    process = subprocess.Popen(argv, cwd=work, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        # Well beyond what starting the program reads, so that the signal comes while it looks for a record.
        while process.poll() is None and bytes_read(process) < 1 << 26:
            time.sleep(0.002)
        process.send_signal(signal.SIGINT)
        assert process.wait(60) == 255
    finally:
        process.kill()


def bytes_read(process):
    with open(f"/proc/{process.pid}/io") as counts:
        return int(re.search(r"rchar: (\d+)", counts.read())[1])


def test_the_limits_of_legacy_archives(brevikc, work):
    make_zip(work / "full.zip", {str(number): b"" for number in range(16382)})
    brevikc("-add", "-204", "full.zip", "f")
    assert "with 16384 files" in brevikc("-add", "-204", "full.zip", "a.zip", status=155).err
    os.truncate(work / "f", 2**31)
    brevikc("-add", "-204", "-listfile=-", "n.zip", "f")
    os.truncate(work / "f", 2**31 + 1)
    brevikc("-add", "-204", "n.zip", "f", status=156)


def test_preview_and_list_file_write_and_move_nothing(brevikc, work):
    before = snapshot(work)
    for each in (["a.zip"], ["-archiveeach"]):
        assert "size would be" in brevikc("-add", "-preview", "-move", "-encode", "-movearchive", *each, "f").out
        assert brevikc("-add", "-listfile=-", "-silent", "-move", *each, "f").out == "f\n"
    assert brevikc("-extract", "-listfile=-", "-silent", "a.zip", "*.txt").out.split() == ["sub/two.txt", "one.txt"]
    assert snapshot(work) == before

    size = re.search(r"would be: (\d+)", brevikc("-add", "-preview", "n.zip", "f").out)[1]
    brevikc("-add", "n.zip", "f")
    assert (work / "n.zip").stat().st_size == int(size)


def test_archives_go_through_pipes_and_sockets(brevikc, peer, work):
    piped = brevikc("-add", "-noarchiveextension", "-rename=/-/data/", "-", "-", input=TEXT).data
    assert contents(piped) == {"data": TEXT}
    assert brevikc("-console", "-silent", "-noarchiveextension", "-", input=piped).data == TEXT
    assert "data" in brevikc("-view", "-noarchiveextension", "-", input=piped).out
    # Under another name of standard output, the archive is all that goes there too.
    streamed = brevikc("-add", "-noarchiveextension", "-archivetype=tgz", "/dev/stdout", "f").data
    assert tarfile.open(fileobj=io.BytesIO(streamed)).extractfile("f").read() == TEXT

    os.mkfifo(work / "pipe.zip")
    writer = threading.Thread(target=lambda: brevikc("-add", "pipe.zip", "f"))
    writer.start()
    brevikc("-extract", "pipe.zip", "out/")
    writer.join()
    assert (work / "out/f").read_bytes() == TEXT

    with socket.socket(socket.AF_UNIX) as server:
        server.bind(f"/proc/self/fd/{os.open(work, os.O_RDONLY)}/socket.zip")
        brevikc("-add", "socket.zip", "f", status=16)
        brevikc("-view", "socket.zip", status=13)
        server.listen()
        brevikc("-add", "socket.zip", "f")
        assert contents(server.accept()[0].makefile("rb").read()) == {"f": TEXT}
    brevikc("-add", "-noarchiveextension", "/dev/full", "f", status=11)


def test_data_go_to_the_console_a_device_or_a_digest(brevikc, work):
    rule = "=" * 30
    assert f"{rule}\none.txt\n{rule}\nfirst\n" in brevikc("-console", "a.zip").out
    brevikc("-print=device", "a.zip", "*two.txt")
    assert (work / "device").read_bytes() == b"second\n"
    assert "(E11) Disk full, file: /dev/full" in brevikc("-print=/dev/full", "a.zip", status=11).err

    everything = brevikc("-messagedigest", "a.zip", "one.txt").out
    assert " CRC32 %08x *one.txt\n" % zlib.crc32(b"first\n") in everything
    assert "SHA512 %s *one.txt\n" % hashlib.sha512(b"first\n").hexdigest() in everything
    assert "\n%s *one.txt\n" % hashlib.sha1(b"first\n").hexdigest() in brevikc("-messagedigest=none,sha1", "a.zip").out
    assert "*one.txt" not in brevikc("-messagedigest=none", "a.zip").out


@pytest.mark.parametrize("command", ["-test", "-extract", "-console", "-messagedigest"])
def test_damaged_data_are_reported_once(brevikc, damaged, command):
    assert brevikc(command, damaged, status=1).err.count("fails CRC check: one.txt") == 1


@pytest.mark.parametrize("command", ["-test", "-extract"])
def test_lines_and_warnings_in_one_pipe_keep_their_order(brevikc, work, command):
    # Lines for a pipe go out in blocks; a warning must still come out between the lines of its neighbours.
    names = [f"f{index:03}" for index in range(300)]
    make_zip(work / "many.zip", {name: name.encode() * 10 for name in names})
    data = bytearray((work / "many.zip").read_bytes())
    data[data.index(b"f150" * 10) + 8] ^= 0x20
    (work / "many.zip").write_bytes(data)
    assert_warning_between_neighbours(brevikc, work, [command, "many.zip", "out/"], "fails CRC check: f150")


@pytest.mark.parametrize("command", ["-test", "-extract", "-add"])
def test_a_folder_stored_out_of_name_order_keeps_its_lines_and_reads_little(brevikc, work, tmp_path, command):
    # zip stores a folder's files in the order that the folder lists them; the lines come in name order all the
    # same, and no entry costs the reading of a whole block of the archive around it, nor does copying it into the
    # archive that an addition writes.
    names = [f"d/f{index:04}" for index in range(3000)]
    stored = names.copy()
    random.Random(5).shuffle(stored)
    noise = random.Random(6)
    data = {name: noise.randbytes(1000) for name in names}
    with zipfile.ZipFile(work / "flat.zip", "w", zipfile.ZIP_DEFLATED) as archive:
        for name in stored:
            archive.writestr(name, data[name])
    (work / "new.txt").write_bytes(b"new")
    trace = tmp_path / "trace"
    traced = Program(
        [*AS_UNKNOWN_USER, "strace", "-f", "-qq", "-o", trace, "-e", "trace=pread64,read", "env",
         f"ASAN_OPTIONS={SANITIZER_OPTIONS['ASAN_OPTIONS']}:detect_leaks=0", BIN / "brevikc"],
        work, brevikc.env,
    )
    result = traced(command, "flat.zip", "new.txt" if command == "-add" else "out/")
    if command == "-add":
        written = contents(work / "flat.zip")
        assert {name: written[name] for name in written if not name.endswith("/")} == {**data, "new.txt": b"new"}
    else:
        assert re.findall(r"(?m)^\s*\S+: (?:out/)?(d/f\d+) .*OK$", result.out) == names
    if command == "-extract":
        assert {name: (work / "out" / name).read_bytes() for name in names} == data
    read = sum(int(size) for size in re.findall(r"(?m)^\d+ +p?read(?:64)?\(\d+,.*= (\d+)$", trace.read_text()))
    assert 0 < read < len(names) * 8192, read


def test_the_lines_and_warnings_of_an_addition_in_one_pipe_keep_their_order(brevikc, work):
    (work / "src").mkdir()
    for number in range(300):
        (work / f"src/f{number:03}").write_text(f"file {number}\n")
    (work / "src/f150").chmod(0)
    assert_warning_between_neighbours(brevikc, work, ["-add", "a.zip", "src/*"], "(W8) Warning! Cannot open file:")


def assert_warning_between_neighbours(brevikc, work, arguments, warning):
    """Runs with both streams in one pipe: the warning about f150 must come after its line and before f151's."""
    merged = subprocess.run(brevikc.argv(*arguments), cwd=work, env=brevikc.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    assert merged.returncode == 1
    lines = merged.stdout.decode().splitlines()
    named = [next(index for index, line in enumerate(lines) if f"f{number:03}" in line) for number in (149, 150, 151)]
    found = next(index for index, line in enumerate(lines) if warning in line)
    assert named[0] < named[1] < found < named[2]


@pytest.mark.parametrize("method", ["-deflate", "-bzip2", "-lzma", "-ppmd"])
def test_damaged_data_never_pass_for_good_whatever_the_method(brevikc, work, method):
    rng = random.Random(7)
    (work / "text").write_bytes(bytes(rng.choice(b"abcdefghij \n") for _ in range(200_000)))
    brevikc("-add", method, "m.zip", "text")
    data = bytearray((work / "m.zip").read_bytes())
    data[len(data) // 2] ^= 0x55
    (work / "m.zip").write_bytes(data)
    # Methods without checks of their own leave the damage to the CRC; the others may find it first.
    result = brevikc("-test", "m.zip", status=FAILURE)
    assert "fails CRC check: text" in result.err or "(W45) Warning! Bad data in compressed stream" in result.err


def zip_with_methods(entries):
    """Stored entries whose headers then name another method: (name, data, method)."""
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w") as archive:
        for name, data, _ in entries:
            archive.writestr(name, data)
    content = bytearray(packed.getvalue())
    methods = {name.encode(): method for name, _, method in entries}
    for signature, method_at, name_size_at, name_at in (b"PK\3\4", 8, 26, 30), (b"PK\1\2", 10, 28, 46):
        for found in re.finditer(re.escape(signature), content):
            size = struct.unpack_from("<H", content, found.start() + name_size_at)[0]
            name = bytes(content[found.start() + name_at:found.start() + name_at + size])
            struct.pack_into("<H", content, found.start() + method_at, methods[name])
    return bytes(content)


def seven_zip_with_unknown_method(peer, work):
    """Three entries, each in a block of its own; the second's block names a method that no library knows."""
    for name, data in ("a.txt", b"first\n"), ("b.txt", b"second\n" * 100), ("c.txt", b"last\n"):
        (work / name).write_bytes(data)
    peer("7z", "a", "-mhc=off", "-ms=off", "-m0=lzma", "m.7z", "a.txt", "b.txt", "c.txt")
    content = bytearray((work / "m.7z").read_bytes())
    for name in "a.txt", "b.txt", "c.txt":
        (work / name).unlink()
    offset, size = struct.unpack_from("<QQ", content, 12)
    header = 32 + offset
    lzma_coders = [match.start() for match in re.finditer(re.escape(b"\x23\x03\x01\x01"), content[header:header + size])]
    content[header + lzma_coders[1] + 1:header + lzma_coders[1] + 4] = b"\x04\xf7\x12"
    struct.pack_into("<I", content, 28, zlib.crc32(content[header:header + size]))
    struct.pack_into("<I", content, 8, zlib.crc32(content[12:32]))
    return bytes(content)


def gnu_volume_1(peer, work):
    """The first volume of three, which ends inside big.bin."""
    (work / "a.txt").write_bytes(b"first\n")
    (work / "big.bin").write_bytes(random.Random(3).randbytes(20_000))
    (work / "z.txt").write_bytes(b"last\n")
    peer("tar", "-c", "-M", "-L", "10", "-f", "v1.tar", "-f", "v2.tar", "-f", "v3.tar", "a.txt", "big.bin", "z.txt")
    for name in "a.txt", "big.bin", "z.txt":
        (work / name).unlink()
    return (work / "v1.tar").read_bytes()


CMPSC = 16
# Each case: the archive, its entry that fails, the warning that names it, and the entries that come out.
UNREADABLE_ENTRIES = {
    "bad deflate": ("d.zip", lambda *_: zipfile_damaged_in("b.txt"), "b.txt",
                    "(W45) Warning! Bad data in compressed stream", {"a.txt", "c.txt"}),
    "CMPSC header": ("c.zip", lambda *_: zip_with_methods([("a.txt", b"first\n", 0), ("b.bin", b"\x02\x89" + bytes(20), CMPSC),
                                                          ("c.txt", b"last\n", 0)]),
                     "b.bin", "(W45) Warning! Bad data in compressed stream", {"a.txt", "c.txt"}),
    "7z method": ("m.7z", seven_zip_with_unknown_method, "b.txt", "(W18) Warning! Unknown compression method for file",
                  {"a.txt", "c.txt"}),
    "GNU first volume": ("v1.tar", gnu_volume_1, "big.bin", "(W12) Warning! Unexpected end of compressed data",
                         {"a.txt"}),
}


def zipfile_damaged_in(name):
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("a.txt", b"first\n")
        archive.writestr(name, random.Random(5).randbytes(3000).hex().encode())
        archive.writestr("c.txt", b"last\n")
        start = archive.getinfo(name).header_offset + 30 + len(name)
    content = bytearray(packed.getvalue())
    for offset in range(start + 20, start + 200):
        content[offset] ^= 0x55
    return bytes(content)


@pytest.mark.parametrize("case", UNREADABLE_ENTRIES)
def test_an_entry_that_cannot_be_read_is_named_and_the_others_come_out(brevikc, peer, work, case):
    name, make, failing, warning, others = UNREADABLE_ENTRIES[case]
    (work / name).write_bytes(make(peer, work))
    tested = brevikc("-test", name, status=1)
    assert f"{warning}: {failing}\n" in tested.err and "Aborted" not in tested.err, tested.err
    assert tested.out.count(" OK") == len(others)
    printed = brevikc("-console", name, status=1)
    assert f"{warning}: {failing}\n" in printed.err and "Aborted" not in printed.err, printed.err
    assert b"first\n" in printed.data and (b"last\n" in printed.data) == ("c.txt" in others)
    extracted = brevikc("-extract", name, "out/", status=1)
    assert f"{warning}: out/{failing}\n" in extracted.err and "Aborted" not in extracted.err, extracted.err
    assert {path.name for path in (work / "out").iterdir() if path.stat().st_size > 0} == others


@pytest.mark.parametrize("size", [6, 168_894])
def test_what_was_expanded_before_bytes_that_follow_a_bzip2_stream_is_kept(brevikc, work, size):
    data = bytes(random.Random(size).choices(b"abcdefgh \n", k=size))
    (work / "f.bz2").write_bytes(bz2.compress(data) + b"junk")
    assert "(W5) Warning! File header is damaged: f\n" in brevikc("-extract", "f.bz2", "out/", status=1).err
    assert (work / "out/f").read_bytes() == data
    assert brevikc("-console", "-silent", "f.bz2", status=1).data == data


def test_a_gzip_member_whose_data_cannot_be_inflated_is_named_before_the_run_ends(brevikc, peer, work):
    data = bytes(random.Random(9).choices(b"abcdefgh \n", k=300_000))
    damaged = bytearray(gzip_members(data))
    for offset in range(1000, 1100):
        damaged[offset] ^= 0x55
    (work / "f.gz").write_bytes(damaged)
    peer("gzip", "-t", "f.gz", status=FAILURE)
    for command, destination, name in ("-test", [], "f"), ("-console", [], "f"), ("-extract", ["out/"], "out/f"):
        result = brevikc(command, "f.gz", *destination, status=19)
        assert f"(W45) Warning! Bad data in compressed stream: {name}\n" in result.err, result.err
        assert "(E19) Aborted file extract" in result.err


def gzip_members(*parts):
    return b"".join(gzip.compress(part, mtime=1) for part in parts)


def tar_of(name, data):
    packed = io.BytesIO()
    with tarfile.open(fileobj=packed, mode="w") as tar:
        entry = tarfile.TarInfo(name)
        entry.size = len(data)
        tar.addfile(entry, io.BytesIO(data))
    return packed.getvalue()


def with_size_changed(packed):
    """The size in the trailer, the last four bytes, one more than it is."""
    return packed[:-4] + struct.pack("<I", struct.unpack("<I", packed[-4:])[0] + 1)


COMPRESSED_FILES = {
    "f.gz": gzip_members(TEXT),
    "m.gz": gzip_members(TEXT, b"second member\n"),
    "t.tgz": gzip_members(tar_of("inner.txt", TEXT)),
    "f.bz2": bz2.compress(TEXT),
}


def first_byte_flipped(data):
    return bytes([data[0] ^ 0xFF]) + data[1:]


def gzip_with_header_crc(data, name, stored_name=None):
    """A member whose header carries its CRC and the name; `stored_name` replaces the name after the CRC is taken."""
    header = b"\x1f\x8b\x08\x0a" + struct.pack("<I", 1) + b"\0\3" + name + b"\0"
    crc = struct.pack("<H", zlib.crc32(header) & 0xFFFF)
    if stored_name is not None:
        header = header.replace(name, stored_name)
    deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = deflate.compress(data) + deflate.flush()
    return header + crc + body + struct.pack("<II", zlib.crc32(data), len(data))


# Each file, the extra bytes after its last stream, and the name that a warning about them gives.
TAILS = {
    "a damaged second member": lambda stream: first_byte_flipped(stream(b"lost\n")),
    "bytes of another kind": lambda stream: b"garbage\n",
    "a second member whose header fails its CRC": lambda stream: gzip_with_header_crc(b"lost\n", b"n", b"m"),
}
FOLLOWED = {
    "f.gz": (gzip_members(TEXT), lambda data: gzip.compress(data, mtime=1), "f", {"f": TEXT}),
    "t.tgz": (gzip_members(tar_of("inner.txt", TEXT)), lambda data: gzip.compress(data, mtime=1), "t.tgz",
              {"inner.txt": TEXT}),
    "f.bz2": (bz2.compress(TEXT), bz2.compress, "f", {"f": TEXT}),
    "t.tbz": (bz2.compress(tar_of("inner.txt", TEXT)), bz2.compress, "t.tbz", {"inner.txt": TEXT}),
}


@pytest.mark.parametrize("name, tail", [(name, tail) for name in FOLLOWED for tail in TAILS
                                        if "CRC" not in tail or "gz" in name])
def test_bytes_after_the_last_stream_that_begin_none_are_named(brevikc, work, name, tail):
    content, compress, warned, files = FOLLOWED[name]
    (work / name).write_bytes(content + TAILS[tail](compress))
    # The warning about a compressed tar names the archive, whose path may be wrapped.
    warning = f"(W5) Warning! File header is damaged: {work / warned}"
    for command in (["-test", name], ["-extract", name, "out/"]):
        err = brevikc(*command, status=1).err
        assert says(err, warning) if warned == name else f"damaged: {warned}\n" in err
    assert {path.name: path.read_bytes() for path in (work / "out").iterdir()} == files
    if len(files) == 1 and "f" in files:
        assert brevikc("-console", "-silent", name, status=1).data == TEXT
    # Zeros fill up a record, and are no damage.
    (work / name).write_bytes(content + bytes(700))
    assert "damaged" not in brevikc("-test", name).err


def test_a_long_stored_gzip_name_is_taken_whole_or_not_at_all(brevikc, work):
    # Longer than a thousand bytes and within what a path may be; and longer than any name, of which a part would
    # name another file, which the program names instead.
    long = "/".join(["x" * 200] * 8) + "/named.txt"
    for stored in (long, "y" * 70_000):
        (work / "f.gz").write_bytes(gzip_with_header_crc(TEXT, stored.encode()))
        for source, piped in (("f.gz", b""), ("-", (work / "f.gz").read_bytes())):
            folder = work / f"{len(stored)}{source}"
            brevikc("-extract", "-directories", source, f"{folder}/", input=piped)
            [written] = [path for path in folder.rglob("*") if path.is_file()]
            assert written.read_bytes() == TEXT
            name = str(written.relative_to(folder))
            assert name == long if stored == long else not name.startswith("y"), (source, name[:50])


def test_a_gzip_header_is_checked_against_its_crc(brevikc, peer, work):
    (work / "c.gz").write_bytes(gzip_with_header_crc(TEXT, b"named.txt"))
    peer("gzip", "-t", "c.gz")
    brevikc("-extract", "c.gz", "out/")
    assert (work / "out/named.txt").read_bytes() == TEXT
    (work / "c.gz").write_bytes(gzip_with_header_crc(TEXT, b"named.txt", b"namex.txt"))
    peer("gzip", "-t", "c.gz", status=FAILURE)
    for source, piped in (("c.gz", b""), ("-", (work / "c.gz").read_bytes())):
        for command in (["-test"], ["-extract", "-noarchiveextension"]):
            result = brevikc(*command, source, *(["out/"] if "-extract" in command else []), input=piped, status=34)
            assert says(result.err, f"(E34) Invalid archive format: {work / source if piped == b'' else '-'}")


@pytest.mark.parametrize("name, compress", [("f.bz2", bz2.compress), ("f.gz", lambda data: gzip.compress(data, mtime=1))],
                         ids=["bzip2", "gzip"])
def test_a_sound_stream_before_one_that_is_cut_keeps_its_data_from_a_file_and_a_pipe(brevikc, peer, work, name,
                                                                                      compress):
    data = bytes(random.Random(3).choices(b"abcdefgh \n", k=300_000))
    packed = compress(data) + compress(b"lost\n" * 1000)[:40]
    (work / name).write_bytes(packed)
    # What the peer writes before it fails: the first stream whole, and of the second what could be expanded.
    kept = peer("bzip2" if name.endswith("bz2") else "gzip", "-dc", name, status=FAILURE).data
    assert kept.startswith(data)
    for source, piped, written in ((name, b"", "file/f"), ("-", packed, "pipe/data")):
        folder = written.split("/")[0]
        result = brevikc("-extract", "-noarchiveextension", source, f"{folder}/", input=piped, status=FAILURE)
        assert f"(W12) Warning! Unexpected end of compressed data: {written}\n" in result.err, result.err
        assert (work / written).read_bytes() == kept, source


CUTS = {f"{name} cut by {cut}": (name, data[:-cut]) for name, data in COMPRESSED_FILES.items() for cut in (1, 4, 8)}
# bzip2 keeps no size.
SIZES_CHANGED = {f"{name} size": (name, with_size_changed(data)) for name, data in COMPRESSED_FILES.items() if "gz" in name}


@pytest.mark.parametrize("name, damaged", [*CUTS.values(), *SIZES_CHANGED.values()], ids=[*CUTS, *SIZES_CHANGED])
def test_a_compressed_file_whose_end_is_cut_or_changed_never_passes(brevikc, peer, work, name, damaged):
    (work / name).write_bytes(COMPRESSED_FILES[name])
    brevikc("-test", name)
    (work / name).write_bytes(damaged)
    peer("gzip" if "gz" in name else "bzip2", "-t", name, status=FAILURE)
    brevikc("-test", name, status=FAILURE)
    brevikc("-extract", name, "out/", status=FAILURE)


def with_crc_changed(packed):
    """The CRC in the trailer, the four bytes before the size, changed in one bit."""
    return packed[:-8] + bytes([packed[-8] ^ 1]) + packed[-7:]


@pytest.mark.parametrize("size", [len(TEXT), 3_000_000], ids=["small", "read ahead"])
@pytest.mark.parametrize("change, warning", [(with_crc_changed, "(W4) Warning! File fails CRC check"),
                                             (with_size_changed, "(W10) Warning! File fails size check")],
                         ids=["crc", "size"])
def test_a_gzip_trailer_names_what_failed(brevikc, peer, work, change, warning, size):
    data = bytes(random.Random(size).choices(b"abcdefgh \n", k=size))
    (work / "f.gz").write_bytes(change(gzip_members(data)))
    peer("gzip", "-t", "f.gz", status=FAILURE)
    for command, destination in ("-test", []), ("-console", []), ("-extract", ["out/"]):
        result = brevikc(command, "f.gz", *destination, status=1)
        assert f"{warning}: f\n" in result.err and result.err.count("Warning!") == 1, result.err
    # Its data stay, as those of any entry whose check fails.
    assert (work / "out/f").read_bytes() == data


DEEP = "a/" * 2100 + "deep.txt"
SHALLOW = {"ok.txt": b"fine\n", "zz.txt": b"last\n"}


def tar_of_many(entries):
    packed = io.BytesIO()
    with tarfile.open(fileobj=packed, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data in entries.items():
            entry = tarfile.TarInfo(name)
            entry.size = len(data)
            tar.addfile(entry, io.BytesIO(data))
    return packed.getvalue()


def with_deep_entry(deep=DEEP):
    """The two shallow files, with the deep one between them."""
    return {"ok.txt": SHALLOW["ok.txt"], deep: b"deep\n", "zz.txt": SHALLOW["zz.txt"]}


def zip_of(entries):
    packed = io.BytesIO()
    with zipfile.ZipFile(packed, "w") as archive:
        for name, data in entries.items():
            archive.writestr(name, data)
    return packed.getvalue()


TOO_DEEP = {
    "d.zip": zip_of(with_deep_entry()),
    "no directory.zip": zip_of(with_deep_entry()).split(b"PK\1\2")[0],
    "d.tar": tar_of_many(with_deep_entry()),
    "d.tgz": gzip_members(tar_of_many(with_deep_entry())),
    "d.rar": rar5(*(rar5_entry(name.encode(), data) for name, data in with_deep_entry().items())),
    "d.lzh": b"".join([lha_entry(2, b"ok.txt", b"fine\n"),
                       lha_entry(2, b"deep.txt", b"deep\n", extensions=(b"\x02" + b"a\xff" * 2100,)),
                       lha_entry(2, b"zz.txt", b"last\n"), b"\0"]),
}


# The kinds read from a pipe too; one that ends without its directory is an error of its own there.
PIPED_KINDS = {"d.zip": "zip", "d.tar": "tar", "d.tgz": "tgz"}


@pytest.mark.parametrize("name, piped", [*((name, False) for name in TOO_DEEP), *((name, True) for name in PIPED_KINDS)],
                         ids=[*TOO_DEEP, *(f"{name} from a pipe" for name in PIPED_KINDS)])
def test_an_entry_too_deep_is_refused_alone_and_named(brevikc, work, name, piped):
    content = TOO_DEEP[name]
    (work / name).write_bytes(content)
    source = [f"-archivetype={PIPED_KINDS[name]}", "-noarchiveextension", "-"] if piped else [name]
    for command, destination in ("-test", []), ("-view", []), ("-extract", ["out/"]):
        result = brevikc(command, *source, *destination, input=content if piped else b"", status=1)
        # Long lines are wrapped on the console.
        squeezed, warning = "".join(result.err.split()), "(W6)Warning!Skippedfilethatliesmorethan2,048foldersdeep:"
        assert squeezed.count(warning) == 1 and warning + DEEP in squeezed, result.err
    assert {path.name: path.read_bytes() for path in (work / "out").iterdir()} == SHALLOW
    if name in PIPED_KINDS and not piped:
        # Written anew, the archive would lack it.
        brevikc("-add", name, "f", status=158)
        assert (work / name).read_bytes() == content
    if name.endswith(".zip") and not piped:
        # A repair saves the others, and says which it left out.
        squeezed = "".join(brevikc("-fix=fixed.zip", name, status=150).err.split())
        assert squeezed.count(warning) == 1 and warning + DEEP in squeezed
        assert contents(work / "fixed.zip") == SHALLOW


# Within the depth allowed, but longer than a path may be on this system.
LONG_LEVELS = 2047
LONG = "a/" * LONG_LEVELS + "deep.txt"
TOO_LONG = {
    "l.zip": zip_of(with_deep_entry(LONG)),
    "l.tgz": gzip_members(tar_of_many(with_deep_entry(LONG))),
    "l.rar": rar5(*(rar5_entry(name.encode(), data) for name, data in with_deep_entry(LONG).items())),
    "l.lzh": b"".join([lha_entry(2, b"ok.txt", b"fine\n"),
                       lha_entry(2, b"deep.txt", b"deep\n", extensions=(b"\x02" + b"a\xff" * LONG_LEVELS,)),
                       lha_entry(2, b"zz.txt", b"last\n"), b"\0"]),
}


@pytest.mark.parametrize("name, piped", [*((name, False) for name in TOO_LONG), ("l.zip", True)],
                         ids=[*TOO_LONG, "l.zip from a pipe"])
def test_a_path_longer_than_the_system_allows_fails_that_entry_alone(brevikc, work, name, piped):
    content = TOO_LONG[name]
    (work / name).write_bytes(content)
    source = ["-archivetype=zip", "-noarchiveextension", "-"] if piped else [name]
    try:
        result = brevikc("-extract", *source, "out/", input=content if piped else b"", status=1)
        squeezed, warning = "".join(result.err.split()), "(W1)Warning!Can'tcreate:"
        assert squeezed.count(warning) == 1 and warning + "out/" + LONG in squeezed, result.err
        assert {path.name: path.read_bytes() for path in (work / "out").iterdir() if path.is_file()} == SHALLOW
    finally:
        # Its folders are deeper than Python walks.
        subprocess.run(["rm", "-rf", work / "out"], check=True)


def test_a_pattern_reads_on_after_a_bad_archive(brevikc, work):
    make_zip(work / "z.zip", {"last": b""})
    brevikc("-extract", "*.zip", "out/", status=34)
    assert sorted(os.listdir(work / "out")) == ["last", "one.txt", "sub"]


def entries_of(peer, archive):
    listing = peer("tar", "tf", archive).out if archive.endswith(".tar") else peer("zipinfo", "-1", archive).out
    return sorted(listing.split())


@pytest.mark.parametrize("make", [["zip", "-q", "p.zip"], ["tar", "cf", "p.tar", "--no-recursion"]], ids=["zip", "tar"])
@pytest.mark.parametrize("name", ["empty/", "empty"])
def test_a_folder_entry_is_found_by_its_exact_name(brevikc, peer, work, make, name):
    (work / "empty").mkdir()
    (work / "full").mkdir()
    (work / "full/f").write_text("f")
    peer(*make, "empty", "full/f")
    archive = make[2]
    assert re.search(r"\s0755  empty/\n", brevikc("-view", archive, name).out)
    brevikc("-extract", archive, "out/", name)
    # Read as it comes, the archive is judged entry by entry.
    brevikc("-extract", "-", "piped/", name, input=(work / archive).read_bytes())
    for out in ("out", "piped"):
        assert [path.name for path in (work / out).iterdir()] == ["empty"] and (work / out / "empty").is_dir()
    # A folder that has no entry of its own is not one to find.
    assert "(W8) Warning! Cannot open file: full" in brevikc("-view", archive, "full", status=9).err
    brevikc("-delete", archive, name)
    assert entries_of(peer, archive) == ["full/f"]


@pytest.mark.parametrize(
    "answers, status, files",
    [
        ("yn", 1, {"one.txt": "old", "two.txt": "second\n"}),
        ("a", 1, {"one.txt": "first\n", "two.txt": "second\n"}),
        ("c", 1, {"one.txt": "old", "two.txt": "old", "one(1).txt": "first\n", "two(1).txt": "second\n"}),
        ("rtyped\nv", 1, {"one.txt": "old", "two.txt": "old", "typed": "second\n"}),
        ("", 255, {"one.txt": "old", "two.txt": "old"}),
    ],
)
def test_the_overwrite_question(brevikc, work, answers, status, files):
    make_zip(work / "a.zip", {"one.txt": b"first\n", "two.txt": b"second\n"})
    (work / "out").mkdir()
    for name in ("one.txt", "two.txt"):
        (work / "out" / name).write_text("old")
    brevikc("-extract", "-sort=-name", "a.zip", "out/", input=answers, status=status)
    assert {path.name: path.read_text() for path in (work / "out").iterdir()} == files


def test_freshening_takes_files_and_not_standard_input(brevikc, work):
    for name in ("-", "other"):
        (work / name).write_bytes(b"old " + name.encode())
        os.utime(work / name, (1_000_000_000, 1_000_000_000))
    brevikc("-add", "fresh.zip", "./-", "other")
    for name in ("-", "other"):
        (work / name).write_bytes(b"new " + name.encode())
    result = brevikc("-add=freshen", "fresh.zip", "-", "other", input="", status=1)
    assert "(W110) Warning! Standard input has no date to compare" in result.err
    assert contents(work / "fresh.zip") == {"-": b"old -", "other": b"new other"}
    assert "(E8) Nothing to do!" in brevikc("-add=freshen", "fresh.zip", "-", input="", status=8).err


@pytest.mark.parametrize("command", [["-add", "whole.zip", "large"], ["-delete", "whole.zip", "one.txt"],
                                     ["-add=freshen", "whole.zip", "one.txt"]], ids=["add", "delete", "freshen"])
def test_an_update_of_an_archive_in_one_piece_is_not_split(brevikc, work, command):
    make_zip(work / "whole.zip", {"one.txt": b"first\n"})
    (work / "one.txt").write_bytes(b"second\n")
    (work / "large").write_bytes(random.Random(1).randbytes(150_000))
    before = (work / "whole.zip").read_bytes()
    result = brevikc(command[0], "-span=65536", *command[1:], status=21)
    assert "(E21) Can't modify a spanned or split .ZIP file" in result.err
    assert not list(work.glob("whole.z[0-9]*"))
    assert (work / "whole.zip").read_bytes() == before


@pytest.mark.parametrize(
    "question, command",
    [
        ("overwrite", ["-extract", "a.zip", "out/"]),
        ("location", ["-test", "split.zip"]),
    ],
)
def test_end_of_input_at_a_question_is_named_as_the_cause(brevikc, work, question, command):
    make_zip(work / "a.zip", {"one.txt": b"first\n"})
    (work / "out").mkdir()
    (work / "out/one.txt").write_text("old")
    # A split set whose first piece is not where the last one is.
    (work / "large").write_bytes(random.Random(1).randbytes(150_000))
    brevikc("-add", "-span=65536", "split.zip", "large")
    (work / "split.z01").unlink()
    result = brevikc(*command, input="", status=255)
    assert "(E255) End of input where an answer was needed" in result.err, result.err
    assert (work / "out/one.txt").read_text() == "old"


@pytest.mark.parametrize("command", [["-view", "many.zip"], ["-help"], ["-help=add"]])
def test_a_reader_that_closes_the_output_is_named_as_the_cause(brevikc, work, command):
    make_zip(work / "many.zip", {f"{number}.txt": b"" for number in range(5000)})
    # A pipe whose reader has gone, as `head` goes once it has its lines.
    reading, writing = os.pipe()
    os.close(reading)
    with os.fdopen(writing, "wb") as output:
        process = subprocess.Popen(brevikc.argv(*command), cwd=work, env=brevikc.env, stdout=output,
                                   stderr=subprocess.PIPE)  # fmt: skip
    errors = process.stderr.read().decode(errors="replace")
    assert process.wait(60) == 255, errors
    assert "(E255) The output was closed before the run was done" in errors, errors


def test_hidden_items_become_dot_files(brevikc, work):
    with zipfile.ZipFile(work / "dos.zip", "w") as made:
        for name, attributes in {"hidden": 2, "taken": 2, ".taken": 0x20}.items():
            entry = zipfile.ZipInfo(name)
            entry.create_system, entry.external_attr = 0, attributes
            made.writestr(entry, name)
    brevikc("-extract", "-filetype=all", "dos.zip", "out/")
    assert sorted(os.listdir(work / "out")) == [".hidden", ".taken", "taken"]


def opens_no_header(archive, password):
    """Whether the password fails the check of every entry's header, which one wrong password in 256 of the traditional
    cipher passes; only the CRC of the data then tells it from the right one."""
    with zipfile.ZipFile(archive) as opened:
        for info in opened.infolist():
            try:
                opened.open(info, pwd=password.encode()).close()
                return False
            except RuntimeError:
                pass
    return True


def test_a_passphrase_is_asked_for_until_it_is_long_enough_and_then_only_once(brevikc, peer, work):
    (work / "g").write_bytes(TEXT)
    added = brevikc("-add", "-passphrase=short", "n.zip", "f", "g", input="long enough\n" * 2)
    assert "minimum 8-character" in added.err
    peer("unzip", "-t", "-P", "long enough", "n.zip")
    assert brevikc("-test", "n.zip", input="long enough\n").out.count("Passphrase?") == 1
    wrong = next(word for word in (f"wrong {i}" for i in range(1000)) if opens_no_header(work / "n.zip", word))
    assert "Incorrect passphrase" in brevikc("-console", f"-passphrase={wrong}", "n.zip", status=9).err
    brevikc("-extract", "-silent=input", "n.zip", "out/", status=72)
    assert not list(work.glob("out/*"))

    assert "Empty passphrase" in brevikc("-add", "-passphrase=short", "plain.zip", "f", input="\n", status=1).err
    assert contents(work / "plain.zip") == {"f": TEXT}


@pytest.mark.parametrize(
    "options, passing",
    [
        ([], {"none", "nopass", "norecipient"}),
        ([SECRET], {"talmex", "norecipient"}),
        ([SECRET, "-cryptalgorithm=aes,256"], {"passphrase", "norecipient"}),
    ],
)
def test_verify_encryption_tells_the_kinds_apart(brevikc, options, passing):
    brevikc("-add", *options, "n.zip", "f")
    for kind in ("none", "talmex", "aex", "passphrase", "recipient", "nopass", "norecipient"):
        brevikc(f"-verifyencryption={kind}", "n.zip", status=0 if kind in passing else 98)


def test_verify_encryption_judges_single_files_that_do_not_tell_their_size(brevikc, peer, work):
    peer("bzip2", "-k", "f")
    peer("sh", "-c", "compress -c f >f.Z")
    for name in ("f.bz2", "f.Z"):
        assert "0 passed, 1 failures" in brevikc("-verifyencryption=passphrase", name, status=98).out
        assert "1 passed, 0 failures" in brevikc("-verifyencryption=none", name).out


def test_an_archive_without_its_directory_is_read_and_fixed(brevikc, work, archive):
    whole = archive.read_bytes()
    (work / "cut.zip").write_bytes(whole[: whole.index(b"PK\1\2") + 10])
    brevikc("-test", "-nofix", "cut.zip", status=150)
    assert "Problem reading" in brevikc("-test", "cut.zip", status=1).err
    brevikc("-fix", "cut.zip", input="\n")
    brevikc("-fix=named.tar", "cut.zip")
    brevikc("-add", "cut.zip", "f", status=1)
    assert contents(work / "vxfixed.zip") == contents(work / "named.tar.zip") == contents(archive)
    assert contents(work / "cut.zip") == {**contents(archive), "f": TEXT}


def test_a_repair_keeps_to_the_archive_that_it_is_given(brevikc, work, archive):
    """A self-extractor of the same name is no segment of it, and the stub's program holds no entry."""
    brevikc("-sfx", "a.zip")
    whole = archive.read_bytes()
    (work / "b.zip").write_bytes(whole[: whole.index(b"PK\1\2") + 10])
    (work / "b.exe").write_bytes((work / "a.exe").read_bytes())
    # A program in front of the archive that holds a local header, whole and plausible, of an entry of its own.
    ghost = io.BytesIO()
    with zipfile.ZipFile(ghost, "w") as made:
        made.writestr("ghost", TEXT)
    (work / "c.zip").write_bytes(ghost.getvalue()[: ghost.getvalue().index(b"PK\1\2")] + whole)
    for name in ("a.zip", "a.exe", "b.zip", "b.exe", "c.zip"):
        fixed = "fixed-" + name.replace(".", "-")
        brevikc(f"-fix={fixed}", name)
        assert contents(work / f"{fixed}.zip") == contents(archive), name


def _zip64(path, entries):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as made:
        for name, data in entries.items():
            with made.open(name, "w", force_zip64=True) as entry:
                entry.write(data)


def _cut(path, size):
    path.write_bytes(path.read_bytes()[:size])


_CUT_IN_BIG = lambda name: _cut(name, 150_000)  # noqa: E731
_BY_ALL = ("unzip", "7z", "bsdtar")


@pytest.mark.parametrize(
    "made, damage, left_out, testers",
    [
        # Cut inside the data of the last entry: a plain one, one with ZIP64 records, encrypted ones.
        (["-add"], _CUT_IN_BIG, ["big"], _BY_ALL),
        ("zip64", _CUT_IN_BIG, ["big"], _BY_ALL),
        (["-add", SECRET, "-cryptalgorithm=traditional"], _CUT_IN_BIG, ["big"], _BY_ALL),
        (["-add", SECRET, "-cryptalgorithm=ae2"], _CUT_IN_BIG, ["big"], ("7z", "bsdtar")),
        (["-add", SECRET, "-cryptalgorithm=aes,256"], _CUT_IN_BIG, ["big"], ("brevikc", "bsdtar")),
        # The last segment of a split set, cut inside the entry that it ends.
        (["-add", "-span=65536"], lambda name: _cut(name, 20_000), ["big"], _BY_ALL),
        # Sizes that stand only behind the data, which are cut before a descriptor gives them.
        ("pipe", _CUT_IN_BIG, ["big"], _BY_ALL),
        # Headers that the encrypted directory masks: nothing is saved.
        (["-add", "-cd=encrypt", SECRET, "-cryptalgorithm=aes"], lambda name: None, ["1", "2"], ()),
    ],
)
def test_a_repair_names_each_entry_that_it_cannot_save_whole(brevikc, peer, work, made, damage, left_out, testers):
    (work / "a.txt").write_bytes(TEXT)
    (work / "big").write_bytes(random.Random(3).randbytes(300_000))
    source = work / "s.zip"
    if made == "zip64":
        _zip64(source, {"a.txt": TEXT, "big": (work / "big").read_bytes()})
    elif made == "pipe":
        source.write_bytes(peer("zip", "-q", "-", "a.txt", "big").data)
    else:
        brevikc(*made, source.name, "a.txt", "big")
    damage(source)

    run = brevikc("-fix=fixed.zip", source.name, status=150)
    assert re.findall(r"\(W58\) Warning! Problem reading \.ZIP file: (.*)", run.err) == left_out, run.err
    fixed = work / "fixed.zip"
    assert fixed.exists() == bool(testers)
    password = ["-P", "long enough"] if SECRET in made else []
    if "unzip" in testers:
        peer("unzip", "-tq", *password, fixed.name)
        assert peer("unzip", "-p", *password, fixed.name, "a.txt").data == TEXT
    if "7z" in testers:
        peer("7z", "t", "-plong enough", fixed.name)
    if "bsdtar" in testers:
        assert peer("bsdtar", "-tf", fixed.name).out.split() == ["a.txt"]
    if "brevikc" in testers:
        brevikc("-extract", SECRET, fixed.name, "out/")
        assert [path.name for path in (work / "out").iterdir()] == ["a.txt"]
        assert (work / "out/a.txt").read_bytes() == TEXT


def test_a_repair_that_cannot_write_its_archive_says_so_and_leaves_none(brevikc, work):
    (work / "big").write_bytes(random.Random(3).randbytes(300_000))
    brevikc("-add", "s.zip", "f", "big")
    brevikc.command = ["sh", "-c", 'trap "" XFSZ; ulimit -f 200; exec "$@"', "sh", *brevikc.command]
    assert "(E11) Disk full" in brevikc("-fix=fixed.zip", "s.zip", status=11).err
    assert not (work / "fixed.zip").exists()


def test_encode_keeps_what_is_in_the_way_and_moves_only_after_success(brevikc, work, archive):
    original = archive.read_bytes()
    (work / "a.zip.gz").write_text("in the way")
    brevikc("-encode=gzip", "-movearchive", "a.zip", input="n", status=65)
    brevikc("-encode=gzip", "-movearchive", "a.zip", input="ra.zip\ny", status=65)
    assert archive.read_bytes() == original
    brevikc("-encode=gzip", "-movearchive", "a.zip", input="i", status=1)
    assert (work / "a.zip.gz").read_text() == "in the way" and not archive.exists()
    assert gzip.decompress((work / "a.zip(1).gz").read_bytes()) == original

    (work / "large").write_bytes(random.Random(1).randbytes(150_000))
    brevikc("-add", "-span=65536", "-encode", "-movearchive", "split.zip", "large")
    assert sorted(path.name for path in work.glob("split.*")) == ["split.z01.uue", "split.z02.uue", "split.zip.uue"]
    # One that was split before is encoded whole too.
    brevikc("-add", "-span=65536", "again.zip", "large")
    brevikc("-encode", "-movearchive", "again.zip")
    assert sorted(path.name for path in work.glob("again.*")) == ["again.z01.uue", "again.z02.uue", "again.zip.uue"]


def test_a_self_extractor_never_takes_the_place_of_its_archive(brevikc, work, archive):
    before = archive.read_bytes()
    (work / "link.exe").symlink_to("a.zip")
    (work / "taken.exe").write_text("in the way")
    brevikc("-sfx", "-namesfx=link.exe", "a.zip", status=14)
    brevikc("-sfx", "-namesfx=taken.exe", "a.zip", input="ra.zip\ny", status=14)
    brevikc("-sfx", "-namesfx=taken.exe", "a.zip", input="i", status=1)
    assert archive.read_bytes() == before and (work / "taken.exe").read_text() == "in the way"
    assert contents(work / "taken(1).exe") == contents(archive)


def test_a_missing_segment_is_asked_for(brevikc, work):
    data = random.Random(1).randbytes(150_000)
    (work / "large").write_bytes(data)
    brevikc("-add", "-span=65536", "split.zip", "large")
    brevikc("-add", "split.zip", "f", status=21)
    (work / "elsewhere").mkdir()
    (work / "split.z01").rename(work / "elsewhere/split.z01")
    brevikc("-test", "-silent=input", "split.zip", status=72)
    brevikc("-test", "split.zip", input="\n", status=255)
    brevikc("-extract", "split.zip", "out/", input="elsewhere\n.\n")
    assert (work / "out/large").read_bytes() == data


class TestCertificates:
    @pytest.fixture(scope="class")
    def keys(self, tmp_path_factory):
        folder = tmp_path_factory.mktemp("keys")
        script = """
            new() { name=$1; shift; openssl req -x509 -newkey rsa:2048 -nodes -keyout $name.key -out $name.pem -subj /CN=$name "$@"; }
            new Root -days 3650
            for name in bob Ann; do new $name -CA Root.pem -CAkey Root.key -addext basicConstraints=CA:false; done
            openssl pkcs12 -export -in Ann.pem -inkey Ann.key -certfile Root.pem -passout pass:transit -out Ann.p12
        """
        subprocess.run(["sh", "-ec", script], cwd=folder, check=True, capture_output=True)
        return folder

    @pytest.fixture(autouse=True)
    def store(self, vxcerttool, keys):
        vxcerttool("-add", "-all", "-passin", "transit", "-passout", "at-rest", keys / "Ann.p12")
        vxcerttool("-add", keys / "bob.pem")

    def test_each_store_is_listed(self, brevikc):
        for option, names in {"": ["Ann"], "=addressbook": ["Ann", "bob"], "=root": ["Root"]}.items():
            rows = re.findall(r"^RSA 2048 \[--T\] +[\d/]+ (\w+)$", brevikc(f"-listcertificates{option}").out, re.M)
            assert rows == names

    def test_groups_are_kept_resolved_and_used(self, brevikc, vxcerttool, home):
        assert "'team' created" in brevikc("-groupadd=team,Ann,bob", "-groupdesc=Büro").out
        assert "already exists" in brevikc("-groupadd=TEAM,bob", status=1).err
        brevikc("-groupadd=all,group=team")
        assert re.findall(r"^(\w+) {8}(\w*)$", brevikc("-grouplist").out, re.M) == [("all", ""), ("team", "Büro")]
        assert (home / "group.xml").stat().st_mode & 0o777 == 0o600

        brevikc("-groupremove=all,group=all", status=5)
        brevikc("-groupremove=all,Ann")
        assert "item not found" in brevikc("-groupremove=all,Ann", status=1).err
        brevikc("-add", "-recipient=group=all", "n.zip", "f")
        brevikc("-verifyencryption=recipient", "-verifyrecipient=bob", "n.zip")
        brevikc("-verifyencryption=recipient", "-verifyrecipient=Ann", "n.zip", status=98)
        assert "contains no items" in brevikc("-groupremove=all,group=team", status=1).out

        # A namesake with another key does not stand in for a member.
        file = home / "group.xml"
        file.write_text(re.sub(r'hash="\w+"( text="bob")', rf'hash="{"0" * 40}"\1', file.read_text()))
        detail = brevikc("-groupdetail").out
        assert re.search(r"RSA 2048 .* Ann\n +bob: \*\*\* MISSING", detail) and "all" not in detail.split()

    def test_verify_recipient_passes_no_item_of_another_format(self, brevikc):
        brevikc("-add", "n.tar", "f")
        brevikc("-verifyencryption=none", "-verifyrecipient=bob", "n.tar", status=98)

    def test_an_archive_is_signed_and_its_signer_checked(self, brevikc, peer):
        signing = ("-sign=all", "-certificate=Ann")
        assert brevikc(*signing, "-silent=input", "a.zip", status=None).status != 0
        brevikc("-test", "-authenticate", "a.zip", status=86)
        assert brevikc(*signing, "a.zip", input="at-rest\n").out.count("Passphrase?") == 1
        assert peer("unzip", "-p", "a.zip", "one.txt", status=None).out == "first\n"
        assert brevikc("-test", "-verifysigner=Ann", "a.zip").out.count("Ann") >= 3
        brevikc("-test", "-verifysigner=bob", "a.zip", status=86)

        brevikc("-add", "n.tar", "f")
        brevikc(*signing, "-keypassphrase=at-rest", "n.tar", status=34)


class TestEmbedded:
    @pytest.fixture(autouse=True)
    def leaves_no_temporary_file(self, work, archive, tmp_path):
        make_zip(work / "outer.zip", {"inner.zip": archive.read_bytes()})
        yield
        assert not os.listdir(tmp_path / "tmp")

    @pytest.mark.parametrize(
        "options, answer, extracted",
        [
            ([], "y", ["one.txt", "sub"]),
            ([], "n", ["inner.zip"]),
            (["-embedded=zip"], "", ["one.txt", "sub"]),
            (["-embedded=-zip"], "", ["inner.zip"]),
        ],
    )
    def test_the_option_or_the_user_decides(self, brevikc, work, options, answer, extracted):
        brevikc("-extract", *options, "outer.zip", "out/", input=answer)
        assert sorted(os.listdir(work / "out")) == extracted

    def test_names_and_errors_are_the_inner_archives(self, brevikc, work):
        assert brevikc("-console", "-silent", "-embedded=zip", "outer.zip", "one.txt").out == "first\n"
        brevikc("-extract", "-embedded=zip", "outer.zip", "absent", status=9)
        (work / "one.txt").touch()
        brevikc("-extract", "-embedded=zip", "-silent=input", "outer.zip", status=72)

    @pytest.mark.parametrize(
        "inner, data, extracted",
        [("data.gz", gzip.compress(b"first\n", mtime=0), "data"), ("notes.bz2", bz2.compress(b"first\n"), "notes")],
    )
    def test_an_inner_archive_without_names_is_known_by_its_own(self, brevikc, work, tmp_path, inner, data, extracted):
        # Neither format stores a name here, so the item is named after the archive that holds it.
        make_zip(work / "outer.zip", {inner: data})
        result = brevikc("-extract", "-embedded=zip", "outer.zip", "out/")
        assert os.listdir(work / "out") == [extracted] and (work / "out" / extracted).read_bytes() == b"first\n"
        assert f": {inner}\n" in result.out and str(tmp_path / "tmp") not in result.out + result.err

    def test_a_link_is_neither_opened_nor_wiped(self, brevikc, work, archive):
        before = archive.read_bytes()
        link = zipfile.ZipInfo("inner.zip")
        link.external_attr = 0o120777 << 16
        make_zip(work / "outer.zip", {link: str(archive)})
        brevikc("-test", "-embedded=zip", "-shred=random", "outer.zip", status=34)
        assert archive.read_bytes() == before

    def test_the_depth_is_limited(self, brevikc, work):
        for _ in range(10):
            make_zip(work / "outer.zip", {"inner.zip": (work / "outer.zip").read_bytes()})
        brevikc("-extract", "-embedded=zip", "outer.zip", "out/")
        assert os.listdir(work / "out") == ["inner.zip"]


# How a peer wraps one gzip file in each format, and the word of `-embedded` for that format.
WRAPPERS = {
    "7z": (["7z", "a", "-bd", "outer.7z", "t.txt.gz"], "outer.7z", "7z"),
    "tgz": (["tar", "czf", "outer.tgz", "t.txt.gz"], "outer.tgz", "tar"),
    "lzh": (["jlha", "a", "outer.lzh", "t.txt.gz"], "outer.lzh", "lzh"),
    "zip": (["zip", "-q", "outer.zip", "t.txt.gz"], "outer.zip", "zip"),
}


@pytest.mark.parametrize("wrapper", WRAPPERS)
def test_the_embedded_option_answers_the_question_for_every_format(brevikc, peer, work, wrapper):
    command, name, word = WRAPPERS[wrapper]
    (work / "t.txt.gz").write_bytes(gzip.compress(b"first\n", mtime=0))
    peer(*command)
    # Without a terminal, a question would end the run with 255.
    for option, inner in (("all", True), ("none", False), (word, True), (f"-{word}", False), (f"zip,-{word}", False)):
        tested = brevikc("-test", f"-embedded={option}", name)
        assert "single archive file" not in tested.out, option
        assert ("Testing: t.txt " in tested.out) == inner and ("Testing: t.txt.gz " in tested.out) != inner, option
    asked = brevikc("-test", name, status=255)
    assert "This archive contains a single archive file, t.txt.gz." in asked.out


@pytest.mark.parametrize(
    "ending, arguments, status",
    [("exit 0", '-r "%e" x%sy', 0), ("exit 3", "%E", 81), ("kill -9 $$", "%e", 80), ("exit 0", "a " * 20, 80)],
)
def test_the_virus_scanner_gets_the_folder_as_one_argument(brevikc, work, ending, arguments, status):
    scanner = work / "scanner"
    scanner.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >arguments\n{ending}\n')
    scanner.chmod(0o755)
    brevikc("-extract", "-lowercase=full", f"-avscan={scanner}", f"-avargs={arguments}", "a.zip", "OUT %e/", status=status)
    folder = work / "out %e"
    assert (folder / "one.txt").exists()
    if status == 0:
        assert (work / "arguments").read_text().splitlines() == ["-r", str(folder), f"x{folder}y"]


class TestArchiveEach:
    @pytest.fixture
    def sources(self, work):
        for name in ("src/a/same", "src/b/same", "src/odd\\name*"):
            (work / name).parent.mkdir(parents=True, exist_ok=True)
            (work / name).write_text(name)
        return work / "src"

    def test_namesakes_get_numbers_and_the_destination_is_not_searched(self, brevikc, sources):
        (sources / "out").mkdir()
        (sources / "out/earlier").touch()
        brevikc("-add", "-archiveeach=src/out", "-recurse", "-move", "src")
        assert sorted(os.listdir(sources / "out")) == ["earlier", "odd\\name*.zip", "same.1.zip", "same.zip"]
        assert {contents(path)["same"] for path in sources.glob("out/same*")} == {b"src/a/same", b"src/b/same"}
        assert not list(sources.glob("*/same"))

    def test_no_archive_of_the_run_is_overwritten_and_then_nothing_is_moved(self, brevikc, work, sources):
        result = brevikc("-add", "-archiveeach=out", "-overwrite=all", "-move", "src/a/same", "src/b/same", status=1)
        assert "(W77)" in result.err and len(list(sources.glob("*/same"))) == 2
        assert contents(work / "out/same.zip") == {"same": b"src/a/same"}

    def test_a_name_stays_taken_when_its_archive_has_been_encoded_and_moved(self, brevikc, work, sources):
        options = ("-encode=gzip", "-movearchive", "-overwrite=all", "-move")
        brevikc("-add", "-archiveeach=out", *options, "src/a/same", "src/b/same", status=1)
        assert contents(gzip.decompress((work / "out/same.zip.gz").read_bytes())) == {"same": b"src/a/same"}

    def test_an_old_archive_gives_way_only_to_a_complete_new_one(self, brevikc, work):
        old = make_zip(work / "f.zip", {"old": b""})
        (work / "f").chmod(0)
        assert brevikc("-add", "-archiveeach", "-overwrite=all", "-move", "f", status=None).status != 0
        assert contents(old) == {"old": b""}
        (work / "f").chmod(0o644)
        brevikc("-add", "-archiveeach", "-overwrite=all", "f")
        assert contents(old) == {"f": TEXT}

    @pytest.mark.parametrize("kind", ["tar", "gzip", "tgz"])
    def test_a_file_that_was_not_stored_is_not_moved(self, brevikc, work, kind):
        (work / "f").chmod(0)
        assert brevikc("-add", "-archiveeach", f"-archivetype={kind}", "-move", "f", status=None).status != 0
        assert (work / "f").exists()

    def test_an_archive_written_over_a_source_is_not_moved(self, brevikc, work):
        (work / "f.zip").write_text("a source")
        brevikc("-add", "-archiveeach", "-overwrite=all", "-move", "f.zip", "f")
        assert contents(work / "f.zip") == {"f": TEXT} and contents(work / "f.zip.zip") == {"f.zip": b"a source"}

    def test_a_file_that_cannot_be_moved_is_reported(self, brevikc, sources):
        (sources / "a").chmod(0o555)
        said = "".join(brevikc("-add", "-archiveeach=out", "-move", "src/a/same", status=1).err.split())
        assert "Couldnotdeletefile:" in said and "/src/a/same(File:accessdenied)" in said

    def test_hidden_names_are_numbered(self, brevikc, work, sources):
        (work / "out").mkdir()
        (work / "out/2.zip").touch()
        brevikc("-add", "-archiveeach=out", "-recurse", "-cd=encrypt", "-cryptalgorithm=aes,256", SECRET, "src")
        assert sorted(os.listdir(work / "out")) == ["1.zip", "2.zip", "3.zip", "4.zip"]


    @pytest.mark.parametrize("destination", ["f/sub", "locked/sub"])
    def test_a_destination_that_cannot_be_made_is_named(self, brevikc, work, destination):
        (work / "locked").mkdir(mode=0o555)
        result = brevikc("-add", f"-archiveeach={destination}", "f", status=7)
        # The long name is wrapped at the width of the console.
        assert f"(E7)Can'tcreate:{work / destination}/" in "".join(result.err.split())


@pytest.mark.parametrize("command", [["-view"], ["-extract"], ["-add", "-move"]])
def test_a_removed_current_folder_is_named_as_the_cause(work, environment, command):
    before = snapshot(work)
    gone = work / "gone"
    gone.mkdir()
    # The folder goes after the shell has entered it, so that the program starts inside a folder that is no more.
    in_removed_folder = ["sh", "-c", 'cd "$1" && rmdir "$1" && shift && exec "$@"', "sh", gone]
    brevikc = Program([*in_removed_folder, *AS_UNKNOWN_USER, BIN / "brevikc"], work, environment)
    result = brevikc(*command, work / "a.zip", work / "f", status=12)
    assert "(E12) Cannot find file: .\n" in result.err
    assert snapshot(work) == before


@pytest.mark.parametrize("outside", [False, True], ids=["all its names go", "a name stays"])
def test_a_moved_file_of_two_names_is_shredded_once_both_go(brevikc, work, outside):
    data = b"source data\n" * 1000
    (work / "source.txt").write_bytes(data)
    os.link(work / "source.txt", work / "alias.txt")
    if outside:
        os.link(work / "source.txt", work / "kept")
    with open(work / "source.txt", "rb") as held:
        result = brevikc("-add", "-move", "-shred=random", "a.zip", "source.txt", "alias.txt", status=1 if outside else 0)
        held.seek(0)
        after = held.read()
    assert not (work / "source.txt").exists() and not (work / "alias.txt").exists()
    # A name that stays keeps the data, and the warning comes once, as the last name that goes goes.
    assert result.err.count("(W85)") == (1 if outside else 0), result.err
    assert (after == data) == outside and len(after) == len(data)
    assert len(re.findall(r"Shredding File:\s+\S+/(?:source|alias)\.txt", result.out)) == 1, result.out


def test_a_message_is_never_written_over_its_own_source(work, environment):
    (work / "ebs").symlink_to(BIN / "brevikc")
    os.link(work / "f", work / "alias")
    ebs = Program([*AS_UNKNOWN_USER, work / "ebs"], work, environment)
    options = ("--encrypt", "--conventional", "--conventional-passphrase", "long enough", "--overwrite")
    assert "(W77)" in ebs(*options, "--output", "alias", "f", status=1).err
    assert (work / "alias").read_bytes() == TEXT


# What is shredded, and the file that may have another name: a source that goes, or the old archive that a change
# replaces.
SHREDDINGS = {
    "a moved source": (["-add", "-move", "-shred=random", "a.zip", "source.txt"], "source.txt"),
    "the archive on -add": (["-add", "-shred=random", "a.zip", "new.txt"], "a.zip"),
    "the archive on -delete": (["-delete", "-shred=random", "a.zip", "old.txt"], "a.zip"),
    "the archive on -add=freshen": (["-add=freshen", "-shred=dod5220", "a.zip", "old.txt"], "a.zip"),
}


@pytest.mark.parametrize("shredding", SHREDDINGS)
@pytest.mark.parametrize("linked", [False, True], ids=["its only name", "another name too"])
def test_shredding_overwrites_a_file_only_when_its_last_name_goes(brevikc, work, shredding, linked):
    arguments, shredded = SHREDDINGS[shredding]
    (work / "old.txt").write_text("old\n")
    (work / "new.txt").write_text("new\n")
    (work / "source.txt").write_bytes(b"source data\n" * 1000)
    brevikc("-add", "a.zip", "old.txt", "new.txt" if "-delete" in arguments else "source.txt")
    if "freshen" in shredding:
        os.utime(work / "old.txt", (time.time() + 3600,) * 2)
    before = (work / shredded).read_bytes()
    if linked:
        os.link(work / shredded, work / "kept")
    # The data that a shredding overwrites can still be read through a descriptor held since before.
    with open(work / shredded, "rb") as held:
        result = brevikc(*arguments, status=1 if linked else 0)
        held.seek(0)
        after = held.read()
    named = says(result.err, f"(W85) Warning! Error shredding file: {work / shredded} (it has other names, which keep "
                             "its data; only this name was removed)")  # fmt: skip
    assert named == linked, result.err
    if linked:
        # The other name keeps the data whole, and only the name that was to go has gone.
        assert after == before and (work / "kept").read_bytes() == before
        assert os.stat(work / "kept").st_nlink == 1
    else:
        assert len(after) == len(before) and after != before
    assert (work / "source.txt").exists() == ("-move" not in arguments)
    with zipfile.ZipFile(work / "a.zip") as archive:
        assert archive.testzip() is None
