"""Self-extracting archives, with the stub that the build puts beside brevikc."""

import os
import re
import zipfile

import pytest
from conftest import AS_UNKNOWN_USER, BIN, FAILURE, Program


@pytest.fixture
def tree(work):
    (work / "tree/sub/empty").mkdir(parents=True)
    (work / "tree/top.txt").write_text("top\n" * 1000)
    (work / "tree/sub/größe").write_bytes(os.urandom(5000))
    (work / "tree/sub/größe").chmod(0o755)


@pytest.fixture
def target(tmp_path):
    (tmp_path / "target").mkdir()
    return tmp_path / "target"


@pytest.fixture
def run(work, target, environment):
    """Runs x.exe in the empty folder `target`."""
    return Program([*AS_UNKNOWN_USER, work / "x.exe"], target, environment)


def test_a_self_extractor_recreates_the_tree(brevikc, peer, run, tree, target):
    brevikc("-add", "-directories", "-sfx", "x", "tree/*")
    run()

    peer("diff", "-r", "tree", target / "tree")
    assert os.access(target / "tree/sub/größe", os.X_OK)
    peer("unzip", "-tq", "x.exe")


def test_the_stub_is_listed_once(brevikc):
    assert len(re.findall(r"LNX2X_\w+", brevikc("-listsfxtypes").out)) == 1


def test_the_stub_needs_only_the_c_library(peer):
    # The marked header of a finished self-extractor is good enough for the kernel, but not for ldd.
    needed = set(re.findall(r"NEEDED.*\[lib(\w+)", peer("readelf", "-d", BIN.parent / "Tools/VXSfx/stub/vxsfx").out))
    assert needed - {"asan", "ubsan", "tsan"} <= {"c", "m"}


def test_an_archive_is_converted_and_an_update_keeps_the_stub(brevikc, peer, run, work, tree, target):
    peer("zip", "-qr", "x.zip", "tree")
    brevikc("-sfx=native", "x.zip")
    (work / "later").write_text("added later")
    brevikc("-add", "x.exe", "later")
    run()

    peer("diff", "-r", "tree", target / "tree")
    assert (target / "later").read_text() == "added later"
    peer("unzip", "-tq", "x.exe")


@pytest.mark.parametrize("options", [[], ["-cryptalgorithm=AES,256"], ["-cryptalgorithm=AES,256", "-cd=encrypt"]])
def test_a_passphrase_is_asked_for(brevikc, peer, run, tree, target, options):
    brevikc("-add", "-directories", "-sfx", "-passphrase=open sesame", *options, "x", "tree/*")
    run(status=FAILURE)
    assert not (target / "tree/top.txt").exists()

    assert "Wrong passphrase" in run(input="not this one\nopen sesame\n").err
    peer("diff", "-r", "tree", target / "tree")


@pytest.mark.parametrize(
    "mode, answer, replaced",
    [("prompt", "", False), ("prompt", "y\n", True), ("always", "", True), ("never", "y\n", False), ("update", "", True)],
)
def test_destination_and_overwriting(brevikc, run, work, target, mode, answer, replaced):
    (work / "file").write_text("new")
    brevikc("-add", "-sfx", "-sfxdestination=inside", f"-sfxoverwrite={mode}", "x", "file")
    existing = target / "inside/file"
    existing.parent.mkdir()
    existing.write_text("old")
    os.utime(existing, (1e9, 1e9))
    run(input=answer)

    assert existing.read_text() == ("new" if replaced else "old")


def test_hostile_and_damaged_entries(brevikc, run, work, target):
    with zipfile.ZipFile(work / "x.zip", "w") as archive:
        link = zipfile.ZipInfo("link")
        link.create_system, link.external_attr = 3, 0o120777 << 16
        archive.writestr(link, "..")
        archive.writestr("../escaped", "x")
        archive.writestr("damaged", "the original text")
        privileged = zipfile.ZipInfo("privileged")
        privileged.create_system, privileged.external_attr = 3, 0o106755 << 16
        archive.writestr(privileged, "x")
    brevikc("-sfx", "x.zip")
    program = work / "x.exe"
    program.write_bytes(program.read_bytes().replace(b"the original text", b"the tampered text"))

    assert "damaged" in run(status=FAILURE).err
    assert not (target.parent / "escaped").exists()
    assert not (target / "privileged").stat().st_mode & 0o6000
