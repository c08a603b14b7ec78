"""vxcerttool, with openssl as the maker and the reader of its files."""

import base64
import os
import pty
import re
import signal
import sqlite3
import subprocess
import termios

import pytest
from conftest import ROOT

OLD_DATABASES = ROOT / "tests/fuzz/corpus/OldDatabaseFuzzer"
FAILED = 6


@pytest.fixture(scope="module")
def authority(tmp_path_factory):
    """A root, an authority under it, Ann and Bob under that, and the authority's CRL, which revokes Bob; a CRL that
    names the authority as its issuer but was signed by another key; Ann's key under a passphrase, and an empty file."""
    folder = tmp_path_factory.mktemp("authority")
    (folder / "ca.cnf").write_text("[ca]\ndefault_ca=c\n[c]\ndatabase=index\ndefault_md=sha256\ndefault_crl_days=9\n")
    script = """
        new() { name=$1 subject=$2; shift 2
                openssl req -x509 -newkey rsa:2048 -nodes -keyout $name.key -out $name.pem -subj "$subject" "$@"; }
        person() { new "$@" -CA ca.pem -CAkey ca.key -addext basicConstraints=CA:false \
                   -addext keyUsage=digitalSignature,keyEncipherment; }
        new root /CN=Root -days 22000
        new ca /CN=Issuer -CA root.pem -CAkey root.key -days 21000
        person ann /O=Example/CN=Ann -set_serial 0x010203 -days 20000
        person bob /CN=Bob -set_serial 0x0A0B0C
        touch index
        openssl ca -config ca.cnf -cert ca.pem -keyfile ca.key -revoke bob.pem
        openssl ca -config ca.cnf -cert ca.pem -keyfile ca.key -gencrl -out ca.crl
        new impostor /CN=Issuer -days 100
        openssl ca -config ca.cnf -cert impostor.pem -keyfile impostor.key -gencrl -out forged.crl
        cat ca.pem root.pem >chain.pem
        openssl pkcs12 -export -in ann.pem -inkey ann.key -certfile chain.pem -passout pass:transit -out ann.p12
        openssl pkey -in ann.key -aes256 -passout pass:sealed -out sealed.key
        : >empty.pem
    """
    subprocess.run(["sh", "-ec", script], cwd=folder, check=True, capture_output=True)
    return folder


@pytest.fixture
def tool(vxcerttool, authority, work):
    """Runs the tool beside the authority's files, and returns its output with all white space as single blanks."""
    for file in authority.iterdir():
        (work / file.name).write_bytes(file.read_bytes())
    return lambda *args, **options: " ".join(vxcerttool(*args, **options).out.split())


@pytest.fixture
def filled(tool):
    """The same, over the default database with everything in it."""
    tool("-add", "-all", "-f", "Work key", "-passin", "transit", "-passout", "at-rest", "ann.p12")
    tool("-add", "bob.pem")
    tool("-add", "ca.crl")
    return tool


def names_in(listing):
    return re.findall(r"--- Certificate \d+ --- (.*?) SerialNumber:", listing)


@pytest.mark.parametrize(
    "arguments, status, message",
    [
        ("", 3, "Usage:"),
        ("-bogus", 1, "Unknown option: -bogus"),
        ("-store -list", 1, "Usage:"),
        ("-list a b c", 1, "Usage:"),
        ("-LiSt -add", 5, "Usage:"),
        ("-list -thumbprint", 3, "-THUMBPRINT specified, but no thumbprint specified!"),
        ("-add missing", 6, "Cannot open missing"),
        ("-add -- -all", 6, "Cannot open -all"),
        ("-add .", 6, "Cannot add directory: ."),
        ("-add ca.cnf", 6, "Failed to read any certificates or CRLs from ca.cnf"),
        ("-add ca.crl", 6, "CRL: Issuing certificate CN=Issuer"),
        ("-add -store my bob.pem", 6, "Failed to add certificate to store: MY"),
        ("-add -passin wrong ann.p12", 6, "The passphrase for ann.p12 is wrong"),
        ("-view -passin wrong ann.p12", 6, "The passphrase for ann.p12 is wrong"),
        ("-add -passin wrong ann.pem sealed.key", 6, "The passphrase for sealed.key is wrong"),
        ("-add empty.pem", 6, "The file empty.pem is empty"),
        ("-add ann.pem empty.pem", 6, "The file empty.pem is empty"),
        # A key that is not the certificate's, or no key at all, is named as what is wrong.
        ("-add -passout at-rest ann.pem bob.key", 6,
         "The key file bob.key holds no private key of a certificate in ann.pem. Certificate was not added!"),
        ("-add ann.pem ca.cnf", 6, "The key file ca.cnf holds no private key of a certificate in ann.pem."),
        ("-add -", 6, "Standard input is empty"),
        ("-view empty.pem", 6, "The file empty.pem is empty"),
        ("-view ca.cnf", 6, "Failed to read any certificates or CRLs from ca.cnf"),
        ("-del Nobody", 6, "Failed to delete Nobody from store: MY"),
        ("-export -all -thumbprint 00 x", 6, "Cannot specify -THUMBPRINT and -ALL"),
        ("-export Ann", 3, "You must specify the name of the file"),
        ("-list -database .", 4, "Database . must not be a directory"),
        ("-list -database missing", 4, "Could not stat database: missing"),
        ("-list -store other", 6, "Version 1.70"),
        ("-keys", 6, "0 private keys"),
        ("-upgrade", 3, "Usage:"),
    ],
)
def test_mistakes_give_their_message_and_status(tool, arguments, status, message):
    assert message in tool(*arguments.split(), status=status)


def test_each_certificate_goes_to_its_store_and_can_be_deleted(filled):
    for store, name in (("my", "Work key"), ("addressbook", "Bob"), ("ca", "Issuer"), ("root", "Root")):
        assert names_in(filled("-list", "-store", store)) == [name]
    assert "1 private keys" in filled("-keys")
    assert "Revoked Serial Numbers (1): 0A0B 0C" in filled("-list", "-store", "ca", "-crl", "-v")

    assert "Set friendly name on existing certificate!" in filled("-add", "-f", "Robert", "bob.pem", status=FAILED)
    assert names_in(filled("-list", "-store", "addressbook", "Bob")) == ["Robert"]

    assert "Deleted CRL for Issuer" in filled("-del", "-store", "ca", "-crl", "ca.pem")
    assert "1 certificates 0 CRLs" in filled("-list", "-store", "ca", "-crl")
    assert "No CRL for Issuer is stored in store: CA" in filled("-del", "-store", "ca", "-crl", "ca.pem", status=FAILED)
    filled("-del", "-thumbprint", "no digits", "Ann", status=FAILED)
    assert "Deleted Work key from store: MY" in filled("-del", "Ann")
    filled("-keys", status=FAILED)


@pytest.fixture(scope="module")
def unfit(tmp_path_factory):
    """Authorities that vouch for nothing: one without the CA flag, one expired, one not yet valid, and a root whose
    signature is broken."""
    folder = tmp_path_factory.mktemp("unfit")
    script = r"""
        printf '[ca]\ndefault_ca=c\n[c]\ndatabase=index\nnew_certs_dir=.\nserial=serial\ndefault_md=sha256\n' >ca.cnf
        printf 'policy=any\n[any]\ncommonName=supplied\n[authority]\nbasicConstraints=critical,CA:true\n' >>ca.cnf
        touch index; echo 01 >serial
        dated() { name=$1; shift
                  openssl req -new -newkey rsa:2048 -nodes -keyout $name.key -subj /CN=$name -out $name.csr
                  openssl ca -batch -notext -config ca.cnf -selfsign -keyfile $name.key -extensions authority \
                      -in $name.csr -out $name.pem "$@"; }
        dated Old -startdate 20180101000000Z -enddate 20200101000000Z
        dated Late -startdate 20900101000000Z -enddate 20910101000000Z
        openssl req -x509 -newkey rsa:2048 -nodes -keyout plain.key -out Plain.pem -subj /CN=Plain \
            -addext basicConstraints=CA:false
        openssl req -x509 -newkey rsa:2048 -nodes -keyout broken.key -outform DER -out Broken.der -subj /CN=Broken
    """
    subprocess.run(["sh", "-ec", script], cwd=folder, check=True, capture_output=True)
    broken = bytearray((folder / "Broken.der").read_bytes())
    broken[-1] ^= 1  # in the signature
    (folder / "Broken.der").write_bytes(broken)
    return folder


@pytest.mark.parametrize(
    "file, store, warning",
    [
        ("Plain.pem", "root", "Plain is not a certificate authority!"),
        ("Plain.pem", "ca", "Plain is not a certificate authority!"),
        ("Old.pem", "root", "Old has expired!"),
        ("Late.pem", "root", "Late is not valid yet!"),
        ("Broken.der", "root", "the signature of Broken is broken!"),
        ("root.pem", "root", None),
        ("ca.pem", "ca", None),
    ],
)
def test_an_authority_that_vouches_for_nothing_is_stored_with_a_warning_that_names_it(tool, unfit, work, file, store,
                                                                                       warning):
    for source in unfit.glob("[A-Z]*.*"):
        (work / source.name).write_bytes(source.read_bytes())
    # Stored where it was asked for, or where it goes by itself.
    shown = tool("-add", *(["-store", store] if file == "Plain.pem" else []), file)
    assert (f"Warning: {warning}" in shown) if warning else ("Warning" not in shown), shown
    assert len(names_in(tool("-list", "-store", store))) == 1


FORGED = "The signature of the CRL from forged.crl does not verify with the key of Issuer in CA."


@pytest.mark.parametrize(
    "arguments, message",
    [("ca.crl", "CRL already exists in store: CA"), ("forged.crl", FORGED), ("-store ca forged.crl", FORGED)],
)
def test_a_crl_that_is_not_added_says_why(filled, arguments, message):
    shown = filled("-add", *arguments.split(), status=FAILED)
    assert message in shown
    assert "Failed to read any" not in shown and "not found" not in shown
    assert "1 certificates 1 CRLs" in filled("-list", "-store", "ca", "-crl")


def test_view_shows_what_openssl_shows(tool, vxcerttool, peer):
    facts = peer("openssl", "x509", "-in", "ann.pem", "-noout", "-fingerprint", "-sha1", "-enddate").out.splitlines()
    digits = facts[0].split("=")[1].replace(":", " ") + " "
    shown = vxcerttool("-view", "-v", "-endentity", "-passin", "transit", "ann.p12").out
    assert "\nAnn\nSubject:\n   CN=Ann\n   O=Example\nIssuer:\n   CN=Issuer\nSerialNumber:\n   0102 03 \n" in shown
    assert facts[1].removeprefix("notAfter=").removesuffix(" GMT") in shown
    assert "Key Usage:\n   00A0 - Digital Signature, Key Encipherment\n" in shown
    assert f"SHA-1 Hash of Certificate:\n   {digits[:48]}\n   {digits[48:]}\n" in shown
    assert shown.endswith("\n    1 certificates     0 CRLs\n")
    assert names_in(tool("-view", "-ca", "-passin", "transit", "ann.p12")) == ["Issuer", "Root"]


@pytest.mark.parametrize(
    "arguments, output, reader, original",
    [
        ("Ann out.cer", "out.cer", "x509 -inform der", "ann"),
        ("Ann out.PEM", "out.PEM", "x509", "ann"),
        ("-store addressbook Bob -", None, "x509", "bob"),
        ("-store root -all out.pem", "out.pem", "pkcs7 -inform der -print_certs", "root"),
        ("-store ca -crl -pemout Issuer out", "out", "pkcs7 -print_certs", "ca"),
        ("Ann out", "out.pfx", "pkcs12 -passin pass:again -nodes", "ann"),
        ("Ann -", None, "pkcs12 -passin pass:again -nodes", "ann"),
    ],
)
def test_openssl_reads_every_export(filled, vxcerttool, peer, work, arguments, output, reader, original):
    result = vxcerttool("-export", "-passin", "at-rest", "-passout", "again", *arguments.split())
    read_back = peer("openssl", *reader.split(), input=(work / output).read_bytes() if output else result.data).out
    assert (work / f"{original}.pem").read_text() in read_back
    assert ((work / "ca.crl").read_text() in read_back) == ("-crl" in arguments)
    assert ((work / "ann.key").read_text() in read_back) == reader.startswith("pkcs12")
    if output == "out.pfx":
        assert (work / output).stat().st_mode & 0o777 == 0o600


def test_failed_exports_leave_nothing(filled, work):
    assert "no private key" in filled("-export", "-store", "addressbook", "Bob", "bob.pfx", status=FAILED)
    assert "Couldn't get access" in filled("-export", "-passin", "x", "-passout", "y", "Ann", "a.pfx", status=FAILED)
    assert "Failed to save store!" in filled("-export", "-all", "/dev/full", status=FAILED)
    assert not list(work.glob("*.pfx"))


def test_a_key_is_written_only_under_a_passphrase_that_someone_chose(tool, filled, vxcerttool, peer, work, home):
    # Standard input at its end: nobody can choose one, so the key stays where it is.
    refused = filled("-export", "-passin", "at-rest", "Ann", "none.pfx", status=FAILED)
    assert "Failed to export certificate and private key!" in refused and not (work / "none.pfx").exists()
    printed = vxcerttool("-export", "-passin", "at-rest", "Ann", "-", status=FAILED)
    assert "Failed to export certificate and private key!" in printed.err and printed.data == b""
    # An empty one that was typed and confirmed, or given, is the user's own; Enter alone once chooses nothing.
    for typed, chosen in (("\n", False), ("\n\n", True)):
        said = filled("-export", "-passin", "at-rest", "Ann", "typed.pfx", input=typed, status=0 if chosen else FAILED)
        assert said.count("The passphrase is empty") == 1 and (work / "typed.pfx").exists() == chosen, said
    filled("-export", "-passin", "at-rest", "-passout", "", "Ann", "given.pfx")
    for name in ("typed.pfx", "given.pfx"):
        assert "PRIVATE KEY" in peer("openssl", "pkcs12", "-in", name, "-passin", "pass:", "-nodes").out

    # The same holds for the key of a certificate that is added to the database.
    (home / "certificates.db").unlink()
    assert "Failed to add certificate to store: MY" in tool("-add", "-passin", "transit", "ann.p12", status=FAILED)
    tool("-export", "-passin", "", "-passout", "again", "Ann", "empty.pfx", status=FAILED)
    for typed, chosen in (("\n", False), ("\n\n", True)):
        said = tool("-add", "-passin", "transit", "ann.p12", input=typed, status=0 if chosen else FAILED)
        assert "The passphrase is empty" in said and ("Failed to add certificate" in said) != chosen, said
    tool("-export", "-passin", "", "-passout", "again", "Ann", "empty.pfx")
    assert "PRIVATE KEY" in peer("openssl", "pkcs12", "-in", "empty.pfx", "-passin", "pass:again", "-nodes").out


@pytest.mark.parametrize("command", ["-add", "-add -all", "-list"])
@pytest.mark.parametrize("passphrase, said", [([], "No passphrase for ann.p12 was given"),
                                              (["-passin", "wrong"], "The passphrase for ann.p12 is wrong")],
                         ids=["missing", "wrong"])
def test_a_file_that_its_passphrase_keeps_shut_is_not_blamed(tool, command, passphrase, said):
    said_of_it = tool(*command.split(), *passphrase, "ann.p12", status=FAILED)
    assert said in said_of_it, said_of_it
    for blame in ("Failed to read any", "Couldn't find certificate", "Failed to read certificate"):
        assert blame not in said_of_it, said_of_it


@pytest.mark.parametrize("typed", ["word\n\n", "word\n"], ids=["empty", "input ended"])
def test_a_new_passphrase_stands_only_once_it_is_confirmed(filled, work, peer, typed):
    refused = filled("-export", "-passin", "at-rest", "Ann", "a.pfx", input=typed, status=FAILED)
    assert "Failed to export certificate and private key!" in refused and not (work / "a.pfx").exists()
    assert ("Passphrases don't match!" in refused) == typed.endswith("\n\n")
    filled("-export", "-passin", "at-rest", "Ann", "a.pfx", input=typed.rstrip("\n") + "\nword\nword\n")
    assert "PRIVATE KEY" in peer("openssl", "pkcs12", "-in", "a.pfx", "-passin", "pass:word", "-nodes").out


@pytest.mark.parametrize("arguments", ["-list", "-list -v -pemout", "-view ann.pem"])
def test_a_listing_that_cannot_be_written_fails(filled, vxcerttool, work, arguments):
    with open("/dev/full", "wb") as full:
        run = subprocess.run(vxcerttool.argv(*arguments.split()), cwd=work, env=vxcerttool.env, stdout=full,
                             stderr=subprocess.PIPE)  # fmt: skip
    assert run.returncode == FAILED
    assert run.stderr == b"Failed to write the output!\n"


def test_prompts_stay_out_of_an_export_to_standard_output(filled, vxcerttool, peer):
    result = vxcerttool("-export", "Ann", "-", input="one\ntwo\nnew word\x17\nnex\x08w\nat-rest\n")
    assert "Passphrases don't match!" in result.err and "at-rest" not in result.err
    peer("openssl", "pkcs12", "-passin", "pass:new", "-nodes", input=result.data)


def test_an_interrupted_prompt_restores_the_terminal(tool, vxcerttool, work):
    try:
        master, terminal = pty.openpty()
    except OSError as error:  # A bare container may have no pseudo-terminals.
        pytest.skip(f"no pseudo-terminal to be had: {error}")
    before = termios.tcgetattr(terminal)
    with subprocess.Popen(vxcerttool.argv("-view", "ann.p12"), cwd=work, env=vxcerttool.env, stdin=terminal,
                          stdout=subprocess.PIPE) as process:
        shown = b""
        while not shown.endswith(b"ann.p12: "):
            shown += os.read(process.stdout.fileno(), 999) or pytest.fail(shown.decode())
        assert not termios.tcgetattr(terminal)[3] & termios.ECHO
        process.send_signal(signal.SIGINT)
    assert termios.tcgetattr(terminal) == before
    os.close(master)


@pytest.mark.parametrize("junk, status", [(False, 0), (True, FAILED)])
def test_a_folder_succeeds_only_when_every_file_does(tool, work, junk, status):
    (work / "in/sub").mkdir(parents=True)
    for name in ["root.pem", "bob.pem"] + ["ca.cnf"] * junk:
        (work / name).rename(work / "in" / name)
    tool("-add", "-database", "my.db", "-", input=(work / "in/root.pem").read_bytes())
    tool("-add", "-database", "my.db", "-all", "in", status=status)
    assert names_in(tool("-list", "-database", "my.db", "-store", "addressbook")) == ["Bob"]


@pytest.mark.parametrize(
    "components, added, listed",
    [
        (1, "Adding Certificate: Root", "Root SerialNumber"),
        (15, "Failed to add certificate to store: ROOT", "Could not stat database"),
    ],
)
def test_a_long_database_path_is_used_whole(tool, work, home, components, added, listed):
    # SQLite opens no path of 512 bytes or more: such a database fails, leaves no empty file, and spares the default.
    folder = work.joinpath(*["long" * 50] * components)
    folder.mkdir(parents=True)
    database = str(folder / "certificates.db")
    fits = len(database) < 512
    assert added in tool("-add", "-database", database, "root.pem", status=0 if fits else FAILED)
    assert listed in tool("-list", "-database", database, "-store", "root", status=0 if fits else 4)
    assert not (home / "certificates.db").exists()


@pytest.mark.parametrize("sample", ["little-endian.db", "big-endian.db"])
def test_upgrade_keeps_everything_and_can_be_repeated(tool, peer, work, sample):
    old = (OLD_DATABASES / sample).read_bytes()
    (work / "db").write_bytes(old)
    (work / "db").chmod(0o640)
    assert "AddressBook store Copied 11 certificates" in tool("-upgrade", "-database", "db")
    assert "Failed to open old database, db" in tool("-upgrade", "-database", "db", status=FAILED)
    # The new file holds the private keys, so it is the owner's alone whatever the old one's mode was.
    assert (work / "db.old").read_bytes() == old and (work / "db").stat().st_mode & 0o777 == 0o600

    assert names_in(tool("-list", "-database", "db")) == ["Owner key"]
    peers = names_in(tool("-list", "-database", "db", "-store", "addressbook"))
    assert peers == [f"Example Peer {number}" for number in range(1, 13) if number != 5]
    assert "1 certificates 1 CRLs" in tool("-list", "-database", "db", "-store", "root", "-crl")
    tool("-export", "-database", "db", "-passin", "sample-key", "-passout", "new", "Owner key", "key.p12")
    assert "PRIVATE KEY" in peer("openssl", "pkcs12", "-in", "key.p12", "-passin", "pass:new", "-nodes").out


def test_upgrade_of_a_cut_database_copies_the_rest_and_fails(tool, work):
    (work / "db").write_bytes((OLD_DATABASES / "big-endian.db").read_bytes()[:-4096])
    assert "Failed to import" in tool("-upgrade", "-database", "db", status=FAILED)
    assert sqlite3.connect(work / "db").execute("SELECT count(*) FROM MYCertificates").fetchone() == (1,)


def damaged_at(content, text, change):
    """`content` with the bytes `change(found)` in place of the first `text`, which must be there."""
    place = content.index(text)
    return content[:place] + change(content[place:place + len(text)]) + content[place + len(text):]


def stored_base64(work, table, column, row=0, start=0):
    """16 characters of a column's old Base64 text, found from what a clean upgrade stored."""
    value = sqlite3.connect(work / "clean").execute(f"SELECT {column} FROM {table} ORDER BY ID").fetchall()[row][0]
    return base64.b64encode(value)[start:start + 16]


@pytest.mark.parametrize("sample", ["little-endian.db", "big-endian.db"])
def test_upgrade_of_a_damaged_database_fails_and_names_what_it_left(tool, work, sample):
    old = (OLD_DATABASES / sample).read_bytes()
    (work / "clean").write_bytes(old)
    tool("-upgrade", "-database", "clean")
    flip = lambda found: found[:-1] + (b"B" if found[-1:] != b"B" else b"C")
    cases = [
        # A character outside Base64 once cut the list short, and one byte of it was stored.
        (stored_base64(work, "RootCertificatesCRL", "CRL"), lambda found: found[:8] + b"!" + found[9:],
         "Failed to import CRL into the new store!", "RootCertificatesCRL"),
        # Another letter still decodes, but the certificate no longer matches its issuer's signature.
        (stored_base64(work, "OtherCertificates", "Certificate", 2, 400), flip,
         "Failed to import Example Peer 3 into the new store!", None),
        (stored_base64(work, "PrivateKeys", "EncryptedKey"), lambda found: found[:4] + b"A" + found[5:],
         "Failed to import private key into the new store!", "PrivateKeys"),
        # A certificate's key is found by the hash beside it.
        (stored_base64(work, "MYCertificates", "PubKeyHash"), flip, "Failed to import Owner key into the new store!",
         "MYCertificates"),
        # A damaged schema row once left its whole table out without a word.
        (b"PrivateKeys", lambda found: b"PrivateKeyz", "Failed to open old database, db", None),
    ]
    for text, change, message, table in cases:
        (work / "db").write_bytes(damaged_at(old, text, change))
        assert message in tool("-upgrade", "-database", "db", status=FAILED), message
        if table:
            assert sqlite3.connect(work / "db").execute(f"SELECT count(*) FROM {table}").fetchone() == (0,)
        (work / "db").unlink()

    # A lost pointer to the schema's right-hand page leaves tables out of every walk of the tree.
    schema = 1024
    (work / "db").write_bytes(old[:schema] + bytes(4) + old[schema + 4:])
    assert "Failed to read all of the old database, db.old" in tool("-upgrade", "-database", "db", status=FAILED)


def test_upgrade_through_a_link_replaces_the_file_it_names(tool, work):
    (work / "keep").mkdir()
    (work / "keep/real.db").write_bytes((OLD_DATABASES / "little-endian.db").read_bytes())
    (work / "link.db").symlink_to("keep/real.db")
    assert "Copied 11 certificates" in tool("-upgrade", "-database", "link.db")
    assert (work / "link.db").is_symlink() and (work / "keep/real.db.old").exists()
    assert sqlite3.connect(work / "link.db").execute("SELECT count(*) FROM OtherCertificates").fetchone() == (11,)


def test_the_archiver_encrypts_to_and_signs_with_what_was_stored(filled, brevikc, work):
    brevikc("-add", "-recipient=Ann", "-certificate=Ann", "-keypassphrase=at-rest", "a.zip", "ca.cnf")
    assert b"default_md" not in (work / "a.zip").read_bytes()
    brevikc("-extract", "-verifysigner=Ann", "-keypassphrase=at-rest", "a.zip", "out/")
    assert (work / "out/ca.cnf").read_text() == (work / "ca.cnf").read_text()


@pytest.mark.parametrize(
    "signer, stored, check, warning",
    [("Ann", [], [], "(W40) Warning! Certificate not trusted!"),
     ("Bob", ["root.pem", "ca.pem", "ca.crl"], ["-crl"], "(W42) Warning! Certificate was revoked!")],
    ids=["not trusted", "revoked"],
)
def test_a_signer_that_is_not_trusted_or_revoked_is_refused_only_under_error(tool, brevikc, work, signer, stored, check,
                                                                             warning):
    # Ann's authorities are not in the database.
    tool("-add", "-passin", "transit", "-passout", "at-rest", "ann.p12")
    tool("-add", "-passout", "at-rest", "bob.pem", "bob.key")
    for file in stored:
        tool("-add", file)
    (work / "one").write_text("1\n")
    (work / "two").write_text("2\n")
    brevikc("-add", "-sign", f"-certificate={signer}", "-keypassphrase=at-rest", "s.zip", "one", "two")

    result = brevikc("-extract", "-authenticate", *check, "s.zip", "all/", status=1)
    assert warning in result.err and (work / "all/two").read_text() == "2\n"
    result = brevikc("-extract", "-authenticate", "-error=40,42", *check, "s.zip", "refused/", status=73)
    assert warning in result.err and not (work / "refused/two").exists()
    assert not (work / "refused/one").exists()


def test_listings_escape_control_characters_of_a_subject(vxcerttool, peer, work):
    # A subject is whatever its maker wrote: escape and carriage return reach the listing as text, not as commands.
    subject = "/O=Org\rFake/CN=evil\x1b[2Jname"
    peer("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "evil.key", "-out", "evil.pem",
         "-utf8", "-subj", subject)
    for arguments in (("-add", "evil.pem"), ("-list", "-store", "root", "-v"), ("-view", "-v", "evil.pem")):
        shown = vxcerttool(*arguments).data
        assert not re.search(rb"[\x00-\x09\x0b-\x1f\x7f]|\xc2[\x80-\x9f]", shown), shown
        assert b"evil\\x1b[2Jname" in shown
    for line in (b"\nevil\\x1b[2Jname\nSubject:\n", b"\n   CN=evil\\x1b[2Jname\n", b"\n   O=Org\\x0dFake\n"):
        assert line in shown


def test_a_database_that_cannot_be_written_is_named_by_the_failed_deletion(filled, home):
    (home / "certificates.db").chmod(0o444)
    for arguments, line in ((("-del", "-store", "addressbook", "Bob"), "Failed to delete Bob from store: AddressBook"),
                            (("-del", "-store", "ca", "-crl", "ca.pem"), "Failed to delete CRL for Issuer from store: CA")):
        assert f"{line} in the database:" in filled(*arguments, status=FAILED)
    (home / "certificates.db").chmod(0o600)
    assert "Deleted Bob from store: AddressBook" in filled("-del", "-store", "addressbook", "Bob")
