"""An administrator's policy, made and installed as docs/policy.md says, in a private installation folder."""

import os
import re
import shutil
import subprocess

import pytest
from conftest import AS_UNKNOWN_USER, BIN, ROOT, Program, says

KEY_PASSPHRASE = "admin-at-rest"


def run(script, cwd, env):
    subprocess.run([*AS_UNKNOWN_USER, "sh", "-ec", script], cwd=cwd, env=env, check=True, capture_output=True)


@pytest.fixture
def admin(tmp_path, environment):
    """The administrator's folder and environment, after following the documented steps."""
    folder = tmp_path / "admin"
    (folder / "home").mkdir(parents=True)
    env = {
        **environment,
        "HOME": str(folder / "home"),
        "PATH": f"{BIN}:{environment['PATH']}",
        "PREFIX": str(tmp_path / "opt"),
        "KEY_PASSPHRASE": KEY_PASSPHRASE,
    }
    (tmp_path / "opt/bin").mkdir(parents=True)
    shutil.copy(BIN / "brevikc", tmp_path / "opt/bin")
    (steps,) = re.findall(r"```sh\n(.*?)```", (ROOT / "docs/policy.md").read_text(), re.S)
    run(steps, folder, env)
    return folder, env


def test_the_documented_steps_work_again_under_the_policy_that_they_installed(tmp_path, work, environment, peer):
    folder = tmp_path / "admin"
    (folder / "home").mkdir(parents=True)
    (tmp_path / "opt/bin").mkdir(parents=True)
    shutil.copy(BIN / "brevikc", tmp_path / "opt/bin")
    # The administrator's own commands are those of the installation.
    env = {**environment, "HOME": str(folder / "home"), "PATH": f"{tmp_path / 'opt/bin'}:{BIN}:{environment['PATH']}",
           "PREFIX": str(tmp_path / "opt"), "KEY_PASSPHRASE": KEY_PASSPHRASE}
    installed = Program([*AS_UNKNOWN_USER, tmp_path / "opt/bin/brevikc"], work, environment)
    (steps,) = re.findall(r"```sh\n(.*?)```", (ROOT / "docs/policy.md").read_text(), re.S)

    run(steps, folder, env)
    installed("-add", "-pass=long enough", "a.zip", "f")
    assert methods(peer, work / "a.zip") == ["pkAES-256-Cert Deflate"]

    # "To change the policy, edit policy.xml and repeat steps 4 and 6."
    (folder / "policy.xml").write_text((folder / "policy.xml").read_text().replace('length="256"', 'length="128"'))
    numbered = {step[2]: step for step in re.split(r"^(?=# \d\. )", steps, flags=re.M) if step}
    run(numbered["4"] + numbered["6"], folder, env)
    installed("-add", "-pass=long enough", "b.zip", "f")
    assert methods(peer, work / "b.zip") == ["pkAES-128-Cert Deflate"]
    assert "(E89)" in installed("-add", "c.zip", "f", status=89).err


@pytest.fixture
def installed(tmp_path, work, environment, admin):
    """Runs the installed program as a user of the installation."""
    return Program([*AS_UNKNOWN_USER, tmp_path / "opt/bin/brevikc"], work, environment)


@pytest.fixture(autouse=True)
def source(work):
    (work / "f").write_text("some text\n" * 100)


def methods(peer, archive):
    return re.findall(r"^Method = (.*)$", peer("7z", "l", "-slt", "-pwrong", archive).out, re.M)


def test_encryption_is_required_however_the_program_is_started(installed, tmp_path, work, environment):
    result = installed("-add", "a.zip", "f", status=89)
    assert "(E89) Policy requires the archive to be encrypted" in result.err
    (work / "linked").symlink_to(tmp_path / "opt/bin/brevikc")
    by_path = {**environment, "PATH": f"{tmp_path}/opt/bin:{environment['PATH']}"}
    by_name = Program([*AS_UNKNOWN_USER, "brevikc"], work, by_path)
    by_link = Program([*AS_UNKNOWN_USER, "./linked"], work, environment)
    for program in (by_name, by_link):
        program("-add", "a.zip", "f", status=89)
    assert not (work / "a.zip").exists()


@pytest.mark.parametrize(
    "options, option",
    [
        (["-pass=long enough", "-cryptalg=3des"], "CryptAlgorithm"),
        (["-pass=long enough", "-cryptalg=aes,128"], "CryptAlgorithm"),
        (["-pass=long enough", "--passphrase"], None),
    ],
)
def test_a_lock_holds_against_the_option_that_would_undo_it(installed, peer, work, options, option):
    result = installed("-add", *options, "a.zip", "f", status=None)
    if option:
        assert f"(W81) Warning! Option '{option}' conflicts with current policy." in result.err
        assert methods(peer, "a.zip") == ["pkAES-256-Cert Deflate"]
    else:
        assert result.status == 89 and not (work / "a.zip").exists()


def test_the_contingency_key_opens_what_a_passphrase_alone_protected(installed, admin, work, tmp_path, environment):
    installed("-add", "-pass=long enough", "a.zip", "f")
    stranger = {**environment, "HOME": str(tmp_path / "home")}
    stranger = Program([*AS_UNKNOWN_USER, BIN / "brevikc"], work, stranger)
    stranger("-extract", "-silent=input", "-console", "a.zip", status=72)

    folder, env = admin
    run(f"vxcerttool -add -all -passin transit -passout keep {folder}/recovery.p12", folder, env)
    holder = Program([*AS_UNKNOWN_USER, BIN / "brevikc"], work, env)
    assert holder("-extract", "-keypassphrase=keep", "-console", "a.zip").out.count("some text") == 100


def forge(folder, env):
    """Signs the policy with another key under the administrator's name and serial number."""
    query = ["openssl", "x509", "-in", folder / "admin.pem", "-noout", "-serial"]
    serial = subprocess.run(query, capture_output=True, text=True, check=True).stdout.split("=")[1].strip()
    run(
        f"""
        openssl req -x509 -newkey rsa:3072 -nodes -days 730 -subj "/CN=Policy Admin" -set_serial 0x{serial} \
            -keyout forger.key -out forger.pem -addext keyUsage=digitalSignature -addext basicConstraints=CA:false
        openssl pkcs12 -export -in forger.pem -inkey forger.key -passout pass:t -out forger.p12
        rm -f home/certificates.db && vxcerttool -add -all -passin t -passout forged forger.p12
        rm policy.vlp && brevikc -add -sign -certificate="Policy Admin" -keypassphrase=forged -noarchiveextension \
            policy.vlp policy.xml contingency_keys.p7b
        """,
        folder,
        env,
    )


def alter(folder, env):
    archive = (folder / "policy.vlp").read_bytes()
    at = archive.index(b"policy.xml") + 40
    (folder / "policy.vlp").write_bytes(archive[:at] + bytes([archive[at] ^ 1]) + archive[at + 1 :])


def unsign(folder, env):
    run("rm policy.vlp && brevikc -add -noarchiveextension policy.vlp policy.xml", folder, env)


def update_unsigned(folder, env):
    (folder / "policy.xml").write_text('<policy lock_flags="0x0"/>')
    run("brevikc -add -noarchiveextension policy.vlp policy.xml", folder, env)


def sign_other_text(folder, env):
    (folder / "policy.xml").write_text("<brevik/>")
    run(
        'rm policy.vlp && brevikc -add -sign -certificate="Policy Admin" -keypassphrase="$KEY_PASSPHRASE" '
        "-noarchiveextension policy.vlp policy.xml",
        folder,
        env,
    )


def remove(folder, env):
    (folder / "policy.vlp").unlink()


def replace_by_text(folder, env):
    (folder / "policy.vlp").write_text((folder / "policy.xml").read_text())


@pytest.mark.parametrize(
    "damage, code",
    [
        (alter, "10,002"),
        (unsign, "10,002"),
        (update_unsigned, "10,002"),
        (replace_by_text, "10,001"),
        (remove, "10,000"),
        (sign_other_text, "10,003"),
        (forge, "10,010"),
    ],
    ids=lambda value: getattr(value, "__name__", value),
)
def test_a_policy_that_cannot_be_verified_stops_an_add(installed, admin, tmp_path, work, damage, code):
    folder, env = admin
    damage(folder, env)
    installed_policy = tmp_path / "opt/Policy/policy.vlp"
    installed_policy.unlink()
    if (folder / "policy.vlp").exists():
        shutil.copy(folder / "policy.vlp", installed_policy)
    result = installed("-add", "-pass=long enough", "a.zip", "f", status=84)
    assert f"(E84) Fatal policy error - {code}, contact your system administrator" in result.err
    assert not (work / "a.zip").exists()
    assert "(W78)" in installed("-view", "missing.zip", status=None).err


@pytest.mark.parametrize("name, code", [("policy.vlp", "10,001"), ("policy_cert.dat", "10,005")])
def test_a_fifo_in_place_of_a_policy_file_is_refused_at_once(installed, tmp_path, work, name, code):
    fifo = tmp_path / "opt/Policy" / name
    fifo.unlink()
    os.mkfifo(fifo)
    result = installed("-add", "-pass=long enough", "a.zip", "f", status=84, timeout=60)
    assert f"(E84) Fatal policy error - {code}, contact your system administrator" in result.err
    assert not (work / "a.zip").exists()
    assert f"(W78) Warning! Policy error - {code}" in installed("-view", "missing.zip", status=None, timeout=60).err


def test_a_huge_list_of_signers_is_refused_before_it_is_read(installed, tmp_path, work):
    # The bytes added are zeros, at which the list ends: read whole, it would pass.
    signers = tmp_path / "opt/Policy/policy_cert.dat"
    with signers.open("r+b") as file:
        file.truncate(signers.stat().st_size + (64 << 20))
    result = installed("-add", "-pass=long enough", "a.zip", "f", status=84)
    assert "(E84) Fatal policy error - 10,005, contact your system administrator" in result.err
    assert not (work / "a.zip").exists()


def pgp_cipher(peer, archive):
    (peer.cwd / "gnupg").mkdir(mode=0o700)
    reading = ("--list-packets", "--batch", "--pinentry-mode", "loopback", "--passphrase", "long enough")
    listing = peer("gpg", "--homedir", "gnupg", *reading, archive, status=None).out
    return re.search(r"symkey enc packet: version \d+, cipher (\d+)", listing).group(1)


LOCKED_AES = (
    '<encrypt_profile_list default="{1540-default}"><encrypt_profile name="{1540-default}" alg="AES" length="256"/>'
    "</encrypt_profile_list>"
)


@pytest.mark.parametrize(
    "locks, sections, options, check",
    [
        ((0x4000000, 0), LOCKED_AES, ["-move"], lambda work, peer: (work / "f").exists()),
        (
            (0x1, 0),
            LOCKED_AES + '<compress_profile_list default="{1520-normal}"><compress_profile name="{1520-normal}" '
            'alg="deflate" level="9"/></compress_profile_list>',
            ["-store"],
            lambda work, peer: methods(peer, "a.zip") == ["pkAES-256-Cert Deflate:Maximum"],
        ),
        # The OpenPGP cipher has a lock of its own, in the second word.
        (
            (0, 0x80),
            LOCKED_AES.replace("encrypt_profile_list", "encrypt_pgp_profile_list"),
            ["-archivetype=pgp", "-cryptalgorithm=cast"],
            lambda work, peer: pgp_cipher(peer, "a.zip.pgp") == "9",
        ),
    ],
    ids=["move", "compression", "openpgp-cipher"],
)
def test_a_changed_policy_holds_its_new_locks(installed, admin, peer, work, locks, sections, options, check):
    folder, env = admin
    (folder / "policy.xml").write_text(
        f'<policy lock_flags="{locks[0]:#x}" lock_flags1="{locks[1]:#x}" contingency_flags="0x0">'
        f"<common>{sections}</common></policy>"
    )
    run(
        'rm policy.vlp && brevikc -add -sign -certificate="Policy Admin" -keypassphrase="$KEY_PASSPHRASE" '
        '-noarchiveextension policy.vlp policy.xml contingency_keys.p7b && install -m 644 policy.vlp "$PREFIX/Policy/"',
        folder,
        env,
    )
    result = installed("-add", "-pass=long enough", *options, "a.zip", "f", status=1)
    name = {"-move": "Move", "-store": "Store"}.get(options[-1], "CryptAlgorithm")
    assert f"(W81) Warning! Option '{name}' conflicts with current policy." in result.err
    assert check(work, peer)


def install_text(admin, text):
    """Signs and installs a policy of this text in place of the one of the documented steps."""
    folder, env = admin
    (folder / "policy.xml").write_text(text)
    run(
        'rm policy.vlp && brevikc -add -sign -certificate="Policy Admin" -keypassphrase="$KEY_PASSPHRASE" '
        '-noarchiveextension policy.vlp policy.xml && install -m 644 policy.vlp "$PREFIX/Policy/"',
        folder,
        env,
    )


def install_policy(admin, locks, common="", outside=""):
    install_text(
        admin,
        f'<policy lock_flags="{locks[0]:#x}" lock_flags1="{locks[1]:#x}" contingency_flags="0x0">'
        f"<common>{common}</common>{outside}</policy>",
    )


# Each lock of the command line, the value that the policy holds for it and the option by which a user would undo it.
LOCKED_SETTINGS = [
    (0x8, 0, "", "-hash=sha1", "Hash", "Hash = SHA-256 *"),
    (0x10, 0, "", "-sign=all", "Sign", "Sign = Disabled, Central directory *"),
    (0x80, 0, "", "-cd=normal", "CD", "CD = Encrypt *"),
    (0x100 | 0x200, 0, "", "-strict=none", "Strict", "Strict = Enabled : KeyUsage, TimeValid, TimeNesting"),
    (0x400, 0, '<brevikc file_wipe="dod5220"/>', "-shred=none", "Shred", "Shred = DOD 5220.22-M *"),
    (0, 0x200, "", None, None, "Hash (OpenPGP) = SHA-512 *"),
    # Encryption for recipients has no cipher that cannot carry their keys; the option is taken and then replaced.
    (0, 0x4000, "", "-cryptalgorithm=traditional", None, "CryptAlgorithm = AES (256-bit)"),
]
LOCKED_VALUES = (
    '<sign_profile_list default="{1542-default}"><sign_profile methods="0x4" hash="sha256" flags="0x1"/>'
    "</sign_profile_list>"
    '<sign_pgp_profile_list default="{1542-default}"><sign_profile hash="sha512"/></sign_pgp_profile_list>'
    '<encrypt_profile_list default="{1540-default}"><encrypt_profile name="{1540-default}" flags="0x1"/>'
    "</encrypt_profile_list>"
    '<create_profile_list default="{1544-default}"><create_profile name="{1544-default}" flags="0x105c"/>'
    "</create_profile_list>"
)


def test_every_lock_holds_its_setting_against_the_user(installed, admin):
    locks = [0, 0]
    for main, extra, _, _, _, _ in LOCKED_SETTINGS:
        locks[0] |= main
        locks[1] |= extra
    outside = "".join(row[2] for row in LOCKED_SETTINGS)
    install_policy(admin, locks, LOCKED_VALUES, outside)
    options = [row[3] for row in LOCKED_SETTINGS if row[3]]
    report = installed("-configuration", *options, status=1)
    for _, _, _, option, name, line in LOCKED_SETTINGS:
        assert line in report.out
        if name:
            assert f"(W81) Warning! Option '{name}' conflicts with current policy." in report.err


def test_locked_passphrase_rules_hold_for_a_passphrase_on_the_command_line(installed, admin, peer, work):
    rules = '<encrypt_profile_list default="{1540-default}"><encrypt_profile name="{1540-default}" min_pwd_len="30"/>'
    install_policy(admin, (0x200000, 0), rules + "</encrypt_profile_list>")
    # Asked for a longer one, a run whose input ends there writes nothing; an empty answer chooses no passphrase.
    result = installed("-add", "-pass=long enough", "a.zip", "f", status=255)
    assert "Current security policy requires a minimum 30-character passphrase." in result.err
    assert not (work / "a.zip").exists()
    result = installed("-add", "-pass=long enough", "a.zip", "f", input="\n", status=1)
    assert "Current security policy requires a minimum 30-character passphrase." in result.err
    assert "(W36) Warning! Empty passphrase" in result.err
    assert methods(peer, "a.zip") == ["Deflate"]


def test_a_locked_scanner_scans_whatever_the_user_asks(installed, admin, tmp_path, work):
    scanner = tmp_path / "opt/bin/scan"
    scanner.write_text('#!/bin/sh\necho "$@" >>scanned\n')
    scanner.chmod(0o755)
    program = f"<program>{scanner}</program><program_args>%e</program_args>"
    install_policy(admin, (0x20, 0), outside=f'<virus_scan flags="0x1">{program}</virus_scan>')
    # A long value goes on over the next line.
    assert says(installed("-configuration").out, f"AVScan = Enabled, {scanner} *")
    installed("-add", "a.zip", "f")
    installed("-extract", "a.zip", "out/")
    result = installed("-extract", "-overwrite=all", "-avscan=/bin/true", "a.zip", "out/", status=1)
    assert "(W81) Warning! Option 'AVScan' conflicts with current policy." in result.err
    assert "Anti-Virus Error Code 0" in result.out
    assert (work / "scanned").read_text() == f"{work}/out\n" * 2


def documented_policies():
    """The policy texts that the page gives as examples, after the one of the documented steps."""
    return re.findall(r"```xml\n(.*?)```", (ROOT / "docs/policy.md").read_text(), re.S)


@pytest.mark.parametrize(
    "example, options, status, message",
    [
        # Signing required: an unsigned add fails, and -sign is in force.
        (0, [], 90, "(E90) Policy requires the archive and/or files to be signed"),
        (0, ["-sign", "-certificate=nobody"], 90, "(W43) Warning! Certificate not found: nobody"),
        # Encryption and signing required.
        (1, ["-sign"], 89, "(E89) Policy requires the archive to be encrypted"),
        (1, ["-pass=long enough"], 90, "(E90) Policy requires the archive and/or files to be signed"),
        # Encryption forbidden: a passphrase is refused, and the archive is written in the clear.
        (2, ["-pass=long enough"], 1, "(W81) Warning! Option 'Passphrase' conflicts with current policy."),
    ],
)
def test_the_documented_policies_do_what_the_page_says(installed, admin, peer, work, example, options, status, message):
    install_text(admin, documented_policies()[example])
    result = installed("-add", *options, "a.zip", "f", status=status)
    assert message in result.err
    if status == 1:
        assert methods(peer, "a.zip") == ["Deflate"]
    else:
        assert "(W81)" not in result.err and not (work / "a.zip").exists()


def test_a_required_signature_is_made_without_asking(admin, tmp_path, work):
    install_text(admin, documented_policies()[0])
    signer = Program([*AS_UNKNOWN_USER, tmp_path / "opt/bin/brevikc"], work, admin[1])
    signer("-add", '-certificate=Policy Admin', f"-keypassphrase={KEY_PASSPHRASE}", "a.zip", "f")
    assert "Central Directory is signed by: Policy Admin" in signer("-test", "a.zip", status=1).out

