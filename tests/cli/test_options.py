"""The command line and the stored settings, as a user meets them."""

import errno
import os
import re
import shutil
import signal
import subprocess
import zipfile

import pytest
from conftest import AS_UNKNOWN_USER, BIN, ROOT, Program, says

FOR_OTHER_PLATFORMS = {
    *("-ATTRIBUTES", "-OPENFILE", "-RUNCONTEXT", "-ZONEIDENTIFIER"),
    *("--ARCHIVETYPE", "--ATTRIBUTES", "--MAXIMUM", "--OPENFILE", "--ZONEIDENTIFIER"),
}


STRONG_ENCRYPTION = 0x40


@pytest.fixture(autouse=True)
def source(work):
    (work / "f").write_text("some text\n" * 100)


def settings(result):
    """The report's lines, with the two columns taken apart."""
    return {item.strip() for line in result.out.splitlines() for item in (line, line[:40], line[40:])}


def method_of(path):
    with zipfile.ZipFile(path) as archive:
        return archive.getinfo("f").compress_type


def test_a_plain_add_asks_nothing_and_encrypts_nothing(brevikc, work):
    result = brevikc("-add", "a.zip", "f")
    assert result.err == "" and "assphrase" not in result.out
    with zipfile.ZipFile(work / "a.zip") as archive:
        assert archive.read("f") == (work / "f").read_bytes()


def test_every_option_reaches_a_handler(brevikc):
    table = (ROOT / "CLI/BREVIKC/options/OptionTable.cpp").read_text()
    rows = re.findall(r'\{"(\w+)", \w+, L"\w+"([^}]*)\}', table)
    assert len(rows) == 164
    forms = [f"-{name}" for name, _ in rows] + [f"--{name}" for name, kinds in rows if "NEGATABLE" in kinds]
    results = {form: brevikc(form, "-listhashalgorithms", status=None) for form in forms}
    assert {form for form, result in results.items() if "Invalid option for this" in result.out} == FOR_OTHER_PLATFORMS
    assert not [form for form, result in results.items() if result.status in (2, 4) or "xception" in result.err]


UNKNOWN = "Unknown or illegal sub-option - "


@pytest.mark.parametrize(
    "line, status, message",
    [
        ("-bogus", 4, "Unknown or illegal option - bogus"),
        ("--help", 4, "Unknown or illegal option - -help"),
        ("-def", 2, "Ambiguous option or command specified - def (Default, Deflate64)"),
        ("-archivetype=t", 3, "Ambiguous sub-option specified - archivetype=t"),
        ("-span=4g", 5, UNKNOWN + "span=4g"),
        ("-span=65536,force", 5, UNKNOWN + "span=65536,force"),
        ("-sort=date,size", 5, UNKNOWN + "sort=date,size"),
        ("-ppmd=65542", 5, UNKNOWN + "ppmd=65542"),
        ("-mask=40000000022", 5, UNKNOWN + "mask=40000000022"),
        ("-priority=4294967297", 5, UNKNOWN + "priority=4294967297"),
        ("-warning=101", 5, UNKNOWN + "warning=101"),
        ("-cryptalg=3des,256", 5, UNKNOWN + "cryptalg=3des,256"),
        ("-cryptalg=idea", 5, UNKNOWN + "cryptalg=idea"),
        ("-rename=/a/b", 5, UNKNOWN + "rename=/a/b"),
        ("-verifyrecipient=0102", 5, UNKNOWN + "verifyrecipient=0102"),
        ("-sfx=nothing", 5, UNKNOWN + "sfx=nothing"),
        ("-ftp=user:secret@", 5, UNKNOWN + "ftp=user:***@"),
        ("-passphrase=" + "s" * 260, 23, "Suboption is too long: passphrase=***"),
        ("-pass=" + "s" * 261, 23, "Suboption is too long: pass=***"),
        ("-mask=", 29, "Missing sub-option - mask="),
        ("@missing", 18, "Could not load list file: missing"),
        ("-exclude=@.", 18, "Could not load list file: ."),
        ("-listfile", 18, "Could not load list file: <no file specified>"),
        ("-altconfig=missing", 76, "Cannot open AltConfig file: missing"),
        ("-log=/dev/null/brevik.log", 7, "Can't create: /dev/null/brevik.log"),
        ("-verifysigner=#missing", 71, "Cannot open certificate file: missing"),
        ("-verifyrecipient=#missing", 71, "Cannot open certificate file: missing"),
        ("-verifysigner=Nobody", 87, "Certificate not found: Nobody"),
        ("-204 -deflate64", 27, "Legacy compatibility cannot be used with the option - Deflate64"),
        ("-pass=12345678 -cryptalg=ae2 -cd", 99, "AE-x encryption cannot be used with the option - CD"),
        ("-fipsmode", 203, "Failed to initialize FIPS 140 mode"),
    ],
    ids=lambda value: str(value)[:30],
)
def test_a_bad_command_line_is_named_and_writes_nothing(brevikc, work, line, status, message):
    result = brevikc("-add", "a.zip", "f", *line.split(), status=status)
    assert result.err.strip() == f"BREVIK: (E{status}) {message}"
    assert not (work / "a.zip").exists()


def test_a_list_file_may_be_standard_input_with_lines_of_1023_bytes(brevikc, work):
    brevikc("-add", "a.zip", "@-", input="Exclude=" + "x" * 1015 + "\r\nf")
    assert method_of(work / "a.zip") == zipfile.ZIP_DEFLATED
    assert "too long: Include" in brevikc("-add", "b.zip", "@-", input="x" * 1024 + "\n", status=23).err


def test_stored_settings_apply_until_overridden_or_restored(brevikc, work):
    defaults = brevikc("-config").out
    assert {"Comp Method = BZIP2", "Level = 7"} <= settings(brevikc("-config", "-level=7", "-bzip2"))
    brevikc("-add", "stored.zip", "f")
    brevikc("-add", "-store", "given.zip", "f")
    assert brevikc("-default").out == defaults
    brevikc("-add", "restored.zip", "f")
    methods = [method_of(work / f"{name}.zip") for name in ("stored", "given", "restored")]
    assert methods == [zipfile.ZIP_BZIP2, zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]


def test_configuration_files_are_tried_in_order(brevikc, work, home, tmp_path, environment):
    (tmp_path / "bin").mkdir()
    program = Program([*AS_UNKNOWN_USER, shutil.copy(BIN / "brevikc", tmp_path / "bin")], work, environment)
    program("-config=silent", f"-altconfig={tmp_path}/bin/brevikc.xml", "-timeout=11")
    program("-config=silent", "-altconfig=other.xml", "-timeout=33")
    assert not (home / "brevikc.xml").exists()

    assert "Timeout = 11" in settings(program("-config"))
    program("-config", "-timeout=22", "-pass=secret", "-optionchar=+")
    assert {"Timeout = 22", "Passphrase = Enabled,****"} <= settings(program("+config"))
    assert {"Timeout = 33", "Passphrase = Disabled"} <= settings(program("-config", "-altconfig=other.xml"))
    assert {"Timeout = 11", "OptionChar = -"} <= settings(program("+default"))


def test_settings_files_that_are_pipes_are_not_waited_for(brevikc, home):
    for name in ("brevikc.xml", "group.xml"):
        os.mkfifo(home / name)
    result = brevikc("-add", "a.zip", "f", status=1, timeout=60)
    assert says(result.err, f"Cannot read settings file: {home}/brevikc.xml")
    assert "No recipient groups found" in brevikc("-grouplist", status=1, timeout=60).out


def damage(path, how):
    whole = path.read_bytes()
    path.unlink()
    if how == "device":
        path.symlink_to("/dev/zero")
    elif how == "huge":
        # Zeros, at which the text ends: read whole, it would pass.
        path.write_bytes(whole)
        os.truncate(path, len(whole) + (64 << 20))
    else:
        damaged = {"cut": whole[: len(whole) // 2], "random": os.urandom(3000), "empty": b"", "deep": b"<a>" * 100_000}
        path.write_bytes(damaged[how])


def strongly_encrypted(path):
    """Whether the entries of the archive carry the flag of strong encryption."""
    with zipfile.ZipFile(path) as archive:
        return {bool(info.flag_bits & STRONG_ENCRYPTION) for info in archive.infolist()} == {True}


@pytest.mark.parametrize("how", ["cut", "random", "empty", "deep", "device", "huge"])
def test_a_damaged_settings_file_is_named_and_its_settings_are_not_taken_for_given(brevikc, work, home, how):
    brevikc("-config=silent", "-cryptalgorithm=aes,256")
    brevikc("-add", "-passphrase=long enough secret", "whole.zip", "f")
    assert strongly_encrypted(work / "whole.zip")
    damage(home / "brevikc.xml", how)
    result = brevikc("-add", "-passphrase=long enough secret", "damaged.zip", "f", status=1, timeout=60)
    assert says(result.err, f"(W104) Warning! Cannot read settings file: {home}/brevikc.xml")
    assert not strongly_encrypted(work / "damaged.zip")


@pytest.mark.parametrize("how", ["cut", "random", "empty", "deep", "device", "huge"])
def test_a_damaged_group_file_is_named(brevikc, home, how):
    (home / "group.xml").write_text('<brevik><groups version="1"></groups></brevik>\n')
    assert "(W" not in brevikc("-grouplist").err
    damage(home / "group.xml", how)
    assert says(brevikc("-grouplist", status=1).err, f"(W104) Warning! Cannot read settings file: {home}/group.xml")


def test_an_interrupted_configuration_stores_nothing(brevikc, work, home, environment):
    os.mkfifo(work / "header")
    argv = brevikc.argv("-config=silent", "-timeout=3", "-header=@header")
    process = subprocess.Popen(argv, cwd=work, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    try:
        # The pipe opens for writing once the program has opened it for reading, that is, while it reads options.
        writer = None
        while writer is None and process.poll() is None:
            try:
                writer = os.open(work / "header", os.O_WRONLY | os.O_NONBLOCK)
            except OSError as error:
                assert error.errno == errno.ENXIO
        assert writer is not None, "the program ended before it read its options"
        process.send_signal(signal.SIGINT)
        os.close(writer)
        assert process.wait(60) == 255
        assert not (home / "brevikc.xml").exists()
    finally:
        process.kill()


def test_configuration_asks_which_side_a_value_is_for(brevikc):
    result = brevikc("-config", "-silent", "-exclude=*.o", "-translate=dos", input="ynny")
    assert result.out.count("Apply specified") == 4
    adding, extracting = result.out.split("Compression Options")[1].split("Extraction Options")
    assert "Exclude = *.o" in adding and "Translate = None" in adding
    assert "Exclude = Disabled" in extracting and "Translate = DOS/Windows - CR/LF" in extracting


def test_the_report_shows_what_was_stored_but_no_secret(brevikc):
    report = brevikc(
        *"-config -add -pass=SECRET1 -keypass=SECRET2 -ftp=u:SECRET3:SECRET4@host:2121/in -ts=http://u:SE@CRET5@tsa/".split(),
        *"-snmptraphost=SECRET6@127.0.0.1:1162 -keyserver=https://u:SECRET7@127.0.0.1 -sort=-name -span=force,1.44".split(),
        *"-times=-create -embedded=zip,-tar -warning=12,7,-7 -newer=26h -mask=22 -sfxoverwrite=never -sfxtitle=Hi".split(),
    )
    assert "CRET" not in report.text
    assert not {
        "KeyPassphrase = Enabled,****",
        "FTP = Disabled, u:***:***@host:2121/in",
        "TS = http://u:****@tsa/",
        "SnmpTrapHost = ***@127.0.0.1:1162",
        "KeyServer = Enabled, https://u:***@127.0.0.1:11371",
        "Sort = Name, Reverse",
        'Span = None, Force, 1423 (3.5" 1.44 MB)',
        "Times = Accessed, Modified",
        "Embedded = Enabled,ZIP,-TAR",
        "Warning = 12",
        "Silent = Copying",
        "Newer = Enabled, 1 days, 2 hours, 0 minutes, 0 seconds",
        "Mask = 0022",
        "Overwrite = Never (skip)",
        "Title Bar = Hi",
    } - settings(report)


def test_a_group_stands_for_its_members(brevikc, vxcerttool, peer, work):
    for name in ("Ann", "Bob"):
        request = f"openssl req -x509 -newkey rsa:1024 -nodes -subj /CN={name} -keyout {name}.key -out {name}.pem"
        peer(*request.split(), "-addext", "basicConstraints=CA:FALSE")
        vxcerttool("-add", "-store", "AddressBook", f"{name}.pem")
    (work / "more").write_text("Bob\n")

    lines = brevikc("-groupadd=team,Ann,,@more,", "-groupdesc=The team").out.splitlines()
    assert {"New recipient group 'team' created.", "Added item to recipient group: Bob"} <= set(lines)
    brevikc("-groupadd=all,group=team")
    brevikc("-groupremove=team,Ann")
    assert re.search(r"^team\s+The team\n.*Bob.*\n\n", brevikc("-groupdetail=team").out, re.M)

    brevikc("-add", "-recipient=group=all", "a.zip", "f")
    details = brevikc("-view=details", "a.zip").out
    assert "Ann" in details and "Bob" in details
    assert "Recipient group 'team' removed." in brevikc("-groupremove=team").out


def test_group_errors_are_reported_and_an_unreadable_file_is_left_alone(brevikc, home):
    result = brevikc("-groupadd=team,Nobody", status=1)
    assert "(W43) Warning! Certificate not found: Nobody" in result.err
    assert "No recipient groups found" in brevikc("-grouplist").out
    assert "(W98)" in brevikc("-groupdetail=team", status=1).err
    assert "(E5)" in brevikc("-groupadd=t,Bob", status=5).err
    assert "(E16)" in brevikc("-groupremove=team", "-groupfile=missing/group.xml", status=16).err

    (home / "group.xml").write_text("<groups")
    brevikc("-groupadd=team,Bob", status=13)
    assert (home / "group.xml").read_text() == "<groups"


@pytest.mark.parametrize(
    "line, status, text, typed",
    [
        ("ebs --help --encrypt", 0, "Usage: ebs --encrypt --conventional", ""),
        ("EBS -h -s -e", 0, "Usage: ebs --sign", ""),
        ("ebs --arm f", 4, "illegal option - --arm", ""),
        ("ebs --cipher-algo blowfish", 5, "illegal sub-option - --cipher-algo", ""),
        ("ebs f --output", 29, "Missing sub-option - --output", ""),
        ("ebs -e f", 29, "Missing sub-option - recipient", ""),
        ("ebs -d *.none", 12, "Cannot find file: *.none", ""),
        ("ebs -e -u Nobody f", 73, "Certificate not found: Nobody", ""),
        ("pgp -o out f", 4, "illegal option - o", ""),
        ("pgp -c f", 73, "Empty passphrase", "\n"),
        ("pgp -c f", 255, "(E255)", ""),
    ],
)
def test_the_programs_name_chooses_the_syntax(work, environment, line, status, text, typed):
    name, *arguments = line.split()
    (work / name).symlink_to(BIN / "brevikc")
    program = Program([*AS_UNKNOWN_USER, work / name], work, environment)
    assert text in program(*arguments, status=status, input=typed).text


def test_self_extractor_options_need_the_library_and_reach_the_archive(brevikc, peer, work, tmp_path, environment):
    assert re.search(r"Sfx = LNX2X", brevikc("-config").out)
    brevikc("-add", "-sfx=lnx", "-sfxdestination=out", "-sfxoverwrite=always", "a", "f")
    (work / "out").mkdir()
    (work / "out/f").write_text("old")
    peer("./a.exe")
    assert (work / "out/f").read_text() == (work / "f").read_text()
    # The stub writes no volumes, and says so.
    assert "(W106) Warning! Self-extractor" in brevikc("-add", "-sfx", "-span=64k", "b", "f", status=1).err
    assert [path.name for path in work.glob("b*")] == ["b.exe"]

    alone = Program([*AS_UNKNOWN_USER, shutil.copy(BIN / "brevikc", tmp_path)], work, environment)
    alone("-add", "-sfx=native", "c", "f", status=5)
    assert alone("-listsfxtypes", env={"VXSFXSDATA": "absent"}).out.split("choices are:\n")[1].isspace()
    alone("-add", "-sfx=native", "c", "f", env={"VXSFXSDATA": str(BIN / "vxsfxs.dat")})
