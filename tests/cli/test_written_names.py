"""Runs that write a file by name hold that name against the other runs while they write it, as an update holds its
archive: none of them replaces the file meanwhile or takes the copy being written for a leftover, and what a killed
run left goes with the next run that writes the name. A file is written only where its user may write it, and an
archive shared through its group keeps that group."""

import os
import re
import shutil
import signal
import stat
import subprocess
import time
import zipfile

import pytest
from conftest import AS_UNKNOWN_USER, BIN, OTHER_USER, SANITIZER_OPTIONS, Program, files_held_open, says

# The copy that a run writes beside a file while it has a name: a dot, the file's name, a dot and six letters.
def copies_of(folder, name):
    return sorted(entry for entry in os.listdir(folder) if re.fullmatch(rf"\.{re.escape(name)}\.[A-Za-z0-9]{{6}}", entry))


def start(program, *args):
    return subprocess.Popen(program.argv(*args), cwd=program.cwd, env=program.env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)  # fmt: skip


def finish(process):
    out, _ = process.communicate(timeout=300)
    return process.returncode, out.decode(errors="replace")


def wait_for_copy(process, folder, name):
    """Waits until the run writes a copy of `name` in `folder`, which it does under a name of its own."""
    ends = time.monotonic() + 120
    while not copies_of(folder, name):
        assert process.poll() is None, f"the run ended before it wrote beside {name}: {finish(process)}"
        assert time.monotonic() < ends, f"no copy of {name}"
        time.sleep(0.001)


def wait_for_writing(process, folder, name):
    """Waits until the run writes in `folder` a file that has no name yet or one of its own, to be `name`."""
    ends = time.monotonic() + 120
    read = {f"{folder}/big.zip", f"{folder}/big"}
    while not copies_of(folder, name) and not set(files_held_open(process.pid, folder)) - read:
        assert process.poll() is None, f"the run ended before it wrote {name}: {finish(process)}"
        assert time.monotonic() < ends, f"nothing written for {name}"
        time.sleep(0.001)


class FuseFolder:
    """A folder of a FUSE file system, which can make no file without a name, as NFS and SMB cannot: what is written
    in `mounted` lands in `store`, which the test reads directly. The runs of `brevikc` see the mount, in a user and
    mount namespace of its own that lives as long as the test."""

    def __init__(self, work, environment, mount='bindfs -f "$1" "$2"', store=None):
        self.store, self.mounted = store or work / "store", work / "mounted"
        if not store:
            self.store.mkdir()
        self.mounted.mkdir()
        script = (
            f"{mount} & waited=0\n"
            'until mountpoint -q "$2"; do kill -0 $! && [ $((waited += 1)) -lt 3000 ] || exit 1; sleep 0.01; done\n'
            "echo up; wait"
        )
        self.namespace = subprocess.Popen(
            ["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh", self.store, self.mounted],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)  # fmt: skip
        if self.namespace.stdout.readline() != b"up\n":
            self.namespace.wait(60)
            pytest.skip(f"no FUSE file system can be mounted here: {self.namespace.stderr.read().decode()}")
        self.work, self.environment = work, environment
        self.brevikc = self.program_in(self.mounted)

    def program_in(self, folder):
        """Runs `brevikc` in `folder`, in the namespace where the file system is mounted."""
        # nsenter would open a folder that it is to go to before it enters, so the mount would not be seen there.
        enter = ["nsenter", f"--target={self.namespace.pid}", "--user", "--mount", "--preserve-credentials",
                 "sh", "-c", 'cd "$0" && exec "$@"', folder]  # fmt: skip
        return Program([*enter, *AS_UNKNOWN_USER, BIN / "brevikc"], self.work, self.environment)

    def close(self):
        # The file system is unmounted as it ends, and the namespace goes with its last process.
        os.killpg(self.namespace.pid, signal.SIGTERM)
        self.namespace.wait(60)


# The status of a test's script that found no FUSE file system where it mounted one.
NOT_MOUNTED = 97
# Room for a self-extractor of a sanitizer build, whose library is over 20 MB. The image is sparse.
FAT_IMAGE_SIZE = 128 << 20


def test_a_fat_folder_takes_files_whose_modes_it_cannot_keep(work, environment):
    """A FAT folder through FUSE has no modes (fchmod gives ENOSYS): files are extracted there all the same, new and
    over the old ones, small and large, each with a warning that names the mode it could not keep, and nothing else
    is left there."""
    if not shutil.which("fusefat") or not shutil.which("mkfs.vfat") or not shutil.which("nsenter"):
        pytest.skip("fusefat, mkfs.vfat and nsenter are needed for a FAT folder")
    with zipfile.ZipFile(work / "a.zip", "w") as archive:
        for name, mode, data in [("folder/", 0o40750, b""), ("small.txt", 0o100640, b"small\n"),
                                 ("large.bin", 0o100604, os.urandom(300_000))]:  # fmt: skip
            entry = zipfile.ZipInfo(name)
            entry.create_system, entry.external_attr = 3, mode << 16
            archive.writestr(entry, data)
    subprocess.run(["truncate", "-s", f"{FAT_IMAGE_SIZE}", work / "fat.img"], check=True)
    subprocess.run(["mkfs.vfat", work / "fat.img"], check=True, capture_output=True)
    (work / "fat").mkdir()
    program = " ".join(f"'{word}'" for word in Program([BIN / "brevikc"], work, environment).argv())
    # fusefat reports a mount that fails (no /dev/fuse for an ordinary user) only after it has gone to the background,
    # so the mount is waited for, and its absence is told apart from a run's failure.
    script = f"""
        fusefat -f -o rw+ "$1" "$2" >/dev/null 2>&1 & waited=0
        until mountpoint -q "$2"; do
            kill -0 $! && [ $((waited += 1)) -lt 3000 ] || exit {NOT_MOUNTED}; sleep 0.01
        done
        trap 'cd /; fusermount -u "$2"' EXIT
        cd "$2"
        for run in new over; do {program} -extract -overwrite=all "$3" >/dev/null 2>>"$4"; echo "$run:$?"; done
        ls -A
    """
    result = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh",
                             work / "fat.img", work / "fat", work / "a.zip", work / "errors"],
                            cwd=work, env=environment, capture_output=True, text=True, timeout=300)  # fmt: skip
    if result.returncode == NOT_MOUNTED:
        pytest.skip(f"no FAT folder can be mounted here: {result.stderr}")
    errors = (work / "errors").read_text()
    # A warning makes the status 1.
    assert result.stdout.split() == ["new:1", "over:1", "folder", "large.bin", "small.txt"], result.stdout + errors
    warned = re.findall(r"\(W111\) Warning! [^:]*: (\S+) \((0\d+), now (0\d+)\)", " ".join(errors.split()))
    assert sorted((name, asked) for name, asked, _ in warned) == sorted(2 * [("folder", "0750"), ("large.bin", "0604"), ("small.txt", "0640")]), errors
    assert all(asked != now for _, asked, now in warned), errors


@pytest.fixture
def fuse(work, environment):
    if not shutil.which("bindfs") or not shutil.which("nsenter"):
        pytest.skip("bindfs and nsenter are needed for a FUSE folder")
    folder = FuseFolder(work, environment)
    yield folder
    folder.close()


class OrdinaryFolder:
    """A folder of the file system of the test, where a file is written without a name until it is complete."""

    def __init__(self, work, environment):
        self.store = work / "store"
        self.store.mkdir()
        self.brevikc = Program([*AS_UNKNOWN_USER, BIN / "brevikc"], self.store, environment)


def with_big_archive(folder):
    (folder.store / "big").write_bytes(os.urandom(48 << 20))
    (folder.store / "small").write_text("small\n")
    folder.brevikc("-add", "-level=0", "big.zip", "big")
    return folder


@pytest.fixture
def big_archive(fuse):
    return with_big_archive(fuse)


@pytest.fixture(params=["FUSE", "ordinary"], ids=["in a FUSE folder", "in an ordinary folder"])
def big_archive_anywhere(request, work, environment):
    if request.param == "FUSE":
        return with_big_archive(request.getfixturevalue("fuse"))
    return with_big_archive(OrdinaryFolder(work, environment))


# Each command that writes a file by name, the file, and how to tell that it is what the command made.
WRITERS = {
    "sfx": (["-sfx", "big.zip"], "big.exe"),
    "fix": (["-fix=fixed.zip", "big.zip"], "fixed.zip"),
    "encode and move": (["-encode", "-movearchive", "big.zip"], "big.zip.uue"),
}


def holds_big(folder, name):
    """Whether `name` in the folder holds the file `big` whole, as an archive or as an encoding of one."""
    path = folder.store / name
    if name == "big":
        with zipfile.ZipFile(folder.store / "big.zip") as archive:
            return archive.read("big") == path.read_bytes()
    if name.endswith(".uue"):
        subprocess.run(["uudecode", "-o", folder.store / "decoded.zip", path], check=True)
        path = folder.store / "decoded.zip"
    with zipfile.ZipFile(path) as archive:
        return archive.read("big") == (folder.store / "big").read_bytes()


@pytest.mark.parametrize("writer", WRITERS)
def test_a_run_that_holds_the_name_waits_for_the_command_that_writes_it(big_archive_anywhere, writer):
    folder = big_archive_anywhere
    args, made = WRITERS[writer]
    process = start(folder.brevikc, *args)
    wait_for_writing(process, folder.store, made)
    # Stopped while its copy is half written, the command holds the name all the same.
    os.killpg(process.pid, signal.SIGSTOP)
    try:
        meeting = start(folder.brevikc, "-add", made, "small")
        seen = b""
        while b"Waiting for another run" not in seen:
            chunk = meeting.stdout.read1(4096)
            assert chunk, f"the run that holds {made} did not wait: {seen.decode(errors='replace')}"
            seen += chunk
    finally:
        os.killpg(process.pid, signal.SIGCONT)
    status, text = finish(process)
    assert status == 0, text
    finish(meeting)
    assert holds_big(folder, made)
    assert copies_of(folder.store, made) == []
    assert (folder.store / "big.zip").exists() == (writer != "encode and move")


# What a run killed while it writes leaves, and the next run that writes the same name, which removes it.
KILLED = {
    "fix": (["-fix=fixed.zip", "big.zip"], "fixed.zip", ["-fix=fixed.zip", "big.zip"]),
    "encode": (["-encode", "big.zip"], "big.zip.uue", ["-encode", "big.zip"]),
    "sfx": (["-sfx", "big.zip"], "big.exe", ["-sfx", "big.zip"]),
    "update through a link": (["-add", "-level=9", "link.zip", "../small"], "big.zip", ["-add", "link.zip", "../small"]),
    "extract over": (["-extract", "-overwrite=all", "big.zip"], "big", ["-extract", "-overwrite=all", "big.zip"]),
}


@pytest.mark.parametrize("killed", KILLED)
def test_what_a_killed_run_leaves_goes_with_the_next_run_that_writes_the_name(big_archive, killed):
    fuse = big_archive
    args, made, again = KILLED[killed]
    # The link and the archive that it leads to are in different folders, and the copy is written beside the archive.
    (fuse.store / "links").mkdir()
    os.symlink("../big.zip", fuse.store / "links" / "link.zip")
    program = fuse.program_in(fuse.mounted / "links") if "link.zip" in args else fuse.brevikc
    process = start(program, *args)
    wait_for_copy(process, fuse.store, made)
    os.killpg(process.pid, signal.SIGKILL)
    process.wait(60)
    (left,) = copies_of(fuse.store, made)
    program(*again)
    assert copies_of(fuse.store, made) == [], left
    assert holds_big(fuse, made)


# What a run killed while it wrote a large file left goes with the next run that writes that name, though its entry is
# small and never written beside: the name takes a new file all the same, and nothing of the killed run stays.
def test_a_killed_run_s_large_copy_goes_with_a_later_small_entry_of_that_name(big_archive):
    fuse = big_archive
    (fuse.store / "later").mkdir()
    (fuse.store / "later/big").write_text("small now\n")
    fuse.program_in(fuse.mounted / "later")("-add", "small.zip", "big")
    process = start(fuse.brevikc, "-extract", "-overwrite=all", "big.zip")
    wait_for_copy(process, fuse.store, "big")
    os.killpg(process.pid, signal.SIGKILL)
    process.wait(60)
    assert len(copies_of(fuse.store, "big")) == 1
    inode = (fuse.store / "big").stat().st_ino
    fuse.brevikc("-extract", "-overwrite=all", "later/small.zip")
    assert copies_of(fuse.store, "big") == []
    assert (fuse.store / "big").read_text() == "small now\n" and (fuse.store / "big").stat().st_ino != inode


# FUSE file systems that keep no mode or owner that a program gives: a FAT image, where changing them is not
# implemented at all, and a folder whose changes of them are refused. What each shows of a file, as its mode, and
# whether an update can keep the mode that the archive had.
KEEPING_NO_MODES = {
    "FAT": ('fusefat -f -o rw+ "$1" "$2" >/dev/null 2>&1', True),
    "modes refused": ('bindfs -f --chmod-deny --chown-deny "$1" "$2"', False),
}


@pytest.fixture(params=KEEPING_NO_MODES)
def keeping_no_modes(request, work, environment):
    mount, _ = KEEPING_NO_MODES[request.param]
    tools = "/usr/sbin:/sbin:/usr/bin:/bin"
    if not all(shutil.which(tool, path=tools) for tool in (mount.split()[0], "mkfs.vfat", "nsenter")):
        pytest.skip(f"{mount.split()[0]}, mkfs.vfat and nsenter are needed for this FUSE folder")
    store = None
    if request.param == "FAT":
        store = work / "fat.img"
        with open(store, "wb") as image:
            image.truncate(FAT_IMAGE_SIZE)
        subprocess.run([shutil.which("mkfs.vfat", path=tools), store], check=True, capture_output=True)
    folder = FuseFolder(work, environment, mount, store)
    folder.keeps_no_change = KEEPING_NO_MODES[request.param][1]
    yield folder
    folder.close()


def test_archives_are_made_and_updated_where_the_file_system_keeps_no_mode(keeping_no_modes, work, environment):
    folder = keeping_no_modes
    for name in ("one", "two"):
        (work / name).write_text(f"{name}\n")
    brevikc = folder.brevikc
    brevikc("-add", "-path=none", "a.zip", work / "one")
    for command in (["-add", "-path=none", "a.zip", work / "two"], ["-comment=none", "a.zip"],
                    ["-sfx", "a.zip"], ["-fix=fixed.zip", "a.zip"], ["-encode", "a.zip"]):  # fmt: skip
        # The archive has a mode of its own, that an update keeps where the file system can give it.
        if not folder.keeps_no_change:
            (folder.store / "a.zip").chmod(0o640)
        updates = command[0] in ("-add", "-comment=none")
        lost = updates and not folder.keeps_no_change
        result = brevikc(*command, status=1 if lost else 0)
        assert ("(W111)" in result.err) == lost, result.text
        if lost:
            assert says(result.err, "The file system did not keep the permissions or owner of: a.zip (0640, now"), result.err
        assert os.listdir(environment["TMPDIR"]) == [], command
    for made in ("a.zip", "a.exe", "fixed.zip"):
        listed = brevikc("-view", made).out
        assert "one" in listed and "two" in listed, listed
    brevikc("-test", "a.zip.uue", input="n\n")


# Each command that writes a file by name, over a file that its user may not write. Like cp, and like an update of
# an archive, it refuses, and leaves the file as it was.
OVER_UNWRITABLE = {
    "fix": (["-fix=out.zip", "a.zip"], "out.zip"),
    "sfx": (["-sfx", "a.zip"], "a.exe"),
    "encode": (["-encode", "a.zip"], "a.zip.uue"),
    "update": (["-add", "out.zip", "f.txt"], "out.zip"),
}


@pytest.mark.parametrize("command", OVER_UNWRITABLE)
def test_a_file_of_one_s_own_that_is_read_only_is_not_replaced(brevikc, work, command):
    (work / "f.txt").write_text("f\n")
    brevikc("-add", "a.zip", "f.txt")
    args, name = OVER_UNWRITABLE[command]
    out = work / name
    shutil.copy(work / "a.zip", out)
    before = out.read_bytes()
    out.chmod(0o444)
    result = brevikc(*args, status=16, input="y\n")
    assert says(result.text, f"(E16) Cannot open file for write access: {out.name}"), result.text
    assert out.read_bytes() == before
    assert stat.S_IMODE(out.stat().st_mode) == 0o444


@pytest.mark.parametrize("command", OVER_UNWRITABLE)
def test_another_user_s_file_in_a_folder_that_is_not_sticky_is_not_replaced(work, as_another_user, command):
    brevikc = as_another_user("brevikc")
    own = brevikc.cwd
    (own / "f.txt").write_text("f\n")
    os.chown(own / "f.txt", OTHER_USER, OTHER_USER)
    brevikc("-add", "a.zip", "f.txt")
    args, name = OVER_UNWRITABLE[command]
    out = own / name
    # Someone else's file, that the user may read, in a folder of the user's that is not sticky.
    shutil.copy(own / "a.zip", out)
    out.chmod(0o644)
    before = out.read_bytes()
    result = brevikc(*args, status=16, input="y\n")
    assert says(result.text, f"(E16) Cannot open file for write access: {out.name}"), result.text
    assert out.read_bytes() == before
    assert out.stat().st_uid == os.geteuid()


@pytest.mark.parametrize("command", OVER_UNWRITABLE)
def test_another_user_s_file_in_a_sticky_folder_is_refused_before_any_work(tmp_path, as_another_user, command):
    brevikc = as_another_user("brevikc")
    drop = tmp_path / "drop"
    drop.mkdir()
    drop.chmod(0o1777)
    (drop / "f.txt").write_text("f\n")
    os.chown(drop / "f.txt", OTHER_USER, OTHER_USER)
    brevikc("-add", "a.zip", "f.txt", cwd=drop)
    args, name = OVER_UNWRITABLE[command]
    out = drop / name
    # The user may write it, but only its owner may give its name to another file there.
    shutil.copy(drop / "a.zip", out)
    out.chmod(0o666)
    before = out.read_bytes()
    # An update is refused as one that cannot make its archive in that folder; the others as one that may not
    # write the file.
    status, said = (14, f"(E14) Can't create archive: {name}") if command == "update" else (16, f"(E16) Cannot open file for write access: {name}")
    result = brevikc(*args, status=status, input="y\n", cwd=drop)
    assert says(result.text, f"{said} (Operation not permitted)"), result.text
    assert "Saving Archive" not in result.text and "Adding" not in result.text, result.text
    assert out.read_bytes() == before and out.stat().st_uid == os.geteuid()
    assert sorted(os.listdir(drop)) == sorted({"a.zip", "f.txt", name})


# Each command that makes a file of an archive, the file, and the mode that it would have under no umask: the
# archive's, with the right to run the program wherever it may be read.
MADE_OF_AN_ARCHIVE = {
    "fix": (["-fix=out.zip", "a.zip"], "out.zip", 0o666),
    "sfx": (["-sfx", "a.zip"], "a.exe", 0o777),
    "encode": (["-encode", "a.zip"], "a.zip.uue", 0o666),
}


@pytest.mark.parametrize("umask", [0o022, 0o077, 0o133])
@pytest.mark.parametrize("command", MADE_OF_AN_ARCHIVE)
def test_a_file_made_of_an_archive_takes_no_right_that_the_umask_withholds(brevikc, work, command, umask):
    (work / "f.txt").write_text("f\n")
    brevikc("-add", "a.zip", "f.txt")
    (work / "a.zip").chmod(0o666)
    args, name, mode = MADE_OF_AN_ARCHIVE[command]
    masked = Program(["sh", "-c", f'umask {umask:03o} && exec "$0" "$@"', *brevikc.command], work, brevikc.env)
    masked(*args)
    assert stat.S_IMODE((work / name).stat().st_mode) == mode & ~umask
    if command == "encode":
        # The encoding still gives the archive's own mode to whoever decodes it.
        assert (work / name).read_text().startswith("begin 666 a.zip\n")


def test_a_self_extractor_for_a_folder_that_may_not_be_written_names_it_and_why(brevikc, work):
    (work / "f.txt").write_text("f\n")
    (work / "kept").mkdir()
    brevikc("-add", "kept/a.zip", "f.txt")
    (work / "kept").chmod(0o555)
    result = brevikc("-sfx", "kept/a.zip", status=14)
    assert says(result.text, "(E14) Can't create archive: kept/a.exe (Permission denied)"), result.text
    assert os.listdir(work / "kept") == ["a.zip"]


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
