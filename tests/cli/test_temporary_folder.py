"""Changes to an archive whose new version is written in a temporary folder on another file system than the archive:
it is copied into the archive's place, keeps the archive's mode, and leaves nothing where it was written."""

import os
import shlex
import subprocess
import zipfile

import pytest
from conftest import says

SECRET = "long enough secret"
GPG = ["gpg", "--batch", "--quiet", "--no-symkey-cache", "--pinentry-mode", "loopback", "--passphrase", SECRET]

FORMATS = {
    "zip": ("a.zip", []),
    "tar": ("a.tar", []),
    "tgz": ("a.tgz", []),
    "pgp": ("a.pgp", ["-archivetype=pgp", f"-passphrase={SECRET}"]),
}

# Each change in turn, with the files that the archive holds after it. Between "add" and "freshen", two.txt changes.
CHANGES = [
    ("add", "-add {archive} three.txt", {"one.txt": b"one\n", "two.txt": b"two\n", "three.txt": b"three\n"}),
    ("freshen", "-add=freshen {archive} two.txt", {"one.txt": b"one\n", "two.txt": b"two, later\n",
                                                  "three.txt": b"three\n"}),
    ("delete", "-delete {archive} one.txt", {"two.txt": b"two, later\n", "three.txt": b"three\n"}),
    ("move", "-add -move {archive} four.txt", {"two.txt": b"two, later\n", "three.txt": b"three\n",
                                              "four.txt": b"four\n"}),
]  # fmt: skip

# What is done to a ZIP archive alone, after the changes: the file that is made and kept, and the mode of the archive
# after it, or of the self-extractor made of it.
ZIP_STEPS = [
    ("comment", "-comment=all {archive} two.txt", "{archive}", "{archive}", 600),
    ("header", "-header {archive}", "{archive}", "{archive}", 600),
    ("sfx", "-sfx {archive}", "{place}/a.exe", "{place}/a.exe", 700),
    ("fix", "-fix={place}/fixed.zip {archive}", "{place}/fixed.zip", "{place}/fixed.zip", 600),
    ("sign", "-sign -certificate=Ann -keypassphrase=at-rest {archive}", "{archive}", "{archive}", 600),
]  # fmt: skip


def opened_by_gpg(path, work, environment):
    home = work.parent / "gnupg"
    home.mkdir(mode=0o700, exist_ok=True)
    env = {**environment, "GNUPGHOME": str(home)}
    try:
        return subprocess.run([*GPG, "-d", path], env=env, capture_output=True, check=True).stdout
    finally:
        subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, check=False)


def held_by_peer(path, work, environment):
    """The files of the archive, as bsdtar reads them, after gpg for a message."""
    data = opened_by_gpg(path, work, environment) if path.suffix == ".pgp" else path.read_bytes()
    out = work.parent / "peer"
    subprocess.run(["rm", "-rf", out], check=True)
    out.mkdir()
    (work.parent / "held").write_bytes(data)
    subprocess.run(["bsdtar", "-xf", work.parent / "held", "-C", out], check=True)
    return {name: (out / name).read_bytes() for name in os.listdir(out)}


# How the file system of its own is mounted on $1, in a mount namespace of the test's own. On an overlay whose upper
# layer is a file system of its own, as in a live system or a build sandbox, a file reports that layer's device and
# its folder the overlay's, though a file takes a name in that folder as anywhere.
FILE_SYSTEMS = {
    "tmpfs": 'mount -t tmpfs -o size=64m tmpfs "$1"',
    "overlay": 'mount -t overlay overlay -o lowerdir=lower,upperdir=upper,workdir=overlay-work "$1"',
    "overlay on a tmpfs": 'mount -t tmpfs -o size=64m tmpfs layers; mkdir layers/upper layers/work\n'
                          'mount -t overlay overlay -o lowerdir=lower,upperdir=layers/upper,workdir=layers/work "$1"',
}


def in_file_system(file_system, script, mounted, **options):
    """Runs the shell `script` with `file_system` mounted on `mounted`, as root of a user and mount namespace of its
    own; skips the test where such a mount cannot be made."""
    probe = mounted.parent / "probe"
    for folder in ("lower", "upper", "overlay-work", "layers", probe.name):
        (mounted.parent / folder).mkdir(exist_ok=True)
    command = ["unshare", "--user", "--map-root-user", "--mount", "sh", "-ec"]
    made = subprocess.run([*command, FILE_SYSTEMS[file_system], "sh", probe], cwd=mounted.parent, capture_output=True)
    if made.returncode != 0:
        pytest.skip(f"no {file_system} can be mounted here: {made.stderr.decode(errors='replace')}")
    probe.rmdir()
    script = f"{FILE_SYSTEMS[file_system]}\n{script}"
    return subprocess.run([*command, script, "sh", mounted], cwd=mounted.parent, **options)


@pytest.mark.parametrize("file_system", FILE_SYSTEMS)
@pytest.mark.parametrize("elsewhere", ["temporary", "archive"],
                         ids=["the temporary folder on a file system of its own", "the archive on one of its own"])
@pytest.mark.parametrize("format_name", FORMATS)
def test_a_change_written_on_another_file_system_takes_the_archive_s_place(brevikc, vxcerttool, work, environment,
                                                                           elsewhere, format_name, file_system):
    archive, options = FORMATS[format_name]
    if format_name == "zip":
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ann.key", "-out",
                        "ann.pem", "-subj", "/CN=Ann", "-days", "100"], cwd=work, capture_output=True, check=True)
        vxcerttool("-add", "-passout", "at-rest", "ann.pem", "ann.key")
    for name in ("one", "two", "three", "four", "five"):
        (work / f"{name}.txt").write_text(f"{name}\n")
    (work / "mounted").mkdir()
    (work / "disk").mkdir()
    (work / "kept").mkdir()
    place, temporary = ('"$mounted/archives"', environment["TMPDIR"]) if elsewhere == "archive" else ("disk", '"$mounted"')
    program = shlex.join(brevikc.argv(*options))
    steps = [f"{program} -add {place}/{archive} one.txt two.txt >/dev/null", f"chmod 600 {place}/{archive}"]
    for number, (name, change, _) in enumerate(CHANGES):
        if name == "freshen":
            steps.append("echo 'two, later' >two.txt; touch -d '+1 hour' two.txt")
        steps += [
            f"step {name} {program} {change.format(archive=f'{place}/{archive}')}",
            f"cp {place}/{archive} kept/{number}-{name}-{archive}",
        ]
    zip_steps = ZIP_STEPS if format_name == "zip" else []
    for name, change, made, shown, _ in zip_steps:
        where = {"archive": f"{place}/{archive}", "place": place}
        steps += [
            f"shown={shown.format(**where)}",
            f"echo 'typed {name}' | step {name} {program} {change.format(**where)}",
            f"cp {made.format(**where)} kept/{name}.zip",
        ]
    steps += [
        "shown=" + f"{place}/{archive}",
        f"cp {place}/{archive} kept/before-encoding",
        f"step encode {program} -encode {place}/{archive}",
        f"cp {place}/{archive}.uue kept/encoded",
        # The second run replaces the archive that the first made for the same file.
        f"step each {program} -add -archiveeach={place}/each five.txt",
        "echo 'five, later' >five.txt",
        f"step each-again {program} -add -archiveeach={place}/each -overwrite=all five.txt",
        f"cp {place}/each/* kept/",
    ]
    script = f"""
        mounted=$1
        mkdir -p {place}
        shown={place}/{archive}
        step() {{
            name=$1; shift
            set +e; TMPDIR={temporary} "$@" >/dev/null 2>>errors; status=$?; set -e
            echo "$name $status $(stat -c %a $shown) $(ls -A {temporary} | tr '\\n' ' ')"
        }}
        {chr(10).join(steps)}
    """
    result = in_file_system(file_system, script, work / "mounted", env=environment, capture_output=True, text=True)
    report = result.stdout + result.stderr + (work / "errors").read_text()
    assert result.returncode == 0, report
    # Every change ends with 0, leaves the archive owner-only, and leaves the temporary folder empty.
    shown = [(name, 600) for name, _, _ in CHANGES] + [(name, mode) for name, *_, mode in zip_steps]
    shown += [("encode", 600), ("each", 600), ("each-again", 600)]
    assert result.stdout.splitlines() == [f"{name} 0 {mode} " for name, mode in shown], report

    for number, (name, _, holds) in enumerate(CHANGES):
        assert held_by_peer(work / "kept" / f"{number}-{name}-{archive}", work, environment) == holds, name
    for name in [name for name, *_ in zip_steps if name != "sign"]:
        # Each keeps what the step before made, and unzip finds it sound.
        subprocess.run(["unzip", "-tq", work / "kept" / f"{name}.zip"], capture_output=True, check=True)
        with zipfile.ZipFile(work / "kept" / f"{name}.zip") as opened:
            assert {entry: opened.read(entry) for entry in opened.namelist()} == CHANGES[-1][2], name
            assert opened.getinfo("two.txt").comment == b"typed comment", name
            assert opened.comment == (b"" if name == "comment" else b"typed header"), name
    if zip_steps:
        # No peer here reads a signed directory: the program itself checks the signature and unpacks the files.
        result = brevikc("-test", "-authenticate", "kept/sign.zip", status=1)
        assert says(result.out + result.err, "Central Directory is signed by: Ann"), result.out + result.err
        brevikc("-extract", "kept/sign.zip", "signed/", status=1)
        assert {path.name: path.read_bytes() for path in (work / "signed").iterdir()} == CHANGES[-1][2]
    assert not (work / "four.txt").exists()
    encoded = subprocess.run(["uudecode", "-o", "/dev/stdout", work / "kept/encoded"], capture_output=True, check=True)
    assert encoded.stdout == (work / "kept/before-encoding").read_bytes()
    (each,) = [path for path in (work / "kept").iterdir() if path.name.startswith("five.txt")]
    if each.suffix == ".pgp":
        # A message of one file holds that file alone.
        assert opened_by_gpg(each, work, environment) == b"five, later\n"
    else:
        assert held_by_peer(each, work, environment) == {"five.txt": b"five, later\n"}


# What each kind of unfit folder is made of, and the system's reason that it cannot hold a file.
UNFIT_FOLDERS = {
    "missing": (lambda path: None, "No such file or directory"),
    "read-only": (lambda path: path.mkdir(mode=0o555), "Permission denied"),
    "a file": (lambda path: path.write_text("not a folder\n"), "Not a directory"),
}


@pytest.mark.parametrize("unfit", UNFIT_FOLDERS)
@pytest.mark.parametrize("named_by", ["-temp", "TMPDIR"])
def test_an_update_with_a_temporary_folder_that_cannot_hold_it_works_elsewhere_or_names_the_folder(
        brevikc, work, environment, named_by, unfit):
    make, reason = UNFIT_FOLDERS[unfit]
    for name in ("one", "two"):
        (work / f"{name}.txt").write_text(f"{name}\n")
    brevikc("-add", "a.zip", "one.txt")
    before = (work / "a.zip").read_bytes()
    folder = work / "unfit"
    make(folder)
    if named_by == "-temp":
        # The folder of the option is given up for the system's, where the archive is written as ever.
        result = brevikc("-add", f"-temp={folder}", "a.zip", "two.txt", status=0 if unfit == "read-only" else 1)
        if unfit != "read-only":
            assert says(result.err, f"(W21) Warning! Invalid temporary file directory: {folder}"), result.err
        with zipfile.ZipFile(work / "a.zip") as opened:
            assert sorted(opened.namelist()) == ["one.txt", "two.txt"]
    else:
        # The system's own folder has nothing behind it: the run names the folder and why, and changes nothing.
        result = brevikc("-add", "a.zip", "two.txt", env={"TMPDIR": str(folder)}, status=14)
        assert says(result.err, f"(W21) Warning! Invalid temporary file directory: {folder} ({reason})"), result.err
        assert says(result.err, f"(E14) Can't create archive: a.zip ({reason}: {folder})"), result.err
        assert (work / "a.zip").read_bytes() == before
    assert sorted(os.listdir(work)) == sorted(["a.zip", "one.txt", "two.txt", *(["unfit"] if folder.exists() else [])])
    assert os.listdir(environment["TMPDIR"]) == []
    if folder.is_dir():
        assert os.listdir(folder) == []


# What a command does with a TMPDIR whose parent is missing too: the file that it would write there, named in the
# error, or the file that it makes when it writes nothing there and works as without one.
UNDER_A_MISSING_FOLDER = {
    "update": (["-add", "a.zip", "two.txt"], "a.zip", None),
    "self-extractor over another": (["-sfx", "-overwrite=all", "a.zip"], "a.exe", None),
    "self-extractor": (["-sfx", "-namesfx=new.exe", "a.zip"], None, "new.exe"),
    "repair": (["-fix=fixed.zip", "a.zip"], None, "fixed.zip"),
}


@pytest.mark.parametrize("command", UNDER_A_MISSING_FOLDER)
def test_a_temporary_folder_under_a_missing_one_is_named_where_it_is_needed(brevikc, work, command):
    args, named, made = UNDER_A_MISSING_FOLDER[command]
    for name in ("one", "two"):
        (work / f"{name}.txt").write_text(f"{name}\n")
    brevikc("-add", "a.zip", "one.txt")
    brevikc("-sfx", "a.zip")
    before = {path.name: path.read_bytes() for path in work.iterdir()}
    folder = work / "gone" / "tmp"
    result = brevikc(*args, env={"TMPDIR": str(folder)}, status=14 if named else 0)
    assert "(E5)" not in result.err and "(E158)" not in result.err, result.err
    if named:
        reason = "No such file or directory"
        assert says(result.err, f"(W21) Warning! Invalid temporary file directory: {folder} ({reason})"), result.err
        assert says(result.err, f"(E14) Can't create archive: {named} ({reason}: {folder})"), result.err
        assert {path.name: path.read_bytes() for path in work.iterdir()} == before
    else:
        with zipfile.ZipFile(work / made) as opened:
            assert opened.read("one.txt") == b"one\n"
    assert not (work / "gone").exists()


@pytest.mark.parametrize("unfit", ["full", "a file"])
def test_an_entry_held_while_it_is_checked_names_a_temporary_folder_that_cannot_hold_it(brevikc, vxcerttool, work,
                                                                                         environment, unfit):
    # Larger than what is held in memory: the rest goes to a file in the temporary folder, which is a tmpfs of 1 MiB
    # or a plain file.
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ann.key", "-out", "ann.pem",
                    "-subj", "/CN=Ann", "-days", "100"], cwd=work, capture_output=True, check=True)  # fmt: skip
    vxcerttool("-add", "-passout", "at-rest", "ann.pem", "ann.key")
    (work / "mid").write_bytes(os.urandom(3_000_000))
    brevikc("-add", "-level=0", "-sign=files,cd", "-certificate=Ann", "-keypassphrase=at-rest", "s.zip", "mid")
    folder = work / "unfit"
    if unfit == "a file":
        folder.write_text("not a folder\n")
        result = brevikc("-console", "-authenticate", "s.zip", env={"TMPDIR": str(folder)}, status=7)
        err, out = result.err, result.data
        reason = "Not a directory"
        assert says(err, f"(W21) Warning! Invalid temporary file directory: {folder} ({reason})"), err
        assert says(err, f"(E7) Can't create: mid ({reason}: {folder})"), err
    else:
        folder.mkdir()
        script = f'mount -t tmpfs -o size=1m tmpfs "$1"\nTMPDIR="$1" {shlex.join(brevikc.argv("-console", "-authenticate", "s.zip"))}'
        run = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-ec", script, "sh", folder],
                             cwd=work, env=environment, capture_output=True)  # fmt: skip
        err, out = run.stderr.decode(errors="replace"), run.stdout
        if "mount" in err and run.returncode != 11:
            pytest.skip(f"no tmpfs can be mounted here: {err}")
        assert run.returncode == 11, err
        assert says(err, f"(E11) Disk full, file: {folder}"), err
        assert os.listdir(folder) == []
    assert "(E158)" not in err and "(W1)" not in err and "(W39)" not in err, err
    # Nothing of an entry that was not checked whole is printed.
    assert (work / "mid").read_bytes()[:4096] not in out
