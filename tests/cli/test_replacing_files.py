"""An entry extracted over a file that is there: the name takes a new file only once the entry's data are whole and
have passed, so that whatever held the old file keeps it, and a run that fails, is refused or is stopped leaves it as
it was. Where the disk has no room for both, the old file goes first only where the new one fits in its place."""

import mmap
import os
import shutil
import signal
import stat
import subprocess
import sys
import time
import zipfile

import pytest

from conftest import OTHER_USER, files_held_open, in_small_file_system, says

SMALL = 3000  # held in memory until the entry has passed
LARGE = 300_000  # written beside the old file
OLD_MODE, NEW_MODE = 0o600, 0o640


def new_data(size):
    # Hex text compresses to about half, so damage put into the compressed data falls within them.
    return os.urandom(size // 2).hex().encode()


def write_archive(path, data, mode=NEW_MODE, damaged=False, name="f"):
    entry = zipfile.ZipInfo(name)
    entry.create_system, entry.external_attr, entry.compress_type = 3, (stat.S_IFREG | mode) << 16, zipfile.ZIP_DEFLATED
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(entry, data)
    if damaged:
        raw = path.read_bytes()
        start = raw.index(name.encode(), 30) + len(name) + 40
        path.write_bytes(raw[:start] + b"\xff" * 30 + raw[start + 30 :])


class Stands:
    """What stands at `folder/f` before the run, and what must still hold of it afterwards, whatever the run did."""

    def __init__(self, folder, old):
        self.folder, self.path, self.old = folder, folder / "f", old
        self.path.write_bytes(old)
        self.path.chmod(OLD_MODE)
        self.expected_names = ["f"]

    def old_inode(self):
        return os.stat(self.path).st_ino

    def check_after(self):
        pass

    def release(self):
        pass


class Plain(Stands):
    pass


class HardLink(Stands):
    def __init__(self, folder, old):
        super().__init__(folder, old)
        os.link(self.path, folder / "twin")
        self.expected_names = ["f", "twin"]

    def check_after(self):
        assert (self.folder / "twin").read_bytes() == self.old


class SymbolicLink(Stands):
    def __init__(self, folder, old):
        (folder / "elsewhere").write_bytes(old)
        (folder / "elsewhere").chmod(OLD_MODE)
        self.folder, self.path, self.old = folder, folder / "f", old
        os.symlink("elsewhere", self.path)
        self.expected_names = ["elsewhere", "f"]

    def old_inode(self):
        return os.lstat(self.path).st_ino

    def check_after(self):
        assert (self.folder / "elsewhere").read_bytes() == self.old


class Loaded(Stands):
    """Mapped as a library is: private, and so changed under the process by any write into the file."""

    def __init__(self, folder, old):
        super().__init__(folder, old)
        with open(self.path, "rb") as file:
            self.mapping = mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_COPY)

    def check_after(self):
        assert self.mapping[:] == self.old

    def release(self):
        self.mapping.close()


class HeldOpen(Stands):
    def __init__(self, folder, old):
        super().__init__(folder, old)
        self.file = open(self.path, "rb")

    def check_after(self):
        self.file.seek(0)
        assert self.file.read() == self.old

    def release(self):
        self.file.close()


class Running(Stands):
    def __init__(self, folder, old):
        super().__init__(folder, (folder.parent / "sleep").read_bytes())
        self.path.chmod(0o700)
        self.process = subprocess.Popen([self.path, "60"])

    def check_after(self):
        assert self.process.poll() is None

    def release(self):
        self.process.kill()
        self.process.wait()


class SetId(Stands):
    """Of the user who runs the extraction, who is no administrator, and who gives the entry set-ID bits."""

    new_mode = 0o4750

    def __init__(self, folder, old):
        super().__init__(folder, old)
        os.chown(self.path, OTHER_USER, OTHER_USER)
        self.path.chmod(0o4750)


class OthersInSticky(Stands):
    """Another user's file that the user may write, in a sticky folder: it can only be written into, and keeps its
    owner; only data that passed reach it."""

    keeps_inode = True

    def __init__(self, folder, old):
        super().__init__(folder, old)
        self.path.chmod(0o666)
        folder.chmod(0o1777)


class ReadOnly(Stands):
    def __init__(self, folder, old):
        super().__init__(folder, old)
        self.path.chmod(0o444)


STANDS = {
    "plain file": Plain,
    "hard link": HardLink,
    "symbolic link": SymbolicLink,
    "loaded library": Loaded,
    "file held open": HeldOpen,
    "running program": Running,
    "set-ID mode": SetId,
    "another user's file in a sticky folder": OthersInSticky,
    "read-only file": ReadOnly,
}
AS_OTHER_USER = {SetId, OthersInSticky}

# What happens: the archive's entry, the options, and the status.
HAPPENS = {
    "good entry": (False, [], 0),
    "damaged entry": (False, [], 1),
    "damaged entry under -error": (True, ["-error"], 73),
}


@pytest.mark.parametrize("happens", HAPPENS)
@pytest.mark.parametrize("stands", STANDS)
@pytest.mark.parametrize("size", [SMALL, LARGE], ids=["small", "large"])
def test_an_entry_over_what_stands_there(brevikc, work, request, size, stands, happens):
    kind = STANDS[stands]
    refused, options, status = HAPPENS[happens]
    damaged = happens != "good entry"
    if kind is Running:
        subprocess.run(["cp", "/bin/sleep", work / "sleep"], check=True)
    if kind in AS_OTHER_USER:
        brevikc = request.getfixturevalue("as_another_user")("brevikc")
    folder = work / "out"
    folder.mkdir()
    folder.chmod(0o777)
    data = new_data(size)
    write_archive(work / "a.zip", data, getattr(kind, "new_mode", NEW_MODE), damaged)
    os.chmod(work / "a.zip", 0o644)
    before = kind(folder, os.urandom(size))
    try:
        inode = before.old_inode()
        result = brevikc("-extract", "-permission", "-overwrite=all", *options, work / "a.zip", f"{folder}/",
                         status=status)  # fmt: skip
        before.check_after()
        assert sorted(os.listdir(folder)) == before.expected_names, result.text
        assert os.listdir(brevikc.env["TMPDIR"]) == []
        if refused:
            assert before.old_inode() == inode
            assert before.path.read_bytes() == before.old
            return
        written = before.path.read_bytes()
        if damaged:
            # What the damaged data gave before the damage was found.
            assert written not in (data, before.old)
        else:
            assert written == data
        if getattr(kind, "keeps_inode", False):
            assert os.stat(before.path).st_ino == inode and os.stat(before.path).st_uid == os.geteuid()
            return
        assert os.lstat(before.path).st_ino != inode and stat.S_ISREG(os.lstat(before.path).st_mode)
        if not damaged:
            assert stat.S_IMODE(os.stat(before.path).st_mode) == getattr(kind, "new_mode", NEW_MODE), result.text
    finally:
        before.release()


def interrupt_once_it_writes(process, folder):
    try:
        while not files_held_open(process.pid, folder):
            assert process.poll() is None, "the run ended before it wrote anything"
            time.sleep(0.001)
    finally:
        os.killpg(process.pid, signal.SIGINT)
    return process.wait(60)


def test_an_interrupt_while_a_large_entry_is_written_leaves_the_old_file(brevikc, work):
    data = os.urandom(64 << 20)
    (work / "f").write_bytes(data)
    brevikc("-add", "-level=0", "a.zip", "f")
    (work / "out").mkdir()
    (work / "out/f").write_bytes(b"old\n")
    inode = (work / "out/f").stat().st_ino
    process = subprocess.Popen(brevikc.argv("-extract", "-overwrite=all", "a.zip", "out/"), cwd=work, env=brevikc.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)  # fmt: skip
    assert interrupt_once_it_writes(process, work / "out") == 255
    assert (work / "out/f").read_bytes() == b"old\n" and (work / "out/f").stat().st_ino == inode
    assert os.listdir(work / "out") == ["f"]


# A disk that has room for the new file only in place of the old one: sizes of the entry and the old file, room left
# beside them, and what comes of it. Where the entry fits in the old file's place, the old one goes first, with a
# warning that names it; where it does not, the run ends E11 before it touches anything.
FULL_DISK = {
    "small, fits in place of the old": (40_000, 40_000, 0, "given up"),
    "small, fits nowhere": (40_000, 5, 0, "full"),
    "large, fits in place of the old": (5 << 20, 3 << 20, 4 << 20, "given up"),
    "large, fits nowhere": (3 << 20, 5, 150_000, "full"),
    "larger, fits nowhere": (10 << 20, 3 << 20, 5 << 20, "full"),
}


@pytest.mark.parametrize("case", FULL_DISK)
def test_an_entry_over_a_file_on_a_full_disk(brevikc, work, environment, case):
    size, old_size, room, outcome = FULL_DISK[case]
    (work / "f").write_bytes(os.urandom(size))
    brevikc("-add", "-level=0", "a.zip", "f")
    program = " ".join(f"'{word}'" for word in brevikc.argv("-extract", "-overwrite=all", work / "a.zip"))
    # The disk is filled, then as much as is to be left is given back.
    script = f"""
        cd "$1"
        head -c {old_size} /dev/urandom > f
        cp f "$2/old"
        stat -c %i f > "$2/inode"
        cat /dev/zero > filler 2>/dev/null || true
        truncate -s -{room} filler
        rm -f "$2/errors"
        {program} >/dev/null 2>"$2/errors" || echo "status $?"
        stat -c %i f >> "$2/inode"
        cmp -s f "$2/old" && echo old
        cmp -s f "$2/f" && echo new
        ls -A
    """
    (work / "disk").mkdir()
    result = subprocess.run(in_small_file_system(size + old_size + room + (1 << 20), script, work / "disk", work),
                            cwd=work, env=environment, capture_output=True, text=True)  # fmt: skip
    errors = (work / "errors").read_text()
    assert result.returncode == 0, result.stdout + result.stderr + errors
    if outcome == "given up":
        assert result.stdout.split() == ["status", "1", "new", "f", "filler"], result.stdout + errors
        assert says(errors, "(W112) Warning! No room for the new file beside the old one, which was removed before "
                            "the new data were whole: f"), errors  # fmt: skip
    else:
        assert result.stdout.split() == ["status", "11", "old", "f", "filler"], result.stdout + errors
        assert says(errors, "(E11) Disk full, file: f"), errors
        old, after = (work / "inode").read_text().split()
        assert old == after


def run_in_mount_namespace(script, *args, environment):
    """Runs the shell `script` as root in a mount namespace of its own, where it may mount what it likes."""
    return subprocess.run(["unshare", "--mount", "sh", "-ec", script, "sh", *map(str, args)], env=environment,
                          capture_output=True, text=True, timeout=300)  # fmt: skip


# Another user's file in a sticky folder takes the data from a checked copy in the temporary folder, which must have
# room for it, and so must the file's disk, before anything is written: the run says what lacks the room, and leaves
# the file as it was.
@pytest.mark.parametrize("lacking", ["TMPDIR full", "TMPDIR missing", "disk full"])
def test_another_user_s_file_takes_no_data_where_there_is_no_room_for_the_copy(work, as_another_user, lacking):
    brevikc = as_another_user("brevikc")
    own = brevikc.cwd
    data = os.urandom(LARGE)
    write_archive(own / "a.zip", data)
    os.chmod(own / "a.zip", 0o644)
    shared = work / "shared"
    shared.mkdir()
    shared.chmod(0o1777)
    (shared / "f").write_bytes(b"root's own\n")
    (shared / "f").chmod(0o666)
    temporary = own / "tmp"
    mount = {
        "TMPDIR full": f'mount -t tmpfs -o size=64k,mode=1777 tmpfs "{temporary}"',
        "TMPDIR missing": "",
        "disk full": f'mount -t tmpfs -o size=128k,mode=1777 tmpfs "{shared}"; printf "root\'s own\\n" > "{shared}/f";'
                     f' chmod 666 "{shared}/f"',
    }[lacking]  # fmt: skip
    if lacking == "TMPDIR missing":
        temporary = own / "gone" / "tmp"
    program = " ".join(f"'{word}'" for word in brevikc.argv("-extract", "-overwrite=all", own / "a.zip", f"{shared}/"))
    script = f"""
        {mount}
        cd "{own}"
        TMPDIR="{temporary}" {program} >"$1" 2>&1 || echo "status $?" >>"$1"
        cat "{shared}/f" >>"$1"
        ls -A "{shared}" >>"$1"
    """
    result = run_in_mount_namespace(script, work / "out.txt", environment={**brevikc.env, "TMPDIR": str(temporary)})
    out = (work / "out.txt").read_text() if (work / "out.txt").exists() else ""
    assert result.returncode == 0, result.stderr + out
    assert "root's own\nf\n" in out, out
    if lacking == "disk full":
        assert says(out, f"(E11) Disk full, file: {shared}/f"), out
    else:
        assert "status" in out, out
        if lacking == "TMPDIR full":
            assert says(out, f"(E11) Disk full, file: {temporary}"), out
        else:
            assert says(out, f"(W21) Warning! Invalid temporary file directory: {temporary} (No such file or directory)"), out


# Two runs that write one small file at the same time: the name ends with one entry's data or the other's, whole. The
# entries differ in size, so that the shorter written over the longer would show.
def test_two_runs_over_one_small_file_leave_one_entry_whole(brevikc, work):
    entries = [b"a" * 60_000, b"b" * 20_000]
    for letter, data in zip("ab", entries):
        (work / letter).mkdir()
        (work / letter / "f").write_bytes(data)
        brevikc("-add", "-level=0", f"{letter}.zip", "f", cwd=work / letter)
    (work / "f").write_bytes(b"old\n")
    for _ in range(200):
        runs = [subprocess.Popen(brevikc.argv("-extract", "-overwrite=all", f"{letter}/{letter}.zip"), cwd=work,
                                 env=brevikc.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                for letter in "ab"]  # fmt: skip
        assert [run.wait(60) for run in runs] == [0, 0], [run.stderr.read() for run in runs]
        assert (work / "f").read_bytes() in entries
    assert sorted(os.listdir(work)) == ["a", "b", "f"]


# A library that a process has loaded and calls into: extracted over, it goes on as it was in that process.
def test_a_loaded_library_goes_on_working_in_the_process_that_loaded_it(brevikc, work):
    if not shutil.which("gcc"):
        pytest.skip("gcc is needed to build a library")
    (work / "new").mkdir()
    sources = {
        "plugin.so": "int answer(void) { return 42; }\n",
        "new/plugin.so": "static volatile int p[4096] = {1};\n"
                         "int o(int x) { return p[x] * 3 + x; }\n"
                         "int answer(void) { return o(7) + 1000; }\n",
    }  # fmt: skip
    for library, source in sources.items():
        (work / "source.c").write_text(source)
        subprocess.run(["gcc", "-shared", "-fPIC", "-o", work / library, work / "source.c"], check=True)
    brevikc("-add", "../plug.zip", "plugin.so", cwd=work / "new")
    script = (
        "import ctypes, subprocess, sys\n"
        "library = ctypes.CDLL('./plugin.so')\n"
        "print(library.answer())\n"
        "subprocess.run(sys.argv[1:], capture_output=True, check=True)\n"
        "print(library.answer())\n"
        "print(ctypes.CDLL('./new/plugin.so').answer())\n"
    )
    run = subprocess.run([sys.executable, "-c", script, *brevikc.argv("-extract", "-overwrite=all", "plug.zip")],
                         cwd=work, env=brevikc.env, capture_output=True, text=True, timeout=120)  # fmt: skip
    assert (run.returncode, run.stdout.split()) == (0, ["42", "42", "1007"]), run.stderr
    assert (work / "plugin.so").read_bytes() == (work / "new/plugin.so").read_bytes()
