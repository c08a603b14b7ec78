"""Runs that write a file by name hold that name against the other runs while they write it, as an update holds its
archive: none of them replaces the file meanwhile or takes the copy being written for a leftover, and what a killed
run left goes with the next run that writes the name. A file is written only where its user may write it, and an
archive shared through its group keeps that group."""

import os
import stat
import subprocess
import zipfile

import pytest
from conftest import BIN, OTHER_USER, SANITIZER_OPTIONS, Program

TEAM_GROUP = 54330
SECOND_USER = OTHER_USER + 1


@pytest.fixture
def team(tmp_path, as_another_user):
    """Two users, each with a temporary folder of their own on the file system of the folder that they share through
    their group, and a program that runs `brevikc` as one of them."""
    as_another_user("brevikc")
    users = {}
    for user in (OTHER_USER, SECOND_USER):
        home = tmp_path / f"user-{user}"
        (home / "tmp").mkdir(parents=True)
        for path in (home, home / "tmp"):
            os.chown(path, user, user)
        environment = {"PATH": "/usr/bin:/bin", "HOME": str(home), "TMPDIR": str(home / "tmp"), "LC_ALL": "C.UTF-8",
                       "TZ": "UTC", **SANITIZER_OPTIONS}  # fmt: skip
        switch = ["setpriv", f"--reuid={user}", f"--regid={user}", f"--groups={TEAM_GROUP}", "sh", "-c",
                  'umask 002; exec "$@"', "sh"]  # fmt: skip
        users[user] = Program([*switch, BIN / "brevikc"], tmp_path, environment)
    return users


@pytest.mark.parametrize("folder_mode", [0o2775, 0o775], ids=["set-group-ID folder", "folder of the group"])
def test_an_archive_that_a_team_shares_keeps_its_group_through_each_member_s_update(tmp_path, team, folder_mode):
    shared = tmp_path / "shared"
    shared.mkdir()
    os.chown(shared, 0, TEAM_GROUP)
    shared.chmod(folder_mode)
    for number in range(3):
        (tmp_path / f"{number}.txt").write_text(f"{number}\n")
    first, second = team[OTHER_USER], team[SECOND_USER]
    first("-add", "shared/a.zip", "0.txt")
    if not folder_mode & stat.S_ISGID:
        subprocess.run(["setpriv", f"--reuid={OTHER_USER}", f"--regid={OTHER_USER}", f"--groups={TEAM_GROUP}",
                        "chgrp", str(TEAM_GROUP), shared / "a.zip"], check=True)  # fmt: skip
    assert (shared / "a.zip").stat().st_gid == TEAM_GROUP
    # Written in the second user's own temporary folder, on the same file system, and linked into the shared one.
    second("-add", "shared/a.zip", "1.txt")
    assert (shared / "a.zip").stat().st_gid == TEAM_GROUP
    first("-add", "shared/a.zip", "2.txt")
    assert (shared / "a.zip").stat().st_gid == TEAM_GROUP
    with zipfile.ZipFile(shared / "a.zip") as archive:
        assert sorted(archive.namelist()) == ["0.txt", "1.txt", "2.txt"]
