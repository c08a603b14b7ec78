"""OpenPGP messages protected by a passphrase, with gpg as the peer, through files and pipes and under every name."""

import base64
import hashlib
import http.server
import os
import random
import re
import signal
import subprocess
import tarfile
import threading
import time
import urllib.parse
import zlib
from pathlib import Path

import pytest
from conftest import AS_UNKNOWN_USER, BIN, FAILURE, Program, changed_while_printing, says

DATA = random.Random(2).randbytes(50_000) + b"some text\n" * 5_000
SECRET = "a long enough passphrase"


@pytest.fixture
def gpg(work, environment):
    """Runs gpg with a home of its own, and with the passphrase."""
    home = work.parent / "gnupg"
    home.mkdir(mode=0o700)
    env = {**environment, "GNUPGHOME": str(home)}
    program = Program(["gpg", "--batch", "--quiet", "--no-symkey-cache", "--pinentry-mode", "loopback",
                       "--passphrase", SECRET], work, env)
    yield program
    subprocess.run(["gpgconf", "--kill", "gpg-agent"], env=env, check=False)


@pytest.fixture
def named(work, environment):
    """The program under another name."""
    def make(name):
        (work.parent / name).symlink_to(BIN / "brevikc")
        return Program([*AS_UNKNOWN_USER, work.parent / name], work, environment)
    return make


@pytest.fixture
def data(work):
    (work / "data").write_bytes(DATA)
    return "data"


@pytest.mark.parametrize("armour", [[], ["-a"]], ids=["binary", "armoured"])
def test_gpg_messages_are_read_from_files_and_pipes(brevikc, gpg, work, data, armour):
    gpg(*armour, "-c", "-o", "m.gpg", data)
    brevikc("-extract", f"-passphrase={SECRET}", "m.gpg", "out/")
    assert (work / "out/m").read_bytes() == DATA
    piped = brevikc("-console", "-silent", f"-passphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp", "-",
                    input=(work / "m.gpg").read_bytes())
    assert piped.data == DATA


@pytest.mark.parametrize("store", [["--store"], ["--store", "-z", "0"], ["-c"]], ids=["packed", "plain", "encrypted"])
def test_a_message_named_by_its_type_is_read_from_standard_input(brevikc, gpg, work, data, store):
    gpg(*store, "-o", "m.gpg", data)
    piped = (work / "m.gpg").read_bytes()
    read = brevikc("-console", "-silent", f"-passphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp", "-",
                   input=piped)
    assert read.data == DATA
    brevikc("-extract", f"-passphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp", "-", "out/", input=piped)
    assert (work / "out/data").read_bytes() == DATA


def armoured(message):
    """The message in armour of our own making, so that what follows its last packet is inside the armour."""
    crc = 0xB704CE
    for byte in message:
        crc ^= byte << 16
        for _ in range(8):
            crc = crc << 1 ^ (0x1864CFB if crc & 0x800000 else 0)
    text = base64.b64encode(message).decode()
    lines = [text[start:start + 64] for start in range(0, len(text), 64)]
    checksum = base64.b64encode((crc & 0xFFFFFF).to_bytes(3, "big")).decode()
    armour = ["-----BEGIN PGP MESSAGE-----", "", *lines, "=" + checksum, "-----END PGP MESSAGE-----", ""]
    return "\n".join(armour).encode()


@pytest.mark.parametrize("store", [["--store"], ["--store", "-z", "0"], ["--store", "--compress-algo", "bzip2"],
                                   ["-c"], ["-c", "--compress-algo", "zlib"], ["-c", "--compress-algo", "bzip2"]],
                         ids=["packed", "plain", "bzip2", "encrypted", "zlib", "encrypted-bzip2"])
@pytest.mark.parametrize("content", [DATA, b"shorter than a tar header\n"], ids=["long", "short"])
def test_bytes_after_the_last_packet_are_named_and_the_data_kept(brevikc, gpg, work, store, content):
    (work / "data").write_bytes(content)
    gpg(*store, "-o", "m.gpg", "data")
    whole = (work / "m.gpg").read_bytes()
    warning = "(W5) Warning! File header is damaged: m"
    # A newline as mail and echo add it, a byte that could begin a packet, and the same inside the armour.
    for number, followed in enumerate([whole + b"\n", whole + b"\xa3\x01 garbage", armoured(whole + b"garbage\n")]):
        (work / "m.gpg").write_bytes(followed)
        for command in (["-test", "m.gpg"], ["-extract", "m.gpg", f"out{number}/"]):
            assert says(brevikc(*command, f"-passphrase={SECRET}", status=1).err, warning), (number, command)
        assert (work / f"out{number}/m").read_bytes() == content, number
        piped = brevikc("-console", "-silent", f"-passphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp",
                        "-", input=followed, status=1)
        assert piped.data == content, number
    # Zeros that fill up a record are no damage, nor is text after the armour.
    (work / "m.gpg").write_bytes(whole + bytes(700))
    assert "damaged" not in brevikc("-test", f"-passphrase={SECRET}", "m.gpg").err
    (work / "m.gpg").write_bytes(armoured(whole) + b"-- \nA signature of the mail\n")
    assert "damaged" not in brevikc("-test", f"-passphrase={SECRET}", "m.gpg").err


@pytest.mark.parametrize("store", [["--store", "-z", "0"], ["-c", "-z", "0"], ["-c"], ["--store"]],
                         ids=["plain", "encrypted", "compressed", "compressed to the end of the message"])
def test_a_message_cut_short_keeps_what_came_before_the_cut_and_names_it(brevikc, gpg, work, store):
    # Also one shorter than a tar header, which is read whole at the start to look for a tar inside.
    for content in [DATA, *([DATA[:400]] if "-z" in store else [])]:
        (work / "data").write_bytes(content)
        gpg("--yes", *store, "-o", "m.gpg", "data")
        whole = (work / "m.gpg").read_bytes()
        cut = whole[:len(whole) - len(content) // 3]
        (work / "cut.gpg").write_bytes(cut)
        result = brevikc("-extract", "-overwrite", f"-passphrase={SECRET}", "cut.gpg", "out/", status=FAILURE)
        assert says(result.err, "(W12) Warning! Unexpected end of compressed data: out/cut"), result.err
        kept = (work / "out/cut").read_bytes()
        assert kept and content.startswith(kept)
        # All of it is there but the packet headers, also where the cut falls in the compressed random bytes that
        # begin the data: what was expanded before it.
        assert len(kept) > len(cut) - 1024, (len(kept), len(cut))
        piped = brevikc("-console", "-silent", f"-passphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp",
                        "-", input=cut, status=FAILURE)
        assert piped.data == kept


def test_a_compressed_packet_cut_after_its_data_is_named_too(brevikc, work):
    """gpg's compressed packets run to the end of the message; those of a given length can be cut in the zlib checksum,
    after all the data."""
    literal = b"b\x04name" + bytes(4) + DATA[:1000]
    length = len(literal) - 192  # in two bytes
    packed = b"\x02" + zlib.compress(bytes([0xCB, (length >> 8) + 192, length & 0xFF]) + literal)
    message = b"\xc8\xff" + len(packed).to_bytes(4, "big") + packed
    (work / "m.gpg").write_bytes(message)
    assert brevikc("-console", "-silent", "m.gpg").data == DATA[:1000]
    (work / "m.gpg").write_bytes(message[:-2])
    assert "(W12)" in brevikc("-test", "m.gpg", status=FAILURE).err


@pytest.mark.parametrize("blocking", [[], ["-b1"]], ids=["padded", "unpadded"])
def test_bytes_after_a_message_holding_a_tar_name_the_message(brevikc, gpg, peer, work, blocking):
    (work / "tree").mkdir()
    (work / "tree/inner.txt").write_bytes(DATA)
    peer("tar", *blocking, "-cf", "t.tar", "tree")
    gpg("--store", "-o", "m.gpg", "t.tar")
    (work / "m.gpg").write_bytes((work / "m.gpg").read_bytes() + b"garbage\n")
    for command in (["-test", "m.gpg"], ["-view", "m.gpg"], ["-extract", "m.gpg", "out/"]):
        assert says(brevikc(*command, status=1).err, f"(W5) Warning! File header is damaged: {work / 'm.gpg'}")
    assert (work / "out/tree/inner.txt").read_bytes() == DATA


@pytest.mark.parametrize("program, arguments, expected", [
    ("brevikc", ["-extract", "m.gpg", "out/"], "out/m"),
    ("brevikc", ["-extract", "-usepgpname", "m.gpg", "out/"], "out/stored.name"),
    ("pgp", ["m.gpg"], "stored.name"),
    ("pgp", ["-p", "m.gpg"], "m"),
    ("ebs", ["--decrypt", "--passphrase", SECRET, "m.gpg"], "m"),
    ("ebs", ["--decrypt", "--passphrase", SECRET, "--preserve-name", "m.gpg"], "stored.name"),
    # A message from a pipe has no name but the stored one.
    ("brevikc", ["-extract", "-noarchiveextension", "-archivetype=pgp", "-", "out/"], "out/stored.name"),
])  # fmt: skip
def test_a_message_is_extracted_under_its_stored_name_only_when_asked(named, brevikc, gpg, work, program, arguments,
                                                                       expected):
    """The name comes from the message file's name, unless the stored name is asked for, as the pgp syntax does."""
    (work / "stored.name").write_bytes(DATA)
    gpg("-c", "-o", "m.gpg", "stored.name")
    os.remove(work / "stored.name")
    run = brevikc if program == "brevikc" else named(program)
    pipe = (work / "m.gpg").read_bytes() if "-" in arguments else b""
    run(*arguments, *([f"-passphrase={SECRET}"] if program == "brevikc" else []), input=pipe,
        env={"PGPPASS": SECRET})
    assert sorted(str(path.relative_to(work)) for path in work.rglob("*") if path.is_file()) == sorted(["m.gpg", expected])
    assert (work / expected).read_bytes() == DATA


@pytest.mark.parametrize("options", [[], ["-encode"], ["-cryptalgorithm=3des"], ["-cryptalgorithm=aes,128"]])
def test_messages_written_to_files_and_pipes_are_read_by_gpg(brevikc, gpg, work, data, options):
    brevikc("-add", *options, f"-passphrase={SECRET}", "m.pgp", data)
    assert (work / "m.pgp").read_bytes().startswith(b"-----BEGIN PGP MESSAGE-----") == (options == ["-encode"])
    assert gpg("-d", "m.pgp").data == DATA
    piped = brevikc("-add", *options, f"-passphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp",
                    "-rename=/-/data/", "-", "-", input=DATA).data
    assert gpg("-d", input=piped).data == DATA


def test_a_tree_goes_both_ways_as_a_tar_inside_the_message(brevikc, gpg, peer, work):
    (work / "tree/sub").mkdir(parents=True)
    (work / "tree/sub/deep").write_bytes(DATA)
    (work / "tree/top").write_bytes(b"top")
    expected = {"tree/sub/deep": DATA, "tree/top": b"top"}

    def extracted(folder):
        return {str(path.relative_to(work / folder)): path.read_bytes()
                for path in (work / folder).rglob("*") if path.is_file()}

    brevikc("-add", "-directories", f"-passphrase={SECRET}", "t.pgp", "tree/*")
    (work / "t.tar").write_bytes(gpg("-d", "t.pgp").data)
    peer("mkdir", "by-tar")
    peer("tar", "-xf", "t.tar", "-C", "by-tar")
    assert extracted("by-tar") == expected

    tarred = peer("tar", "-cf", "-", "tree").data
    gpg("-c", "-o", "g.gpg", input=tarred)
    for name in "t.pgp", "g.gpg":
        brevikc("-extract", "-directories", f"-passphrase={SECRET}", name, f"out-{name}/")
        assert extracted(f"out-{name}") == expected
    piped = brevikc("-extract", "-directories", f"-passphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp",
                    "-", "piped/", input=(work / "g.gpg").read_bytes())
    assert extracted("piped") == expected, piped.text


def test_a_file_added_to_a_message_of_one_file_makes_it_a_tar_of_both(brevikc, gpg, peer, work, data):
    (work / "second").write_bytes(b"second\n")
    brevikc("-add", f"-passphrase={SECRET}", "ours.pgp", data)
    gpg("-c", "-o", "theirs.gpg", data)
    for name in "ours.pgp", "theirs.gpg":
        brevikc("-add", f"-passphrase={SECRET}", name, "second")
        (work / "m.tar").write_bytes(gpg("-d", name).data)
        peer("mkdir", f"by-tar-{name}")
        peer("tar", "-xf", "m.tar", "-C", f"by-tar-{name}")
        assert (work / f"by-tar-{name}/data").read_bytes() == DATA
        assert (work / f"by-tar-{name}/second").read_bytes() == b"second\n"


def test_damage_a_cut_or_a_wrong_passphrase_never_pass(brevikc, gpg, work, data):
    gpg("-c", "-o", "m.gpg", data)
    whole = (work / "m.gpg").read_bytes()
    brevikc("-test", f"-passphrase={SECRET}", "m.gpg")
    brevikc("-test", "-passphrase=not the right one", "m.gpg", status=FAILURE)
    for offset in (len(whole) // 2, len(whole) - 2):
        changed = bytearray(whole)
        changed[offset] ^= 0x20
        (work / "changed.gpg").write_bytes(changed)
        brevikc("-test", f"-passphrase={SECRET}", "changed.gpg", status=FAILURE)
    for size in (len(whole) // 2, len(whole) - 1):
        (work / "cut.gpg").write_bytes(whole[:size])
        brevikc("-test", f"-passphrase={SECRET}", "cut.gpg", status=FAILURE)


def test_started_as_pgp_and_ebs_it_encrypts_and_decrypts(named, gpg, work, data):
    pgp, ebs = named("pgp"), named("ebs")
    pgp("-c", data, env={"PGPPASS": SECRET})
    assert gpg("-d", "data.pgp").data == DATA
    os.rename(work / "data.pgp", work / "back.pgp")
    (work / "data").unlink()
    pgp("back.pgp", env={"PGPPASS": SECRET})
    assert (work / "data").read_bytes() == DATA

    ebs("--encrypt", "--conventional", "--conventional-passphrase", SECRET, "--armor", "--output", "e.asc", data)
    assert gpg("-d", "e.asc").data == DATA
    ebs("--decrypt", "--passphrase", SECRET, "--output", "e.out", "e.asc")
    assert (work / "e.out").read_bytes() == DATA


def test_started_as_pgp_and_ebs_it_encrypts_a_file_to_standard_output(named, gpg, data):
    pgp, ebs = named("pgp"), named("ebs")
    for made in (pgp("-c", "-o", "-", data, env={"PGPPASS": SECRET}),
                 ebs("--encrypt", "--conventional", "--conventional-passphrase", SECRET, "--output", "-", data)):
        assert gpg("-d", input=made.data).data == DATA


def test_started_as_pgp_and_ebs_it_decrypts_to_standard_output_named_by_a_dash(named, gpg, work, data):
    pgp, ebs = named("pgp"), named("ebs")
    gpg("-c", "-o", "m.gpg", data)
    gpg("-c", "-o", "n.gpg", input=b"second\n")
    decrypt = ("--decrypt", "--passphrase", SECRET, "--output", "-")
    for made, expected in ((ebs(*decrypt, "m.gpg"), DATA),
                           (ebs(*decrypt, "m.gpg", "n.gpg"), DATA + b"second\n"),
                           (ebs(*decrypt, "-", input=(work / "m.gpg").read_bytes()), DATA),
                           (pgp("-d", "m.gpg", "-z", SECRET, "-o", "-"), DATA)):
        assert made.data == expected
    assert not (work / "-").exists()


def test_a_signer_that_is_asked_for_is_missing(brevikc, gpg, peer, work, data):
    gpg("-c", "-o", "m.gpg", data)
    refused = brevikc("-extract", "-authenticate", f"-passphrase={SECRET}", "m.gpg", "out/", status=FAILURE)
    assert "(E86)" in refused.err
    assert not (work / "out/data").exists()
    # Nothing of an unsigned message from a pipe is handed out either, not even the files of a tar inside it.
    piped = ["-archivetype=pgp", "-noarchiveextension", "-authenticate", f"-passphrase={SECRET}"]
    refused = brevikc("-console", "-silent", *piped, "-", input=(work / "m.gpg").read_bytes(), status=FAILURE)
    assert refused.data == b""
    (work / "tree").mkdir()
    (work / "tree/file").write_bytes(DATA)
    gpg("-c", "-o", "t.gpg", input=peer("tar", "-cf", "-", "tree").data)
    brevikc("-extract", "-directories", *piped, "-", "tree-out/", input=(work / "t.gpg").read_bytes(),
            status=FAILURE)
    assert not (work / "tree-out").exists()


@pytest.fixture
def rings(gpg, work):
    """The rings of an RSA key that signs and of its encryption subkey, as the program is told of them."""
    gpg("--quick-gen-key", "Ann Example <ann@example.org>", "rsa2048", "sign", "0")
    listing = gpg("--list-keys", "--with-colons").data.decode()
    fingerprint = next(line.split(":")[9] for line in listing.splitlines() if line.startswith("fpr:"))
    gpg("--quick-add-key", fingerprint, "rsa2048", "encr", "0")
    (work.parent / "pub.gpg").write_bytes(gpg("--export").data)
    (work.parent / "sec.gpg").write_bytes(gpg("--export-secret-keys").data)
    return {"VX_OPENPGP_PUBLIC_RING": str(work.parent / "pub.gpg"),
            "VX_OPENPGP_SECRET_RING": str(work.parent / "sec.gpg")}


def test_recipient_keys_of_the_rings_go_both_ways_through_files_and_pipes(brevikc, gpg, work, data, rings):
    brevikc("-add", "-recipient=ann@example.org", "m.pgp", data, env=rings)
    assert gpg("-d", "m.pgp").data == DATA
    piped = brevikc("-add", "-recipient=ann@example.org", "-noarchiveextension", "-archivetype=pgp",
                    "-rename=/-/data/", "-", "-", input=DATA, env=rings).data
    assert gpg("-d", input=piped).data == DATA

    gpg("--trust-model", "always", "-e", "-r", "ann@example.org", "-o", "g.gpg", data)
    brevikc("-extract", "-usepgpname", "-keypassphrase=not the key's", "g.gpg", "wrong/", env=rings, status=FAILURE)
    assert not (work / "wrong/data").exists()
    brevikc("-extract", "-usepgpname", f"-keypassphrase={SECRET}", "g.gpg", "out/", env=rings)
    assert (work / "out/data").read_bytes() == DATA
    piped = brevikc("-console", "-silent", f"-keypassphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp",
                    "-", input=(work / "g.gpg").read_bytes(), env=rings)
    assert piped.data == DATA


@pytest.mark.parametrize("protection", [["-c"], ["--trust-model", "always", "-e", "-r", "ann@example.org"]],
                         ids=["passphrase", "recipient"])
def test_a_message_without_a_modification_code_is_not_vouched_for(brevikc, gpg, work, data, rings, protection):
    """The older encrypted packet tells nobody whether its ciphertext was changed, so its data pass with a warning."""
    gpg("--rfc2440", "-z", "0", *protection, "-o", "m.gpg", data)
    whole = (work / "m.gpg").read_bytes()
    changed = bytearray(whole)
    changed[len(whole) * 3 // 4] ^= 0x10
    keys = [f"-passphrase={SECRET}", f"-keypassphrase={SECRET}"]
    piped = [*keys, "-noarchiveextension", "-archivetype=pgp", "-"]
    warning = "(W44) Warning! Encrypted without protection against changes, the data cannot be vouched for: m"
    for number, message in enumerate([whole, bytes(changed)]):
        (work / "m.gpg").write_bytes(message)
        gpg("-d", "m.gpg", status=FAILURE)
        tested = brevikc("-test", *keys, "m.gpg", env=rings, status=1)
        assert says(tested.err, warning) and "OK" not in tested.out, number
        extracted = brevikc("-extract", *keys, "m.gpg", f"out{number}/", env=rings, status=1)
        assert says(extracted.err, warning)
        assert ((work / f"out{number}/m").read_bytes() == DATA) == (number == 0)
        assert brevikc("-console", "-silent", *piped, input=message, env=rings, status=1).data.startswith(DATA[:100])
        # Asked to, it refuses them before any of them is written.
        refused = brevikc("-extract", "-error=44", *keys, "m.gpg", f"refused{number}/", env=rings, status=73)
        assert says(refused.err, warning) and not (work / f"refused{number}/m").exists()
        assert brevikc("-console", "-silent", "-error", *piped, input=message, env=rings, status=73).data == b""
        # A file of its name stays as it was, also where the message comes from a pipe and is refused at its end.
        for source, name, given in (["m.gpg"], "m", {}), (piped, "data", {"input": message}):
            (work / "mine").mkdir(exist_ok=True)
            (work / "mine" / name).write_bytes(b"my own")
            brevikc("-extract", "-error=44", "-overwrite=all", *keys, *source, "mine/", env=rings, status=73, **given)
            assert (work / "mine" / name).read_bytes() == b"my own", (number, source)


def test_started_as_pgp_and_ebs_it_encrypts_to_recipients_and_decrypts_with_the_secret_key(named, gpg, work, data,
                                                                                          rings):
    pgp, ebs = named("pgp"), named("ebs")
    pgp("-e", data, "ann@example.org", env=rings)
    assert gpg("-d", "data.pgp").data == DATA
    (work / "data").unlink()
    pgp("-d", "data.pgp", "-z", SECRET, env=rings)
    assert (work / "data").read_bytes() == DATA

    ebs("--encrypt", "--user", "ann@example.org", "--output", "e.gpg", data, env=rings)
    assert gpg("-d", "e.gpg").data == DATA
    ebs("--decrypt", "--passphrase", SECRET, "--output", "e.out", "e.gpg", env=rings)
    assert (work / "e.out").read_bytes() == DATA


def test_verify_encryption_tells_passphrases_and_recipients_of_gpg_messages_without_opening_them(brevikc, gpg, work,
                                                                                               data, rings):
    gpg("--quick-gen-key", "Ben Other <ben@example.org>", "rsa2048", "sign,encr", "0")
    (work.parent / "pub.gpg").write_bytes(gpg("--export").data)
    ids = {line.split(":")[4]: line.split(":")[0]
           for line in gpg("--list-keys", "--with-colons", "ann@example.org").data.decode().splitlines()
           if line.startswith(("pub:", "sub:"))}
    primary = next(key for key, kind in ids.items() if kind == "pub")
    trusting = ["--trust-model", "always"]
    gpg("-c", "-o", "pass.gpg", data)
    gpg(*trusting, "-e", "-r", "ann@example.org", "-o", "ann.gpg", data)
    gpg(*trusting, "-e", "-c", "-r", "ben@example.org", "-o", "ben-or-pass.gpg", data)
    gpg(*trusting, "-a", "-e", "-r", "ben@example.org", "-r", "ann@example.org", "-o", "both.asc", data)
    gpg("--store", "-o", "plain.gpg", data)
    brevikc("-add", "ours.pgp", data)

    (work / "tree").mkdir()
    (work / "tree/a").write_bytes(b"a")
    brevikc("-add", "-directories", f"-passphrase={SECRET}", "tree.pgp", "tree/*")

    passed, failed = "1 passed, 0 failures", "0 passed, 1 failures"
    cases = [
        ("tree.pgp", ["-verifyencryption=passphrase"], passed),
        ("tree.pgp", ["-verifyencryption=recipient"], failed),
        ("pass.gpg", ["-verifyencryption=passphrase"], passed),
        ("pass.gpg", ["-verifyencryption=recipient"], failed),
        ("pass.gpg", ["-verifyencryption=norecipient"], passed),
        ("ann.gpg", ["-verifyencryption=recipient"], passed),
        ("ann.gpg", ["-verifyencryption=passphrase"], failed),
        ("ann.gpg", ["-verifyencryption=nopassphrase"], passed),
        ("ann.gpg", ["-verifyencryption=recipient", "-verifyrecipient=ann@example.org"], passed),
        ("ann.gpg", ["-verifyencryption=recipient", "-verifyrecipient=ben@example.org"], failed),
        # The message names the subkey, the user the primary key: by its long and short id.
        ("ann.gpg", ["-archivetype=pgp", "-verifyencryption=recipient", f"-verifyrecipient={primary}"], passed),
        ("ann.gpg", ["-archivetype=pgp", "-verifyencryption=recipient", f"-verifyrecipient={primary[8:]}"], passed),
        ("ann.gpg", ["-archivetype=pgp", "-verifyencryption=recipient", "-verifyrecipient=0123456789ABCDEF"], failed),
        ("ben-or-pass.gpg", ["-verifyencryption=passphrase"], passed),
        ("ben-or-pass.gpg", ["-verifyencryption=recipient", "-verifyrecipient=ben@example.org"], passed),
        ("ben-or-pass.gpg", ["-verifyencryption=recipient", "-verifyrecipient=ann@example.org"], failed),
        ("both.asc", ["-verifyencryption=recipient", "-verifyrecipient=ann@example.org"], passed),
        ("both.asc", ["-verifyencryption=none"], failed),
        # A message without encryption is judged too, not passed over.
        ("plain.gpg", ["-verifyencryption=passphrase"], failed),
        ("plain.gpg", ["-verifyencryption=recipient"], failed),
        ("plain.gpg", ["-verifyencryption=none"], passed),
        ("ours.pgp", ["-verifyencryption=passphrase"], failed),
        ("ours.pgp", ["-verifyencryption=nopassphrase"], passed),
    ]
    for name, options, outcome in cases:
        # The secret keys are there, but no passphrase is asked for, nor given.
        result = brevikc(*options, name, env=rings, status=0 if outcome == passed else 98)
        assert f"Encryption verification results: {outcome}" in result.text, (name, options)
        assert "Passphrase" not in result.text
    piped = brevikc("-verifyencryption=recipient", "-verifyrecipient=ann@example.org", "-archivetype=pgp",
                    "-noarchiveextension", "-", input=(work / "both.asc").read_bytes(), env=rings)
    assert f"Encryption verification results: {passed}" in piped.text
    assert sorted(os.listdir(work)) == sorted(["data", "tree", "tree.pgp", "pass.gpg", "ann.gpg", "ben-or-pass.gpg",
                                               "both.asc", "plain.gpg", "ours.pgp"])


def test_the_security_log_tells_how_a_message_was_written_and_opened(brevikc, gpg, work, data, rings):
    written = brevikc("-add", "-logoptions=security", "-recipient=ann@example.org", "ours.pgp", data, env=rings).text
    assert "* data strongly encrypted with recipients using AES (256-bit)" in written
    assert "* Encrypted for:" in written and "Ann Example <ann@example.org>" in written
    assert gpg("-d", "ours.pgp").data == DATA

    gpg("--trust-model", "always", "-e", "-c", "-r", "ann@example.org", "-o", "m.gpg", data)
    by_key = brevikc("-extract", "-usepgpname", "-logoptions=security", f"-keypassphrase={SECRET}", "m.gpg", "key/",
                     env=rings).text
    assert "* data strongly encrypted with recipients or a passphrase using AES (256-bit)" in by_key
    assert "* Decrypted by:" in by_key and "ann@example.org" in by_key
    by_passphrase = brevikc("-extract", "-usepgpname", "-logoptions=security", f"-passphrase={SECRET}", "m.gpg", "pass/").text
    assert "* data strongly encrypted with recipients or a passphrase using AES (256-bit)" in by_passphrase
    assert "Decrypted by" not in by_passphrase
    assert (work / "key/data").read_bytes() == (work / "pass/data").read_bytes() == DATA
    listed = brevikc("-view=security", "-usepgpname", f"-passphrase={SECRET}", "m.gpg").out
    assert re.search(r" AES \(256\)   -PR .* data$", listed, re.MULTILINE), listed


def _mpis(data, count):
    """The first `count` numbers of `data`, each with its bit count, and the rest."""
    numbers = []
    for _ in range(count):
        bits = int.from_bytes(data[:2], "big")
        numbers.append((bits, data[2:2 + (bits + 7) // 8]))
        data = data[2 + (bits + 7) // 8:]
    return numbers, data


def _s2k_key(passphrase, kind, salt, coded_count, size, digest):
    """The key that a passphrase gives, as RFC 4880 (3.7.1) makes it."""
    seed = salt + passphrase if kind else passphrase
    length = max(len(seed), (16 + (coded_count & 15)) << ((coded_count >> 4) + 6)) if kind == 3 else len(seed)
    key, preload = b"", 0
    while len(key) < size:
        stream = (seed * (length // len(seed) + 1))[:length]
        key += hashlib.new(digest, b"\0" * preload + stream).digest()
        preload += 1
    return key[:size]


def _idea_block(key, block):
    """One block of IDEA, which the openssl program no longer has."""
    def times(a, b):
        return ((a or 0x10000) * (b or 0x10000) % 0x10001) & 0xFFFF

    value, subkeys = int.from_bytes(key, "big"), []
    while len(subkeys) < 52:
        subkeys += [(value >> (112 - 16 * i)) & 0xFFFF for i in range(8)]
        value = ((value << 25) | (value >> 103)) & ((1 << 128) - 1)
    x1, x2, x3, x4 = (int.from_bytes(block[i:i + 2], "big") for i in range(0, 8, 2))
    for k in (subkeys[i:i + 6] for i in range(0, 48, 6)):
        a, b, c, d = times(x1, k[0]), (x2 + k[1]) & 0xFFFF, (x3 + k[2]) & 0xFFFF, times(x4, k[3])
        e = times(a ^ c, k[4])
        f = times(((b ^ d) + e) & 0xFFFF, k[5])
        e = (e + f) & 0xFFFF
        x1, x2, x3, x4 = a ^ f, c ^ f, b ^ e, d ^ e
    last = (times(x1, subkeys[48]), (x3 + subkeys[49]) & 0xFFFF, (x2 + subkeys[50]) & 0xFFFF, times(x4, subkeys[51]))
    return b"".join(word.to_bytes(2, "big") for word in last)


def _cfb(peer, cipher, key, iv, plain):
    if cipher == "idea":
        register, sealed = iv, b""
        for start in range(0, len(plain), 8):
            piece = bytes(p ^ k for p, k in zip(plain[start:start + 8], _idea_block(key, register)))
            sealed += piece
            register = piece
        return sealed
    return peer("openssl", "enc", "-e", f"-{cipher}", "-K", key.hex(), "-iv", iv.hex(), "-nosalt", "-provider",
                "legacy", "-provider", "default", input=plain).data


def _version3_secret_key(peer, public, secret, passphrase, protection):
    """The RSA key of a gpg-made version 4 secret key without protection, as a protected version 3 secret key of the
    older PGP programs: each number's digits encrypted apart, the cipher started again from the last block before each,
    and the checksum of the plain numbers in the clear."""
    (n, e), _ = _mpis(public, 2)
    numbers, _ = _mpis(secret, 4)
    usage, number, cipher, key_size, block, s2k = protection
    salt, coded_count = bytes(range(1, 9)), 0x60
    if usage == 255:
        specifier = bytes([number]) + (bytes([3, 2]) + salt + bytes([coded_count]) if s2k == 3 else bytes([1, 2]) + salt)
        key = _s2k_key(passphrase, s2k, salt, coded_count, key_size, "sha1")
    else:
        specifier, key = b"", _s2k_key(passphrase, 0, b"", 0, key_size, "md5")
    iv = bytes(range(100, 100 + block))
    chain, sealed, plain = iv, b"", b""
    for bits, digits in numbers:
        encrypted = _cfb(peer, cipher, key, chain[-block:], digits)
        prefix = bits.to_bytes(2, "big")
        sealed += prefix + encrypted
        plain += prefix + digits
        chain += encrypted
    checksum = (sum(plain) & 0xFFFF).to_bytes(2, "big")
    body = (bytes([3]) + (1_800_000_000).to_bytes(4, "big") + b"\0\0" + bytes([1]) + n[0].to_bytes(2, "big") + n[1] +
            e[0].to_bytes(2, "big") + e[1] + bytes([usage]) + specifier + iv + sealed + checksum)
    user = b"Old Timer <old@example.org>"
    return bytes([0x95]) + len(body).to_bytes(2, "big") + body + bytes([0xB4, len(user)]) + user


@pytest.mark.parametrize("protection", [
    (1, 1, "idea", 16, 8, 0),
    (3, 3, "cast5-cfb", 16, 8, 0),
    (255, 3, "cast5-cfb", 16, 8, 3),
    (255, 2, "des-ede3-cfb", 24, 8, 1),
    (255, 7, "aes-128-cfb", 16, 16, 3),
], ids=["idea-md5", "cast5-md5", "cast5-iterated", "3des-salted", "aes128-iterated"])
def test_a_protected_version_3_secret_key_opens_what_gpg_encrypts_to_its_rsa_key(brevikc, gpg, peer, work, data,
                                                                                 protection):
    gpg("--passphrase", "", "--quick-gen-key", "Vee Three <v3@example.org>", "rsa1024", "sign,encr", "0")
    exported = gpg("--passphrase", "", "--export-secret-keys").data
    assert exported[0] == 0x95 and exported[3] == 4 and exported[8] == 1
    body = exported[3:3 + int.from_bytes(exported[1:3], "big")]
    (n, e), rest = _mpis(body[6:], 2)
    assert rest[0] == 0, "gpg left the key protected"
    public = body[6:len(body) - len(rest)]
    ring = work.parent / "v3.pgp"
    ring.write_bytes(_version3_secret_key(peer, public, rest[1:], b"old secret", protection))
    env = {"VX_OPENPGP_SECRET_RING": str(ring), "VX_OPENPGP_PUBLIC_RING": str(work.parent / "none.pgp")}

    # The session key names no key, so that ours is tried though its key id is another.
    gpg("--trust-model", "always", "--throw-keyids", "-e", "-r", "v3@example.org", "-o", "m.gpg", data)
    brevikc("-extract", "-usepgpname", "-keypassphrase=not the one", "m.gpg", "wrong/", env=env, status=FAILURE)
    assert not (work / "wrong/data").exists()
    brevikc("-extract", "-usepgpname", "-keypassphrase=old secret", "m.gpg", "out/", env=env)
    assert (work / "out/data").read_bytes() == DATA


@pytest.fixture
def key_server():
    """A key server on loopback that answers every look-up with `reply`, and keeps the searches that it was asked."""
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
            server.searches.append((urllib.parse.urlparse(self.path).path, query.get("op"), query.get("search")))
            status, body = server.reply
            self.send_response(status)
            self.send_header("Content-Type", "application/pgp-keys")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.searches, server.reply = [], (404, b"")
    server.url = f"http://127.0.0.1:{server.server_address[1]}"
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server
    server.shutdown()
    server.server_close()
    thread.join()


NO_RINGS = {"VX_OPENPGP_PUBLIC_RING": "absent-public.gpg", "VX_OPENPGP_SECRET_RING": "absent-secret.gpg"}


def test_a_recipient_is_fetched_from_a_key_server_on_loopback(brevikc, gpg, named, work, data, rings, key_server):
    key_server.reply = (200, gpg("--export", "-a", "ann@example.org").data)
    listing = gpg("--list-keys", "--with-colons", "ann@example.org").data.decode()
    primary = next(line.split(":")[4] for line in listing.splitlines() if line.startswith("pub:"))

    # By mail address and by the primary key's id, although the message goes to the encryption subkey.
    for recipient in ("ann@example.org", f"0x{primary}", f"0x{primary[8:]}"):
        brevikc("-add", f"-keyserver={key_server.url}", f"-recipient={recipient}", "x.pgp", data, env=NO_RINGS)
        assert key_server.searches[-1] == ("/pks/lookup", ["get"], [recipient])
        assert gpg("-d", "x.pgp").data == DATA
        os.remove(work / "x.pgp")

    # The other syntaxes have the key server of the configuration.
    brevikc("-config", f"-keyserver={key_server.url}")
    named("pgp")("-e", data, "ann@example.org", env=NO_RINGS)
    assert key_server.searches[-1][2] == ["ann@example.org"]
    assert gpg("-d", "data.pgp").data == DATA


@pytest.mark.parametrize("reply", [(404, b"No results found"), (200, b"-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nno key\n"),
                                   (200, random.Random(3).randbytes(3000)), (500, b"")],
                         ids=["not-found", "bad-armour", "garbage", "server-error"])
def test_a_key_server_without_the_key_gives_a_clear_warning_and_under_pgp_no_message(brevikc, named, work, data,
                                                                                      key_server, reply):
    key_server.reply = reply
    result = brevikc("-add", f"-keyserver={key_server.url}", "-recipient=ann@example.org", "x.pgp", data,
                     env=NO_RINGS, status=FAILURE)
    assert "Certificate not found: ann@example.org" in result.text
    assert says(result.text, "None of the recipients given can be used: ann@example.org. The archive is not encrypted.")

    brevikc("-config", f"-keyserver={key_server.url}")
    result = named("pgp")("-e", data, "ann@example.org", env=NO_RINGS, status=FAILURE)
    assert "Certificate not found: ann@example.org" in result.text
    assert not (work / "data.pgp").exists()


def test_a_key_server_that_is_not_there_is_reported(brevikc, work, data, key_server):
    url = key_server.url
    key_server.shutdown()
    key_server.server_close()
    result = brevikc("-add", f"-keyserver={url}", "-recipient=ann@example.org", "x.pgp", data, env=NO_RINGS,
                     status=FAILURE)
    assert "Unable to connect to LDAP server: 127.0.0.1" in result.text
    assert "Certificate not found: ann@example.org" in result.text


def test_under_pgp_the_first_dash_argument_is_the_letter_cluster_and_names_match_whole(named, gpg, work, data, rings):
    pgp = named("pgp")
    refused = pgp("-o", "out.pgp", "-c", data, env={"PGPPASS": SECRET}, status=4)
    assert "Unknown or illegal option - o" in refused.text
    assert not (work / "out.pgp").exists()
    pgp("-c", data, "-o", "out.pgp", env={"PGPPASS": SECRET})
    assert gpg("-d", "out.pgp").data == DATA

    # A part of a user id names no key: anyone may have a key with that in its name.
    partial = pgp("-e", data, "ann", env=rings, status=FAILURE)
    assert "Certificate not found: ann" in partial.text
    assert not (work / "data.pgp").exists()
    pgp("-e", data, "ann example", env=rings)
    assert gpg("-d", "data.pgp").data == DATA


@pytest.fixture
def signers(rings, gpg, work):
    """The rings also hold Bob's DSA key, which signs."""
    gpg("--quick-gen-key", "Bob Example <bob@example.org>", "dsa2048", "sign", "0")
    (work.parent / "pub.gpg").write_bytes(gpg("--export").data)
    (work.parent / "sec.gpg").write_bytes(gpg("--export-secret-keys").data)
    return rings


def key_id(gpg, user):
    listing = gpg("--list-keys", "--with-colons", f"{user}@example.org").data.decode()
    return next(line.split(":")[4] for line in listing.splitlines() if line.startswith("pub:"))


def good_signers(gpg, message=None, **run):
    """Whom gpg finds the good signatures of a message by, and what it holds."""
    result = gpg("--status-fd", "2", "-d", *([message] if message else []), **run)
    return [line.split()[-1].strip("<>").split("@")[0] for line in result.err.splitlines()
            if line.startswith("[GNUPG:] GOODSIG")], result.data


OTHER = {"ann": "bob", "bob": "ann"}


def test_console_under_authenticate_prints_the_message_that_was_checked(brevikc, gpg, work, signers):
    # Larger than what the message's reader keeps in memory, which would serve a second reading from there.
    data = random.Random(4).randbytes(3_000_000)
    (work / "f").write_bytes(data)
    gpg("-u", "ann@example.org", "-z", "0", "-s", "-o", "g.gpg", "f")
    start = (work / "g.gpg").read_bytes().index(data[:64])
    changed = bytes(byte ^ 0x55 for byte in data[1_500_000:1_500_100])
    temporary = Path(brevikc.env["TMPDIR"])
    before = set(temporary.iterdir())
    # The message is changed in place in the midst of its printing, after its check.
    run = changed_while_printing(brevikc.argv("-console", "-authenticate", "g.gpg"), work, {**brevikc.env, **signers},
                                 work / "g.gpg", start + 1_500_000, changed)
    assert run.returncode == 0, run.err
    assert data in run.out and changed not in run.out
    # The copy that was printed from is gone with the run.
    assert set(temporary.iterdir()) == before
    # Changed so, the message prints nothing, and a copy is held of none of it.
    shown = brevikc("-console", "-authenticate", "g.gpg", env=signers, status=FAILURE)
    assert "(E86)" in shown.err and data[:100] not in shown.data and changed not in shown.data
    assert set(temporary.iterdir()) == before


@pytest.mark.parametrize("user", ["ann", "bob"], ids=["rsa", "dsa"])
def test_signatures_go_both_ways_with_gpg_through_files_and_pipes(brevikc, gpg, work, data, signers, user):
    signing = ["-sign", f"-certificate={user}@example.org", f"-keypassphrase={SECRET}"]
    name = f"{user.capitalize()} Example <{user}@example.org>"
    # A DSA key of 2048 bits needs a longer digest than the default.
    written = brevikc("-add", *signing, "-logoptions=security", "m.pgp", data, env=signers)
    assert f"* Archive signed by {name} using {'SHA-1' if user == 'ann' else 'SHA-256'}\n" in written.out
    os.remove(work / "m.pgp")
    for options in [], ["-encode"], [f"-passphrase={SECRET}"], ["-recipient=ann@example.org"]:
        brevikc("-add", *signing, *options, "m.pgp", data, env=signers)
        assert good_signers(gpg, "m.pgp") == ([user], DATA), options
        os.remove(work / "m.pgp")
    piped = brevikc("-add", *signing, "-noarchiveextension", "-archivetype=pgp", "-rename=/-/data/", "-", "-",
                    input=DATA, env=signers).data
    assert good_signers(gpg, input=piped) == ([user], DATA)

    checking = ["-archivetype=pgp", "-usepgpname", f"-passphrase={SECRET}"]
    for form in [], ["-a"], ["-z", "0"], ["-c"]:
        gpg("--yes", "-u", f"{user}@example.org", *form, "-s", "-o", "g.gpg", data)
        read = brevikc("-extract", "-overwrite", "-logoptions=security", *checking,
                       f"-verifysigner={user}@example.org", "g.gpg", "out/", env=signers)
        assert (work / "out/data").read_bytes() == DATA
        assert f"* data signed by {name} using SHA-" in read.out
        wrong = brevikc("-extract", *checking, f"-verifysigner={OTHER[user]}@example.org", "g.gpg", "wrong/",
                        env=signers, status=FAILURE)
        assert "(E86)" in wrong.err and not (work / "wrong/data").exists()
        piped = brevikc("-console", "-silent", *checking, "-noarchiveextension", "-authenticate",
                        f"-verifysigner={user}@example.org", "-", input=(work / "g.gpg").read_bytes(), env=signers)
        assert piped.data == DATA
        wrong = brevikc("-test", *checking, "-noarchiveextension", f"-verifysigner={OTHER[user]}@example.org", "-",
                        input=(work / "g.gpg").read_bytes(), env=signers, status=FAILURE)
        assert "(E86)" in wrong.err


@pytest.mark.parametrize("name", ["m.pgp", "m.gpg", "m.asc"])
def test_a_message_known_by_its_name_gets_the_checks_of_a_message(brevikc, gpg, work, data, signers, name):
    """What -archivetype=pgp would tell, the name tells as well."""
    ann = key_id(gpg, "ann")
    gpg("-u", "ann@example.org", *(["-a"] if name.endswith(".asc") else []), "-s", "-o", name, data)
    for asked in "-authenticate", "-verifysigner=ann@example.org", f"-verifysigner=0x{ann}":
        brevikc("-test", asked, name, env=signers)
        brevikc("-extract", "-overwrite", asked, name, "out/", env=signers)
        assert (work / "out/m").read_bytes() == DATA
    wrong = brevikc("-extract", "-verifysigner=bob@example.org", name, "wrong/", env=signers, status=FAILURE)
    assert "(E86)" in wrong.err and not (work / "wrong/m").exists()

    gpg("--trust-model", "always", "-e", "-r", "ann@example.org", "-o", "e.gpg", data)
    for key, status in (ann, 0), (ann[8:], 0), ("0123456789ABCDEF", 98):
        brevikc("-verifyencryption=recipient", f"-verifyrecipient={key}", "e.gpg", env=signers, status=status)


def test_a_signer_whose_key_is_made_for_later_is_not_yet_valid(brevikc, gpg, work, data, rings):
    later = ["--faked-system-time", "20890101T000000!"]
    gpg(*later, "--quick-gen-key", "Cleo Example <cleo@example.org>", "rsa2048", "sign", "0")
    gpg(*later, "-u", "cleo@example.org", "-s", "-o", "early.gpg", data)
    (work.parent / "pub.gpg").write_bytes(gpg("--export").data)
    result = brevikc("-test", "-authenticate", "early.gpg", env=rings, status=1)
    assert "(W41) Warning! Certificate is not yet valid!" in result.err and "expired" not in result.err


def test_a_changed_cut_or_forged_signed_message_never_passes(brevikc, gpg, work, data, signers):
    gpg("-u", "ann@example.org", "-z", "0", "-s", "-o", "g.gpg", data)
    whole = (work / "g.gpg").read_bytes()
    piped = ["-archivetype=pgp", "-noarchiveextension", "-"]
    brevikc("-test", "g.gpg", env=signers)
    ann, bob = (bytes.fromhex(key_id(gpg, user)) for user in ("ann", "bob"))
    changed = bytearray(whole)
    changed[len(whole) // 2] ^= 1
    spoiled = [bytes(changed), whole[:whole.rindex(b"\x89\x01")], whole[:-1],
               # The signer's id in the one-pass packet and among the subpackets that are not signed.
               whole.replace(ann, bob, 1), whole[::-1].replace(ann[::-1], bob[::-1], 1)[::-1]]
    for number, message in enumerate(spoiled):
        (work / "spoiled.gpg").write_bytes(message)
        brevikc("-extract", "-overwrite", "spoiled.gpg", f"out{number}/", env=signers, status=FAILURE)
        assert not (work / f"out{number}/spoiled").exists(), number
        # Printed, a message file is judged before any of its data go out; from a pipe, at its end.
        shown = brevikc("-console", "-authenticate", "spoiled.gpg", env=signers, status=FAILURE)
        assert DATA[:100] not in shown.data and DATA[-100:] not in shown.data, number
        brevikc("-console", "-authenticate", *piped, env=signers, status=FAILURE, input=message)
        # A file of its name stays as it was, from a file and from a pipe alike.
        for source, name, given in (["spoiled.gpg"], "spoiled", {}), (piped, "data", {"input": message}):
            (work / "mine").mkdir(exist_ok=True)
            (work / "mine" / name).write_bytes(b"my own")
            brevikc("-extract", "-overwrite=all", *source, "mine/", env=signers, status=FAILURE, **given)
            assert (work / "mine" / name).read_bytes() == b"my own", (number, source)
    # Cut in its data, it keeps what came before the cut, which no signature vouches for; and nothing where one must.
    (work / "cut.gpg").write_bytes(whole[:len(whole) // 2])
    result = brevikc("-extract", "cut.gpg", "cut/", env=signers, status=FAILURE)
    assert "(W39) Warning! Signature is invalid!" in result.err and "(W12)" in result.err
    assert DATA.startswith((work / "cut/cut").read_bytes())
    result = brevikc("-extract", "-authenticate", "cut.gpg", "refused/", env=signers, status=FAILURE)
    assert "(E86)" in result.err and not (work / "refused/cut").exists()

    # A signer whom the rings do not know proves nothing, and that is no success either.
    gpg("--quick-gen-key", "Carl Stranger <carl@example.org>", "rsa2048", "sign", "0")
    gpg("-u", "carl@example.org", "-s", "-o", "carl.gpg", data)
    assert "(W39) Warning! Signature is invalid!" in brevikc("-test", "carl.gpg", env=signers, status=FAILURE).err


def test_started_as_pgp_and_ebs_it_signs_and_verifies(named, gpg, work, data, signers):
    pgp, ebs = named("pgp"), named("ebs")
    pgp("-s", data, "-u", "ann@example.org", "-z", SECRET, env=signers)
    assert good_signers(gpg, "data.pgp") == (["ann"], DATA)
    (work / "data").unlink()
    pgp("data.pgp", env=signers)
    assert (work / "data").read_bytes() == DATA

    ebs("--sign", "--sign-with", "bob@example.org", "--passphrase", SECRET, "--armor", "--output", "e.asc", data,
        env=signers)
    assert good_signers(gpg, "e.asc") == (["bob"], DATA)
    ebs("--decrypt", "--signed-by", "bob@example.org", "--output", "e.out", "e.asc", env=signers)
    assert (work / "e.out").read_bytes() == DATA
    wrong = ebs("--decrypt", "--signed-by", "ann@example.org", "--output", "f.out", "e.asc", env=signers,
                status=FAILURE)
    assert "(E86)" in wrong.err and not (work / "f.out").exists()

    # One passphrase serves the key and the message.
    ebs("--encrypt", "--sign", "--sign-with", "ann@example.org", "--user", "ann@example.org", "--passphrase", SECRET,
        "--output", "s.pgp", data, env=signers)
    assert good_signers(gpg, "s.pgp") == (["ann"], DATA)
    ebs("--decrypt", "--authenticate", "--passphrase", SECRET, "--output", "s.out", "s.pgp", env=signers)
    assert (work / "s.out").read_bytes() == DATA


def test_a_tree_goes_both_ways_as_a_tar_inside_a_signed_message(brevikc, gpg, peer, work, signers):
    (work / "tree/sub").mkdir(parents=True)
    (work / "tree/sub/deep").write_bytes(DATA)
    (work / "tree/top").write_bytes(b"top")
    brevikc("-add", "-directories", "-sign", "-certificate=bob@example.org", f"-keypassphrase={SECRET}", "t.pgp",
            "tree/*", env=signers)
    signed_by, tarred = good_signers(gpg, "t.pgp")
    assert signed_by == ["bob"]
    (work / "t.tar").write_bytes(tarred)
    assert peer("tar", "-tf", "t.tar").out.split() == ["tree/sub/deep", "tree/top"]

    gpg("-u", "ann@example.org", "-s", "-o", "g.pgp", "t.tar")
    brevikc("-extract", "-directories", "-archivetype=pgp", "-verifysigner=ann@example.org", "g.pgp", "out/",
            env=signers)
    assert (work / "out/tree/sub/deep").read_bytes() == DATA
    # A file is judged before the first file of its tar is written.
    brevikc("-extract", "-directories", "-archivetype=pgp", "-verifysigner=bob@example.org", "g.pgp", "wrong/",
            env=signers, status=FAILURE)
    assert not (work / "wrong").exists()
    # Printed, a tar inside a message of a file is judged before any of its files go out, and once they have, the
    # files are the ones that passed.
    gpg("-u", "ann@example.org", "-z", "0", "-s", "-o", "z.pgp", "t.tar")
    whole = (work / "z.pgp").read_bytes()
    shown = brevikc("-console", "-authenticate", "-archivetype=pgp", "z.pgp", env=signers)
    assert DATA in shown.data and b"top" in shown.data
    changed = bytearray(whole)
    changed[whole.index(DATA[:100]) + 50_000] ^= 1
    (work / "z.pgp").write_bytes(changed)
    shown = brevikc("-console", "-authenticate", "-archivetype=pgp", "z.pgp", env=signers, status=FAILURE)
    assert DATA[:100] not in shown.data and DATA[-100:] not in shown.data


MIB = 1 << 20


def deflated_zeros_message(mebibytes, name):
    """A message of one compressed packet whose literal data are a tar of one file of zeros, `mebibytes` long in all.
    One flushed mebibyte of zeros deflates to the same bytes every time after the first, so the message is made at
    once: 1 KiB stands for each mebibyte."""
    entry = tarfile.TarInfo("zeros")
    entry.size = mebibytes * MIB - 1024  # The zeros after it end the tar.
    literal_header = b"\xaf" + b"b" + bytes([len(name)]) + name + bytes(4)  # Old format, running to the end.
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    first = packer.compress(literal_header + entry.tobuf(format=tarfile.GNU_FORMAT) + bytes(MIB))
    first += packer.flush(zlib.Z_SYNC_FLUSH)
    again = packer.compress(bytes(MIB)) + packer.flush(zlib.Z_SYNC_FLUSH)
    check = packer.copy()
    assert check.compress(bytes(MIB)) + check.flush(zlib.Z_SYNC_FLUSH) == again
    return b"\xa3\x01" + first + again * (mebibytes - 1) + packer.flush()


def test_a_compressed_message_is_listed_without_expanding_its_data(brevikc, gpg, work):
    (work / "m.gpg").write_bytes(deflated_zeros_message(64, b"zeros.bin"))
    gpg("--list-packets", "m.gpg")
    # Its size is not known until the data are read, as for a bzip2 file.
    listed = [line.split() for line in brevikc("-view", "m.gpg").out.splitlines() if line.endswith(" m")]
    assert listed and listed[0][0] == "?", listed
    assert (work / "m.gpg").stat().st_size > 60_000
    assert brevikc("-test", "m.gpg").err == ""


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM], ids=["SIGINT", "SIGTERM"])
def test_a_signal_ends_the_expanding_of_a_compressed_message_within_a_second(brevikc, work, signal_number):
    # A tar inside is read through for its listing: 40 GiB of zeros, which take seconds to expand.
    (work / "m.gpg").write_bytes(deflated_zeros_message(40 << 10, b"t.tar"))
    with subprocess.Popen(brevikc.argv("-view", "m.gpg"), cwd=work, env=brevikc.env, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE) as process:  # fmt: skip
        try:
            process.stdout.readline()  # The banner: the handlers are in place.
            time.sleep(0.3)
            process.send_signal(signal_number)
            status = process.wait(timeout=1)
        finally:
            process.kill()
        assert status == 255, process.stderr.read()
