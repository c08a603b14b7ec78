"""OpenPGP messages protected by a passphrase, with gpg as the peer, through files and pipes and under every name."""

import os
import random
import subprocess

import pytest
from conftest import AS_UNKNOWN_USER, BIN, FAILURE, Program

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
    assert (work / "out/data").read_bytes() == DATA
    piped = brevikc("-console", "-silent", f"-passphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp", "-",
                    input=(work / "m.gpg").read_bytes())
    assert piped.data == DATA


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


def test_a_signer_that_is_asked_for_is_missing(brevikc, gpg, work, data):
    gpg("-c", "-o", "m.gpg", data)
    brevikc("-extract", "-authenticate", f"-passphrase={SECRET}", "m.gpg", "out/", status=86)
    assert not (work / "out/data").exists()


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
    brevikc("-extract", "-keypassphrase=not the key's", "g.gpg", "wrong/", env=rings, status=FAILURE)
    assert not (work / "wrong/data").exists()
    brevikc("-extract", f"-keypassphrase={SECRET}", "g.gpg", "out/", env=rings)
    assert (work / "out/data").read_bytes() == DATA
    piped = brevikc("-console", "-silent", f"-keypassphrase={SECRET}", "-noarchiveextension", "-archivetype=pgp",
                    "-", input=(work / "g.gpg").read_bytes(), env=rings)
    assert piped.data == DATA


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
