"""What brevikc writes is accepted by the other ZIP tools."""

import os
import random
import zipfile

import pytest

TEXT = b"".join(b"line %d of a text that compresses well\n" % number for number in range(20000))


@pytest.fixture
def tree(work):
    """Files that are empty, small and large, and that do and do not compress."""
    noise = random.Random(1).randbytes(600_000)
    files = {"t/empty": b"", "t/noise": noise, "t/sub/text": TEXT}
    files.update({f"t/many/{n}": TEXT[: n * 97] + noise[: n % 7 * 50] for n in range(1, 150)})
    for name, data in files.items():
        (work / name).parent.mkdir(parents=True, exist_ok=True)
        (work / name).write_bytes(data)
    return files


def contents(path, password=None):
    with zipfile.ZipFile(path) as archive:
        return {e.filename: archive.read(e, password) for e in archive.infolist() if not e.is_dir()}


def stored_entries(path):
    """For each entry, in the directory's order: its header fields, local extra field and stored bytes."""
    raw = path.read_bytes()
    entries = {}
    for entry in zipfile.ZipFile(path).infolist():
        lengths = raw[entry.header_offset + 26 : entry.header_offset + 30]
        extra = entry.header_offset + 30 + int.from_bytes(lengths[:2], "little")
        end = extra + int.from_bytes(lengths[2:], "little") + entry.compress_size
        entries[entry.filename] = (entry.date_time, entry.CRC, entry.compress_type, entry.external_attr, raw[extra:end])
    return entries


def check_with_peers(peer, name, tools=("unzip", "7z", "bsdtar")):
    commands = {"unzip": ["unzip", "-tq"], "7z": ["7z", "t"], "bsdtar": ["sh", "-c", 'bsdtar -xOf "$0" >/dev/null']}
    for tool in tools:
        peer(*commands[tool], name)


@pytest.mark.parametrize(
    "option, method, tools",
    [
        ("-store", 0, ["unzip", "7z", "bsdtar"]),
        ("-level=9", 8, ["unzip", "7z", "bsdtar"]),
        ("-deflate64", 9, ["unzip", "7z"]),
        ("-bzip2", 12, ["unzip", "7z", "bsdtar"]),
        ("-lzma", 14, ["7z", "bsdtar"]),
        ("-ppmd", 98, ["7z", "bsdtar"]),
    ],
)
@pytest.mark.parametrize("piped", [False, True], ids=["file", "pipe"])
def test_other_tools_accept_every_method(brevikc, peer, work, tree, option, method, tools, piped):
    result = brevikc("-add", "-directories", option, "-" if piped else "a.zip", "t/*")
    if piped:
        (work / "a.zip").write_bytes(result.data)

    check_with_peers(peer, "a.zip", tools)
    assert zipfile.ZipFile(work / "a.zip").getinfo("t/sub/text").compress_type == method
    if method in (0, 8, 12, 14):
        assert contents(work / "a.zip") == tree


def test_65536_entries(brevikc, peer, work):
    (work / "t").mkdir()
    for number in range(65536):
        (work / "t" / str(number)).write_bytes(b"x")
    brevikc("-add", "-silent", "a.zip", "t/*")

    check_with_peers(peer, "a.zip")
    assert len(contents(work / "a.zip")) == 65536


def test_an_entry_above_4_gib(brevikc, peer, work):
    size = 2**32 + 5
    (work / "large").touch()
    os.truncate(work / "large", size)
    (work / "small").write_bytes(b"after it")
    brevikc("-add", "-level=1", "a.zip", "large", "small")

    check_with_peers(peer, "a.zip", ["7z", "bsdtar"])
    with zipfile.ZipFile(work / "a.zip") as archive:
        assert archive.getinfo("large").file_size == size
        assert archive.read("small") == b"after it"


def test_split_set(brevikc, peer, work, tree):
    brevikc("-add", "-directories", "-span=65536", "a.zip", "t/*")

    assert len(list(work.glob("a.z[0-9]*"))) >= 10
    peer("7z", "x", "-oout", "a.zip")
    peer("diff", "-r", "t", "out/t")


@pytest.mark.parametrize("threads", [[], ["-mt=4"]], ids=["one thread", "threads"])
@pytest.mark.parametrize(
    "make",
    [["zip", "-qr"], ["zip", "-qr", "-P", "secret"], ["7z", "a", "-tzip", "-psecret", "-mem=AES256"]],
    ids=["plain", "traditional", "aes"],
)
def test_an_update_leaves_other_entries_as_they_were(brevikc, peer, work, tree, make, threads):
    peer(*make, "a.zip", "t")
    before = stored_entries(work / "a.zip")
    (work / "new").write_bytes(TEXT)
    brevikc("-add", *threads, "a.zip", "new")

    after = stored_entries(work / "a.zip")
    assert "new" in after
    files = [name for name in before if not name.endswith("/")]
    assert [after[name] for name in files] == [before[name] for name in files]
    peer("7z", "t", "-psecret", "a.zip")
    if make[0] == "zip":
        peer("unzip", "-tq", "-P", "secret", "a.zip")


def test_threads_store_what_one_thread_does(brevikc, work, tree):
    brevikc("-add", "-directories", "one.zip", "t/*")
    brevikc("-add", "-directories", "-mt=8", "many.zip", "t/*")

    assert list(stored_entries(work / "many.zip").items()) == list(stored_entries(work / "one.zip").items())


def test_an_item_that_fails_on_a_worker_is_reported(brevikc, peer, work, tree):
    # It opens, and its first read fails.
    (work / "t/unreadable").symlink_to("/proc/self/mem")
    result = brevikc("-add", "-directories", "-mt=4", "a.zip", "t/*", status=None)

    assert result.status != 0 and "unreadable" in result.text
    check_with_peers(peer, "a.zip")
    assert contents(work / "a.zip") == tree
