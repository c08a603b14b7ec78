"""The README's examples work as they are written."""

import re
import shlex
import zipfile

from conftest import ROOT


def test_the_examples_run(brevikc, peer, work):
    (work / "project").mkdir()
    for name in ("README.md", "project/notes.txt", "project/.profile", "project/old.log"):
        (work / name).write_text(f"This is {name}.\n")
    (work / "secret.txt").write_text("correct horse battery")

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
    assert (work / "rotated/old.log.zip").exists() and not (work / "project/old.log").exists()
    (work / "unpacked").mkdir()
    peer("../setup.exe", cwd=work / "unpacked")
    peer("diff", "project/notes.txt", "unpacked/project/notes.txt")
