"""Self-extracting archives: made straight after the build, run where nothing else is installed, converted, updated."""

import os
import re
import subprocess
import zipfile

import pytest
from conftest import AS_UNKNOWN_USER, BIN, FAILURE, Program

# What every dynamically linked program is given, beside the C library itself.
OF_THE_SYSTEM = {"linux-vdso.so.1", "libc.so.6"}


def files_of(folder):
    """Each file below the folder with its data, mode and time."""
    found = {}
    for path in sorted(folder.rglob("*")):
        if path.is_file():
            status = path.stat()
            found[str(path.relative_to(folder))] = (path.read_bytes(), status.st_mode, int(status.st_mtime))
    return found


@pytest.fixture
def tree(work):
    tree = work / "tree"
    for index, name in enumerate(("top", "sub/a.txt", "sub/deeper/b.bin", "with blank/c")):
        (tree / name).parent.mkdir(parents=True, exist_ok=True)
        (tree / name).write_bytes(os.urandom(1000 * index + 10))
        (tree / name).chmod((0o644, 0o600, 0o755, 0o640)[index])
        os.utime(tree / name, (1_500_000_000 + index,) * 2)
    return tree


@pytest.fixture
def run_in_empty_folder(peer, tmp_path):
    def run(program, *arguments, **more):
        folder = tmp_path / f"empty{len(list(tmp_path.glob('empty*')))}"
        folder.mkdir()
        peer(program, *arguments, cwd=folder, **more)
        return folder

    return run


def test_a_tree_comes_back_from_its_self_extractor(brevikc, peer, work, tree, run_in_empty_folder):
    brevikc("-add", "-directories", "-sfx", "x", "tree/*")
    peer("unzip", "-t", "x.exe")
    assert files_of(run_in_empty_folder(work / "x.exe") / "tree") == files_of(tree)
    assert re.search(r"\n    LNX2X_\w+ +- Linux command line self-extractor\n", brevikc("-listsfxtypes").out)


def libraries(peer, program):
    """What `ldd` finds that the program needs, by name, with the file where it has found it."""
    found = re.findall(r"^\s*(\S+)(?: => (\S+))?", peer("ldd", program).out, re.M)
    return {name: path or name for name, path in found}


def test_the_stub_needs_only_the_c_library(brevikc, peer, work, tree):
    brevikc("-add", "-directories", "-sfx", "x", "tree/*")
    # The loader refuses a program whose identification bytes carry the archive's mark, so clear them for the look.
    data = bytearray((work / "x.exe").read_bytes())
    assert data[8:12] == b"PK00"
    data[8:12] = bytes(4)
    (work / "stub").write_bytes(data)
    (work / "stub").chmod(0o755)
    needed = libraries(peer, work / "stub")
    loader = {name for name in needed if re.fullmatch(r"/lib\w*/ld-linux[-\w.]*\.so\.\d", name)}
    # A build with sanitizers brings their run-time libraries, and what those need in turn.
    sanitizers = {name for name in needed if re.fullmatch(r"lib[a-z]+san\.so\.\d+", name)}
    theirs = {name for runtime in sanitizers for name in libraries(peer, needed[runtime])}
    assert len(loader) == 1 and "libc.so.6" in needed and set(needed) - loader - sanitizers - theirs <= OF_THE_SYSTEM


def test_an_archive_is_converted_and_an_update_keeps_the_stub(brevikc, peer, work, tree, run_in_empty_folder):
    brevikc("-add", "-directories", "a.zip", "tree/*")
    brevikc("-sfx", "a.zip")
    (work / "later").write_bytes(b"added later\n")
    brevikc("-add", "a.exe", "later")
    peer("unzip", "-t", "a.exe")
    folder = run_in_empty_folder(work / "a.exe")
    assert files_of(folder / "tree") == files_of(tree) and (folder / "later").read_bytes() == b"added later\n"
    assert (work / "a.exe").read_bytes()[:4] == b"\x7fELF" and zipfile.is_zipfile(work / "a.zip")


@pytest.mark.parametrize("front", ["own stub", "bytes that zip -A counted"])
def test_an_update_of_an_archive_with_a_stub_gives_it_the_execute_bits_without_a_warning(brevikc, peer, work, tree,
                                                                                         front):
    if front == "own stub":
        brevikc("-add", "-sfx", "a", "tree/top")
        mode = 0o640
    else:
        peer("zip", "-q", "plain.zip", "tree/top")
        (work / "a.exe").write_bytes(b"#!/bin/sh\nexit 0\n" + (work / "plain.zip").read_bytes())
        peer("zip", "-qA", "a.exe")
        mode = 0o644
    (work / "a.exe").chmod(mode)
    (work / "later").write_bytes(b"added later\n")
    # Those who may read a program may run it: the update adds that on purpose, and has lost nothing.
    result = brevikc("-add", "a.exe", "later")
    assert "(W" not in result.err, result.err
    assert (work / "a.exe").stat().st_mode & 0o777 == mode | (mode & 0o444) >> 2
    peer("unzip", "-tq", "a.exe")


# How a second -sfx of one archive meets the program that the first made: the answer typed, the status (a question
# warns that the file is there, W7), and whether it is replaced.
SECOND_SFX = {
    "asked, and no answer": ([], "", 255, False),
    "asked, and yes": ([], "y\n", 1, True),
    "asked, and no": ([], "n\n", 1, False),
    "-overwrite=all": (["-overwrite=all"], "", 0, True),
    "-overwrite=never": (["-overwrite=never"], "", 0, False),
}


@pytest.mark.parametrize("second", SECOND_SFX)
def test_a_second_self_extractor_of_one_name_replaces_the_first_only_as_the_user_says(brevikc, work, tree, second):
    options, typed, status, replaced = SECOND_SFX[second]
    brevikc("-add", "-directories", "a.zip", "tree/*")
    brevikc("-sfx", "a.zip")
    first = (work / "a.exe").read_bytes()
    (work / "later").write_text("later\n")
    brevikc("-add", "a.zip", "later")
    result = brevikc("-sfx", *options, "a.zip", input=typed, status=status)
    assert ("Overwrite (" in result.text) == (not options), result.text
    assert ("later" in zipfile.ZipFile(work / "a.exe").namelist()) == replaced
    assert ((work / "a.exe").read_bytes() == first) != replaced


@pytest.mark.parametrize(
    "command, holds",
    [(["-sfx", "-overwrite=all", "a.zip"], "later"), (["-add", "a.exe", "added"], "added")],
    ids=["rebuilt", "updated"],
)
def test_a_self_extractor_that_is_running_is_rebuilt_and_updated(brevikc, work, tmp_path, tree, environment,
                                                                  run_in_empty_folder, command, holds):
    brevikc("-add", "-directories", "a.zip", "tree/*")
    brevikc("-sfx", "a.zip")
    for name in ("later", "added"):
        (work / name).write_text(f"{name}\n")
    brevikc("-add", "a.zip", "later")
    # Kept running by its question about a file that is there already, which nobody answers yet.
    busy = tmp_path / "busy"
    (busy / "tree").mkdir(parents=True)
    (busy / "tree/top").write_text("there\n")
    running = subprocess.Popen([work / "a.exe"], cwd=busy, env=environment, stdin=subprocess.PIPE,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)  # fmt: skip
    try:
        brevikc(*command, input="y\n")
        assert running.poll() is None, "the self-extractor ended before it was replaced"
    finally:
        running.kill()
        running.wait(60)
    assert holds in zipfile.ZipFile(work / "a.exe").namelist()
    folder = run_in_empty_folder(work / "a.exe")
    assert (folder / holds).read_text() == f"{holds}\n" and files_of(folder / "tree") == files_of(tree)


def test_a_self_extractor_written_to_standard_output_is_all_that_is_there(brevikc, work, tree, run_in_empty_folder):
    brevikc("-add", "-directories", "a.zip", "tree/*")
    (work / "out.exe").write_bytes(brevikc("-sfx", "-namesfx=-", "a.zip").data)
    (work / "out.exe").chmod(0o755)
    assert files_of(run_in_empty_folder(work / "out.exe") / "tree") == files_of(tree)


def test_the_self_extractor_asks_for_the_passphrase(brevikc, peer, work, tmp_path, tree, run_in_empty_folder):
    brevikc("-add", "-directories", "-sfx", "-passphrase=long enough", "x", "tree/*")
    folder = run_in_empty_folder(work / "x.exe", input="long enough\n" * 4)
    assert files_of(folder / "tree") == files_of(tree)
    (tmp_path / "wrong").mkdir()
    result = peer(work / "x.exe", input="wrong words\n" * 8, cwd=tmp_path / "wrong", status=FAILURE)
    # The header of the traditional cipher lets one wrong passphrase in 256 through, and only the CRC then tells. Such
    # a file is reported, and holds nothing of the data.
    for path in (path for path in (tmp_path / "wrong").rglob("*") if path.is_file()):
        name = path.relative_to(tmp_path / "wrong")
        assert f"Failed: {name}: " in result.err and path.read_bytes() != (work / name).read_bytes(), result.text


@pytest.mark.parametrize(
    "options, question",
    [([], "Overwrite tree/"), (["-passphrase=long enough"], "Passphrase for tree/")],
    ids=["overwrite", "passphrase"],
)
def test_the_self_extractor_stops_at_the_first_question_that_the_input_cannot_answer(
    brevikc, peer, work, tmp_path, tree, options, question
):
    brevikc("-add", "-directories", "-sfx", *options, "x", "tree/*")
    folder = tmp_path / "again"
    folder.mkdir()
    if not options:
        peer(work / "x.exe", cwd=folder)
        (folder / "tree/top").write_bytes(b"changed since")
    before = files_of(folder)
    # As under cron: standard input at its end from the start.
    result = peer(work / "x.exe", cwd=folder, status=255)
    assert result.err.count(question) == 1 and result.err.endswith("End of input where an answer was needed\n")
    assert files_of(folder) == before


def test_the_self_extractor_writes_nowhere_but_below_its_folder(brevikc, work, tmp_path, run_in_empty_folder):
    link = zipfile.ZipInfo("link")
    link.create_system, link.external_attr = 3, 0o120777 << 16
    with zipfile.ZipFile(work / "crafted.zip", "w") as crafted:
        for name in ("../escaped", f"{tmp_path}/absolute", "fine"):
            crafted.writestr(name, name)
        crafted.writestr(link, str(tmp_path))
        crafted.writestr("link/through", "through")
    brevikc("-sfx", "crafted.zip")
    before = sorted(tmp_path.iterdir())
    folder = run_in_empty_folder(work / "crafted.exe", status=None)
    assert sorted(path for path in tmp_path.iterdir() if path != folder) == before
    assert not (tmp_path / "through").exists() and (folder / "fine").read_text() == "fine"


def test_another_user_makes_self_extractors_with_the_build_trees_library(as_another_user):
    brevikc = as_another_user("brevikc")
    (brevikc.cwd / "f").write_text("data")
    assert re.search(r"\n    LNX2X_\w+ +- ", brevikc("-listsfxtypes").out)
    brevikc("-add", "-sfx", "s", "f")
    assert zipfile.ZipFile(brevikc.cwd / "s.exe").read("f") == b"data"


@pytest.mark.parametrize(
    "spoil, named",
    [
        (lambda library: library.chmod(0), "lib.dat (Permission denied)"),
        (lambda library: library.with_name("lib.dat.key").unlink(), "lib.dat.key (No such file or directory)"),
    ],
    ids=["unreadable library", "missing key"],
)
@pytest.mark.parametrize("command", [["-listsfxtypes"], ["-add", "-sfx", "s", "f"]], ids=["list", "add"])
def test_a_library_that_cannot_be_read_is_named_with_the_reason(brevikc, work, spoil, named, command):
    library = work / "lib.dat"
    library.write_bytes((BIN / "vxsfxs.dat").read_bytes())
    library.with_name("lib.dat.key").write_bytes((BIN / "vxsfxs.dat.key").read_bytes())
    spoil(library)
    (work / "f").write_text("data")
    result = brevikc(*command, status=13, env={"VXSFXSDATA": str(library)})
    # Long lines are folded wherever they reach the margin, even inside a word.
    assert "".join(f"(E13) Cannot open file: {work / named}".split()) in "".join(result.err.split())
    assert not (work / "s.exe").exists()


@pytest.mark.parametrize(
    "arguments, kind",
    [
        (["s.tgz"], "tgz"),
        (["-archivetype=pgp", "s"], "pgp"),
        (["-archiveeach=groups", "-archivetype=tar", "s"], "tar"),
    ],
)
def test_a_self_extractor_of_another_format_is_refused(brevikc, work, arguments, kind):
    (work / "f").write_text("data")
    result = brevikc("-add", "-sfx", *arguments, "f", status=83)
    assert f"ArchiveType={kind}" in result.err
    assert sorted(path.name for path in work.iterdir()) == ["f"]


def test_a_self_extractor_that_cannot_be_split_says_so(brevikc, peer, work):
    (work / "f").write_bytes(os.urandom(200_000))
    result = brevikc("-add", "-sfx", "-span=65536", "s", "f", status=1)
    assert re.search(r"\(W106\) Warning! Self-extractor \S+ cannot be split or spanned", result.err)
    assert sorted(path.name for path in work.iterdir()) == ["f", "s.exe"]
    peer("unzip", "-tq", "s.exe")


@pytest.mark.parametrize(
    "extract, status, said",
    [
        (["./x.exe"], 19, r"Failed: tree/\S+: File: access denied"),
        (["brevikc", "-extract", "-directories", "x.exe"], 9, r"\(W1\) Warning! Can't create: tree/"),
    ],
)
def test_an_extraction_into_a_folder_that_cannot_be_written_says_why(
    brevikc, work, tree, tmp_path, environment, extract, status, said
):
    brevikc("-add", "-directories", "-sfx", "x", "tree/*")
    shut = tmp_path / "shut"
    shut.mkdir()
    (shut / "x.exe").write_bytes((work / "x.exe").read_bytes())
    (shut / "x.exe").chmod(0o755)
    shut.chmod(0o555)
    program = BIN / extract[0] if extract[0] == "brevikc" else extract[0]
    result = Program([*AS_UNKNOWN_USER, program], shut, environment)(*extract[1:], status=status)
    assert re.search(said, result.err) and "not found" not in result.err
    assert [path.name for path in shut.iterdir()] == ["x.exe"]
