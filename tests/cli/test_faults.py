"""Faults from outside during a change to an archive: interrupts and kills at many moments, a full disk, an unreadable
source. Afterwards the archive is the old or the new one, no source is lost, and only finished work ends with 0."""

import os
import random
import signal
import subprocess
import time

import pytest

# Each format that can be changed in place, by the extension that chooses it.
FORMATS = ["zip", "tar", "tgz", "tbz"]
MOMENTS = 6
SOURCES = {
    "small.txt": b"a small file\n" * 40,
    "sub/notes.txt": b"some notes\n" * 300,
    # Compressible enough to be quick, random enough that the save takes a while.
    "large.bin": bytes(random.Random(7).choice(b"abcdefgh ") for _ in range(1 << 20)) * 4,
}
OLD = {"old.txt": b"was there before\n", "small.txt": b"an older small file\n"}


def write_tree(folder, files):
    for name, data in files.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(data)


def read_tree(folder):
    return {str(path.relative_to(folder)): path.read_bytes() for path in folder.rglob("*") if path.is_file()}


def extracted(brevikc, work, archive):
    """What the archive holds, or None when it cannot be read whole."""
    out = work / "check"
    result = brevikc("-extract", "-directories", archive, "check/", status=None)
    files = read_tree(out) if result.status == 0 else None
    subprocess.run(["rm", "-rf", out], check=True)
    return files


# Each change: its command line, the files it starts from, and the archive's contents when it has been done.
CHANGES = {
    "add": (["-add", "-directories"], None, {**SOURCES}),
    "update": (["-add=update", "-directories"], OLD, {**OLD, **SOURCES}),
    "delete": (["-delete"], {**OLD, **SOURCES}, {name: data for name, data in {**OLD, **SOURCES}.items() if name != "large.bin"}),
    "move": (["-add", "-move", "-directories"], OLD, {**OLD, **SOURCES}),
}


def arguments(change, archive):
    options, _, _ = CHANGES[change]
    return [*options, archive, "large.bin" if change == "delete" else "*"]


@pytest.fixture
def prepared(brevikc, work):
    """Makes the archive that a change starts from and the sources; gives back the archive's bytes before."""

    def prepare(change, archive):
        _, before, _ = CHANGES[change]
        for path in (work / archive, work / "tree"):
            subprocess.run(["rm", "-rf", path], check=True)
        if before is not None:
            (work / "tree").mkdir()
            write_tree(work / "tree", before)
            brevikc("-add", "-directories", f"../{archive}", "*", cwd=work / "tree")
            subprocess.run(["rm", "-rf", work / "tree"], check=True)
        (work / "tree").mkdir()
        write_tree(work / "tree", SOURCES)
        # The update must see every source as newer than what the archive holds.
        stamp = time.time() + 60
        for path in (work / "tree").rglob("*"):
            os.utime(path, (stamp, stamp))
        return (work / archive).read_bytes() if before is not None else None

    return prepare


def faults_of_outcome(brevikc, work, tmp_path, change, archive, before, status, interrupted_by):
    """What is wrong with the state that a change left: a list of texts, empty when all is well."""
    _, _, done = CHANGES[change]
    report = f"{change} of {archive} after {interrupted_by and interrupted_by.name}, status {status}"
    present = (work / archive).exists()
    is_old = present and before is not None and (work / archive).read_bytes() == before
    holds = extracted(brevikc, work, archive) if present and not is_old else None
    is_new = holds == done

    faults = []
    if before is None and present and not is_new:
        faults.append("a partial archive was left")
    if before is not None and not (is_old or is_new):
        faults.append("the archive is neither the old nor the new one")
    if status == 0 and not is_new:
        faults.append("success was reported for work not done")
    # An interrupt that comes before the program has set its handler ends it as the signal's default does.
    if interrupted_by == signal.SIGINT and status not in (0, 255, -signal.SIGINT):
        faults.append("an interrupt did not end with 255")
    if interrupted_by != signal.SIGKILL:
        leftovers = {path.name for path in work.iterdir()} - {archive, "tree"} | set(os.listdir(tmp_path / "tmp"))
        if leftovers:
            faults.append(f"left {sorted(leftovers)}")

    sources = read_tree(work / "tree")
    for name, data in SOURCES.items():
        if name in sources and sources[name] != data:
            faults.append(f"{name} was changed")
        if name not in sources and not (change == "move" and is_new):
            faults.append(f"{name} was lost")
    return [f"{report}: {fault}" for fault in faults]


@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("archive", [f"a.{extension}" for extension in FORMATS])
def test_an_interrupt_or_a_kill_at_any_moment_loses_nothing(brevikc, work, environment, tmp_path, prepared, change,
                                                             archive):
    before = prepared(change, archive)
    started = time.monotonic()
    brevikc(*arguments(change, f"../{archive}"), cwd=work / "tree")
    duration = time.monotonic() - started
    faults = faults_of_outcome(brevikc, work, tmp_path, change, archive, before, 0, None)

    for moment in range(MOMENTS):
        for interrupt in (signal.SIGINT, signal.SIGKILL):
            before = prepared(change, archive)
            process = subprocess.Popen(
                brevikc.argv(*arguments(change, f"../{archive}")),
                cwd=work / "tree",
                env=environment,
                stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL,
                start_new_session=True,
            )
            time.sleep(duration * moment / MOMENTS)
            # The kill goes to the whole group: the program runs below a namespace helper.
            os.killpg(process.pid, interrupt) if interrupt == signal.SIGKILL else process.send_signal(interrupt)
            status = process.wait(120)
            faults += faults_of_outcome(brevikc, work, tmp_path, change, archive, before, status, interrupt)
            for leftover in (tmp_path / "tmp").iterdir():
                subprocess.run(["rm", "-rf", leftover], check=True)
            for leftover in set(work.iterdir()) - {work / archive, work / "tree"}:
                subprocess.run(["rm", "-rf", leftover], check=True)
    assert not faults, "\n".join(faults)


def in_small_file_system(size, script, *args):
    """Runs the shell `script` with a tmpfs of `size` mounted on $1, in a mount namespace of its own."""
    return [
        "unshare", "--user", "--map-root-user", "--mount", "sh", "-ec",
        f'mount -t tmpfs -o size={size} tmpfs "$1"\n{script}', "sh", *map(str, args),
    ]  # fmt: skip


@pytest.mark.parametrize("archive", [f"a.{extension}" for extension in FORMATS])
@pytest.mark.parametrize("old", [False, True])
def test_a_full_disk_keeps_the_old_archive_and_the_sources(brevikc, work, environment, archive, old):
    write_tree(work, {"room.txt": b"fits\n", "big.bin": random.Random(3).randbytes(3 << 20)})
    (work / "disk").mkdir()
    if old:
        brevikc("-add", f"old-{archive}", "room.txt")
    program = " ".join(f"'{word}'" for word in brevikc.argv())
    script = f"""
        disk=$1
        [ ! -f 'old-{archive}' ] || cp 'old-{archive}' "$disk/{archive}"
        before=$(cat "$disk/{archive}" 2>/dev/null | sha256sum)
        set +e
        {program} -add -move "$disk/{archive}" room.txt big.bin >/dev/null 2>&1
        echo "status $?"
        set -e
        [ "$(cat "$disk/{archive}" 2>/dev/null | sha256sum)" = "$before" ] && echo unchanged
        ls -A "$disk"
    """
    result = subprocess.run(in_small_file_system("1m", script, work / "disk"), cwd=work, env=environment,
                            capture_output=True, check=True, text=True)
    lines = result.stdout.split()
    assert lines[:2] != ["status", "0"], result.stdout
    assert "unchanged" in lines, result.stdout
    assert [name for name in lines[lines.index("status") + 2 :] if name != "unchanged"] == ([archive] if old else [])
    assert (work / "room.txt").exists() and (work / "big.bin").exists()


@pytest.mark.parametrize("archive", [f"a.{extension}" for extension in FORMATS])
def test_an_unreadable_source_is_not_moved_and_not_a_success(brevikc, work, archive):
    write_tree(work, {"readable.txt": b"readable\n", "secret.txt": b"hidden\n"})
    (work / "secret.txt").chmod(0)
    result = brevikc("-add", "-move", archive, "readable.txt", "secret.txt", status=None)
    assert result.status != 0, result.text
    (work / "secret.txt").chmod(0o644)
    assert (work / "secret.txt").read_bytes() == b"hidden\n"
    holds = extracted(brevikc, work, archive)
    assert holds is None or "secret.txt" not in holds
    assert (work / "readable.txt").exists() == (holds is None or "readable.txt" not in holds)

