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


@pytest.mark.parametrize("user", ["ann", "bob"], ids=["rsa", "dsa"])
def test_signatures_go_both_ways_with_gpg_through_files_and_pipes(brevikc, gpg, work, data, signers, user):
    signing = ["-sign", f"-certificate={user}@example.org", f"-keypassphrase={SECRET}"]
    for options in [], ["-encode"], [f"-passphrase={SECRET}"], ["-recipient=ann@example.org"]:
        brevikc("-add", *signing, *options, "m.pgp", data, env=signers)
        assert good_signers(gpg, "m.pgp") == ([user], DATA), options
        os.remove(work / "m.pgp")
    piped = brevikc("-add", *signing, "-noarchiveextension", "-archivetype=pgp", "-rename=/-/data/", "-", "-",
                    input=DATA, env=signers).data
    assert good_signers(gpg, input=piped) == ([user], DATA)

    checking = ["-archivetype=pgp", f"-passphrase={SECRET}"]
    for form in [], ["-a"], ["-z", "0"], ["-c"]:
        gpg("--yes", "-u", f"{user}@example.org", *form, "-s", "-o", "g.gpg", data)
        brevikc("-extract", "-overwrite", *checking, f"-verifysigner={user}@example.org", "g.gpg", "out/",
                env=signers)
        assert (work / "out/data").read_bytes() == DATA
        wrong = brevikc("-extract", *checking, f"-verifysigner={OTHER[user]}@example.org", "g.gpg", "wrong/",
                        env=signers, status=FAILURE)
        assert "(E86)" in wrong.err and not (work / "wrong/data").exists()
        piped = brevikc("-console", "-silent", *checking, "-noarchiveextension", "-authenticate",
                        f"-verifysigner={user}@example.org", "-", input=(work / "g.gpg").read_bytes(), env=signers)
        assert piped.data == DATA
        wrong = brevikc("-test", *checking, "-noarchiveextension", f"-verifysigner={OTHER[user]}@example.org", "-",
                        input=(work / "g.gpg").read_bytes(), env=signers, status=FAILURE)
        assert "(E86)" in wrong.err


def test_a_changed_cut_or_forged_signed_message_never_passes(brevikc, gpg, work, data, signers):
    gpg("-u", "ann@example.org", "-z", "0", "-s", "-o", "g.gpg", data)
    whole = (work / "g.gpg").read_bytes()
    brevikc("-test", "g.gpg", env=signers)
    ann, bob = (bytes.fromhex(key_id(gpg, user)) for user in ("ann", "bob"))
    changed = bytearray(whole)
    changed[len(whole) // 2] ^= 1
    spoiled = [bytes(changed), whole[:len(whole) // 2], whole[:whole.rindex(b"\x89\x01")], whole[:-1],
               # The signer's id in the one-pass packet and among the subpackets that are not signed.
               whole.replace(ann, bob, 1), whole[::-1].replace(ann[::-1], bob[::-1], 1)[::-1]]
    for number, message in enumerate(spoiled):
        (work / "spoiled.gpg").write_bytes(message)
        brevikc("-extract", "-overwrite", "spoiled.gpg", f"out{number}/", env=signers, status=FAILURE)
        assert not (work / f"out{number}/data").exists(), number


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
