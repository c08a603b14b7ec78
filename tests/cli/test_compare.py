"""scripts/compare, as its reader reruns it on what an earlier run kept."""

import re
import subprocess
import zipfile

import pytest
from conftest import BIN, ROOT


@pytest.fixture
def kept(tmp_path):
    """A folder as --keep leaves it: one archive in its corpus, and in its cases what the runs left, archives too."""
    folder = tmp_path / "kept"
    for name in ("corpus/zip", "cases/zip/a.zip/extract/base/x", "peers"):
        (folder / name).mkdir(parents=True)
    with zipfile.ZipFile(folder / "corpus/zip/a.zip", "w") as archive:
        archive.writestr("a.txt", "a line\n")
    with zipfile.ZipFile(folder / "cases/zip/a.zip/extract/base/x/left.zip", "w") as archive:
        archive.writestr("b.txt", "another line\n")
    (folder / "cases/zip/a.zip/extract/base/out.txt").write_text("what the run printed\n")
    return folder


def compare(tmp_path, corpus):
    return subprocess.run([ROOT / "scripts/compare", "--base-bin", BIN, "--new-bin", BIN, "--corpus", corpus,
                           "--intact", "--no-peers", "--commands", "view", "-j", "1"], capture_output=True, text=True,
                          env={"PATH": "/usr/bin:/bin", "TMPDIR": str(tmp_path), "LC_ALL": "C.UTF-8"}, timeout=300)


@pytest.mark.parametrize("given", ["kept", "kept/corpus"])
def test_a_corpus_is_taken_from_the_folder_that_keep_kept_or_from_its_archives(tmp_path, kept, given):
    run = compare(tmp_path, tmp_path / given)
    assert run.returncode == 0 and re.search(r"^Running \d+ cases on 1 archives and 0 damaged", run.stderr, re.M), \
        run.stdout + run.stderr


@pytest.mark.parametrize("folder", ["cases", "peers"])
def test_a_folder_of_runs_is_refused_as_a_corpus_with_a_word_of_which_to_give(tmp_path, kept, folder):
    run = compare(tmp_path, kept / folder)
    assert run.returncode == 2 and f"give {kept} or {kept / 'corpus'}" in run.stderr, run.stderr
