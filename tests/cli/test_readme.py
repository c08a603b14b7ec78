"""The README's examples work as they are written."""

import re
import shlex
import threading
import time
import zipfile

from conftest import ROOT


def test_the_examples_run(brevikc, peer, work):
    (work / "project").mkdir()
    for name in ("README.md", "project/notes.txt", "project/.profile", "project/old.log"):
        (work / name).write_text(f"This is {name}.\n")
    (work / "secret.txt").write_text("correct horse battery")
    # Folders are stored only where -filetype names them: an empty one and a private one show it.
    (work / "project/empty").mkdir()
    (work / "project/private").mkdir()
    (work / "project/private/key").write_text("key\n")
    (work / "project/private").chmod(0o700)

    blocks = re.findall(r"```sh\n(.*?)```", (ROOT / "README.md").read_text(), re.S)
    commands = [shlex.split(line, comments=True) for block in blocks for line in block.splitlines()]
    outputs = [brevikc(*words[1:]).out for words in commands if words[:1] in (["brevikc"], ["scripts/brevikc"])]

    peer("unzip", "-t", "demo.zip")
    peer("diff", "project/.profile", "restored/project/.profile")
    peer("diff", "project/notes.txt", "opened/notes.txt")
    assert "This is project/notes.txt.\n" in outputs
    assert zipfile.ZipFile(work / "private.zip").getinfo("notes.txt").flag_bits & 1
    assert "project/old.log" not in zipfile.ZipFile(work / "backup.zip").namelist()
    assert "project/notes.txt" in peer("tar", "tzf", "backup.tgz").out
    assert "project/empty/" not in peer("tar", "tzf", "backup.tgz").out
    assert (work / "restored/project/empty").is_dir()
    assert (work / "restored/project/private").stat().st_mode & 0o777 == 0o700
    with zipfile.ZipFile(work / "tree.zip") as tree:
        assert tree.getinfo("project/private/").external_attr >> 16 & 0o777 == 0o700
        assert "project/empty/" in tree.namelist() and "project/.profile" not in tree.namelist()
    assert (work / "rotated/old.log.zip").exists() and not (work / "project/old.log").exists()
    (work / "unpacked").mkdir()
    peer("../setup.exe", cwd=work / "unpacked")
    peer("diff", "project/notes.txt", "unpacked/project/notes.txt")


def test_a_log_that_is_still_written_is_moved_as_the_readme_says_without_losing_a_line(brevikc, work):
    reopen, reopened, stop = threading.Event(), threading.Event(), threading.Event()
    written = []

    def writer():
        log = open(work / "app.log", "a", buffering=1)
        while not stop.is_set():
            if reopen.is_set() and not reopened.is_set():
                log.close()
                log = open(work / "app.log", "a", buffering=1)
                reopened.set()
            written.append(f"line {len(written)}\n")
            log.write(written[-1])
            time.sleep(0.001)
        log.close()

    thread = threading.Thread(target=writer)
    thread.start()
    try:
        while len(written) < 50:
            time.sleep(0.01)
        (work / "app.log").rename(work / "app.log.1")
        reopen.set()
        assert reopened.wait(10)
        brevikc("-add", "-move", "logs.zip", "app.log.1")
        count = len(written)
        while len(written) < count + 50:
            time.sleep(0.01)
    finally:
        stop.set()
        thread.join()
    moved = zipfile.ZipFile(work / "logs.zip").read("app.log.1").decode()
    assert not (work / "app.log.1").exists()
    assert moved + (work / "app.log").read_text() == "".join(written)


def test_a_job_that_finds_no_files_moves_nothing_only_with_xargs_r_as_the_readme_says(brevikc, peer, work):
    assert "find … | xargs -r brevikc -add -move backup.zip" in " ".join((ROOT / "README.md").read_text().split())
    (work / "found").mkdir()
    for name in ("a.txt", "b.txt"):
        (work / name).write_text(name)
    job = f"find found -type f | xargs {{}} {shlex.join(brevikc.argv('-add', '-move', 'backup.zip'))}"
    peer("sh", "-c", job.format("-r"))
    assert not (work / "backup.zip").exists() and (work / "a.txt").exists()
    peer("sh", "-c", job.format(""))
    assert sorted(zipfile.ZipFile(work / "backup.zip").namelist()) == ["a.txt", "b.txt"]
    assert not (work / "a.txt").exists() and not (work / "b.txt").exists()
