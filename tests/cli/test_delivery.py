"""Delivery by mail, FTP and SFTP, against real servers."""

import base64
import contextlib
import email
import io
import json
import os
import pty
import re
import select
import signal
import subprocess
import sys
import threading
import time
import zipfile
from pathlib import Path

import pytest
from conftest import SANITIZER_OPTIONS, Program, kill_once_it_holds, says

SERVERS = Path(__file__).parent / "servers"
PASSWORD = "s3cret-word"
AS_ROOT_OF = ["unshare", "--user", "--map-root-user"]
MAIL = ["-mailserver=127.0.0.1", "-mailfrom=me@example.org"]
CANNOT_OPEN, CANNOT_UPLOAD, CANNOT_MAIL, ABORTED = 13, 78, 79, 255


@pytest.fixture
def start_server():
    """Starts a server, and returns it with the first line that it prints."""
    servers = []

    def start(*command, stderr=subprocess.DEVNULL):
        servers.append(subprocess.Popen([str(word) for word in command], stdout=subprocess.PIPE, stderr=stderr))
        first_line = servers[-1].stdout.readline().decode().strip()
        assert first_line, "the server did not start"
        return servers[-1], first_line

    yield start
    # Those started later may depend on those before them.
    for server in reversed(servers):
        server.kill()
        server.communicate()


@pytest.fixture(autouse=True)
def source(work):
    (work / "data").write_bytes(os.urandom(150_000))


class MailRoom:
    """A mail server, and the archiver in the same private network."""

    def __init__(self, start_server, brevikc, log, modes):
        server, _ = start_server(*AS_ROOT_OF, "--net", sys.executable, SERVERS / "smtp_server.py", log, *modes)
        self.server = server
        enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--preserve-credentials"]
        self.brevikc = Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env)
        self.log = log

    def received(self):
        return mails_in(self.log)


def mails_in(log):
    """The recipients and the message of each mail that the server of that log took."""
    records = map(json.loads, log.read_text().splitlines()) if log.exists() else []
    return [(record["to"], email.message_from_string(record["data"])) for record in records]


@pytest.fixture
def mail_room(start_server, brevikc, tmp_path):
    return lambda *modes: MailRoom(start_server, brevikc, tmp_path / "mail.log", modes)


def parts_of(message):
    return {part.get_filename(): part.get_payload(decode=True) for part in message.get_payload()}


def make_server_certificate(peer, folder, names="IP:127.0.0.1"):
    """A certificate of the mail server's for the names, which is its own issuer; returns the file."""
    folder.mkdir(exist_ok=True)
    peer("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=mail.example.org",
         "-addext", f"subjectAltName={names}", "-keyout", folder / "key.pem", "-out", folder / "cert.pem")
    return folder / "cert.pem"


def trusting(program, certificate):
    """The program as it runs where the system trusts the certificate, and no other."""
    return Program(program.command, program.cwd, {**program.env, "SSL_CERT_FILE": str(certificate)})


@pytest.mark.parametrize("mechanism", ["login", "plain"])
def test_mail_arrives_whole_after_a_login(mail_room, peer, work, tmp_path, mechanism):
    certificate = make_server_certificate(peer, tmp_path / "tls")
    room = mail_room(mechanism, f"tls={certificate.parent}")
    subject = "Nightly backup of " + "the accounts " * 8 + "done"
    result = trusting(room.brevikc, certificate)(
        "-add", f"-mailserver=ann:{PASSWORD}@127.0.0.1", "-mailfrom=me@example.org", "-mailto=to@example.org",
        "-mailcc=cc@example.org", "-mailbcc=hidden@example.org", f"-mailsubject={subject}", "-mailbody=.dot first",
        "-mailoptions=instructions", "my #1.zip", "data",
    )

    [(recipients, message)] = room.received()
    assert recipients == ["to@example.org", "cc@example.org", "hidden@example.org"]
    assert message["Subject"].split() == subject.split()
    assert "hidden" not in message.as_string()
    parts = parts_of(message)
    assert parts["my #1.zip"] == (work / "my #1.zip").read_bytes()
    assert parts[None].startswith(b".dot first") and b"Pellary" in parts["How to UNZIP.txt"]
    for secret in (PASSWORD.encode(), b"\0ann\0" + PASSWORD.encode()):
        assert PASSWORD not in result.text and base64.b64encode(secret).decode() not in result.text
    assert not list((tmp_path / "tmp").iterdir())
    # The conversation, the login above all, went over TLS.
    assert "STARTTLS" in result.out and result.out.count("EHLO") == 2

    result = trusting(room.brevikc, certificate)("-add", "-mailserver=ann:wrong@127.0.0.1", *MAIL[1:],
                                                 "-mailto=to@example.org", "b.zip", "data", status=CANNOT_MAIL)
    assert says(result.err, 'Mail Error: the server replied "535') and len(room.received()) == 1


@pytest.mark.parametrize(
    "names, trusted, reason",
    [
        ("IP:127.0.0.1", False, "its certificate is refused: self-signed certificate"),
        ("DNS:127.0.0.1,IP:127.0.0.2", True, "its certificate is refused: IP address mismatch"),
    ],
)
def test_a_server_whose_certificate_fails_gets_neither_the_password_nor_the_mail(mail_room, peer, work, tmp_path,
                                                                                 names, trusted, reason):
    certificate = make_server_certificate(peer, tmp_path / "tls", names)
    room = mail_room("login", f"tls={certificate.parent}")
    client = trusting(room.brevikc, certificate) if trusted else room.brevikc
    result = client("-add", *AS_ANN, *MAIL[1:], "-mailto=to@example.org", "-move", "-movearchive", "a.zip", "data",
                    status=CANNOT_MAIL)
    assert says(result.err, f"Mail Error: no secure connection to 127.0.0.1: {reason}"), result.err
    assert (work / "a.zip").exists() and (work / "data").exists() and not room.received()


@pytest.mark.parametrize("options", [[], ["-span=65536"]])
def test_an_archive_that_is_there_is_mailed_and_then_moved(mail_room, work, options):
    room = mail_room()
    room.brevikc("-add", *options, "earlier.zip", "data")
    earlier = {path.name: path.read_bytes() for path in work.glob("earlier.*")}
    room.brevikc(*MAIL, "-mailto=to@example.org", "-movearchive", "earlier.zip")
    sent = {name: data for _, message in room.received() for name, data in parts_of(message).items() if name}
    assert sent == earlier and len(earlier) == (3 if options else 1) and not list(work.glob("earlier.*"))


def test_each_address_gets_each_segment_and_the_files_are_then_moved(mail_room, work):
    room = mail_room()
    room.brevikc("-add", "-span=65536", *MAIL, "-mailto=a@example.org", "-mailto=b@example.org", "-mailoptions=each",
                 "-movearchive", "set.zip", "data")

    sent = [(to, message["To"], *(name for name in parts_of(message) if name)) for to, message in room.received()]
    names = ["set.z01", "set.z02", "set.zip"]
    assert sent == [([to], to, name) for to in ("a@example.org", "b@example.org") for name in names]
    assert not list(work.glob("set.*"))


def test_each_address_is_tried_and_each_that_is_refused_is_named(mail_room, work):
    room = mail_room()
    addresses = ["refused@example.org", "a@example.org", "refused.too@example.org", "b@example.org"]
    result = room.brevikc("-add", "-span=65536", *MAIL, *(f"-mailto={to}" for to in addresses), "-mailoptions=each",
                          "-movearchive", "set.zip", "data", status=CANNOT_MAIL)
    sent = [(to, name) for to, message in room.received() for name in parts_of(message) if name]
    assert sent == [([to], name) for to in ("a@example.org", "b@example.org") for name in ("set.z01", "set.z02", "set.zip")]
    # Each in its turn, on lines of their own.
    lines = [line for refused in ("refused@example.org", "refused.too@example.org")
             for line in (f'Mail Error: the server replied "550 No such user" to the recipient {refused}',
                          f"BREVIK: (E79) Unable to E-mail archive file: {work / 'set.z01'} (to {refused})")]
    said = result.err.splitlines()
    assert all(line in said for line in lines) and [said.index(line) for line in lines] == sorted(
        said.index(line) for line in lines), result.err
    assert sorted(path.name for path in work.glob("set.*")) == ["set.z01", "set.z02", "set.zip"]


def test_a_body_line_like_the_boundary_leaves_the_message_whole(mail_room, work):
    body = "Figures attached.\n--1234567890\n--1234567890--\n" + "x" * 75 + "--1234567890--\nend\n"
    (work / "body.txt").write_text(body)
    room = mail_room()
    room.brevikc("-add", "a.zip", "data")
    archive = (work / "a.zip").read_bytes()
    room.brevikc(*MAIL, "-mailto=to@example.org", "-mailbody=@body.txt", "-movearchive", "a.zip")
    [(_, message)] = room.received()
    assert message.defects == [] and parts_of(message) == {None: body.replace("\n", "\r\n").encode(), "a.zip": archive}
    assert not (work / "a.zip").exists()


@pytest.mark.parametrize("stored", [False, True])
def test_mail_goes_to_the_port_given_with_the_server(mail_room, work, stored):
    room = mail_room("2525")
    server = ["-mailserver=127.0.0.1:2525", "-mailfrom=me@example.org"]
    if stored:
        # Stored without an address to mail to, which it warns of.
        room.brevikc("-config=silent", *server, status=1)
        server = []
    room.brevikc("-add", *server, "-mailto=to@example.org", "-movearchive", "a.zip", "data")
    assert [to for to, _ in room.received()] == [["to@example.org"]] and not (work / "a.zip").exists()
    result = room.brevikc("-add", "-mailserver=127.0.0.1:smtp", *MAIL[1:], "-mailto=to@example.org", "b.zip", "data",
                          status=5)
    assert "(E5) Unknown or illegal sub-option - mailserver=127.0.0.1:smtp" in result.err and len(room.received()) == 1


@pytest.mark.parametrize(
    "modes, options, reason",
    [
        ([], ["-mailto=refused@example.org"], 'replied "550 No such user" to the recipient refused@example.org'),
        ([], ["-mailto=full@example.org"], 'replied "552 Mailbox full"'),
        ([], ["-mailto=hangup@example.org"], "closed the connection"),
        (["small"], ["-mailto=to@example.org"], "larger than the server takes (2000 bytes)"),
        (["login"], ["-mailto=to@example.org", "-mailserver=ann:wrong@127.0.0.1"],
         "the server offers no secure connection (STARTTLS), and the password is never sent in clear"),
        ([], ["-mailto=to@example.org", "-mailserver=127.0.0.2"], "cannot connect to 127.0.0.2: Connection refused"),
        ([], ["-mailto=to@example.org", "-mailserver=no.such.host.invalid"], "cannot connect to no.such.host.invalid"),
    ],
)
def test_undelivered_mail_is_an_error_that_says_why_and_keeps_the_archive(mail_room, work, modes, options, reason):
    room = mail_room(*modes)
    defaults = [option for option in MAIL if not any(given[:9] == option[:9] for given in options)]
    result = room.brevikc("-add", *defaults, *options, "-movearchive", "a.zip", "data", status=CANNOT_MAIL)
    said = result.err
    assert said.index("Mail Error: ") < said.index("(E79)") == said.rindex("(E79)")
    assert reason in said[said.index("Mail Error: "):said.index("(E79)")]
    assert (work / "a.zip").exists() and not room.received()


def test_a_long_name_is_wrapped_at_a_terminal_and_nowhere_else(mail_room, work):
    room = mail_room()
    name = "a-name-longer-than-a-line-" * 4 + ".zip"
    error = f"BREVIK: (E79) Unable to E-mail archive file: {name}"
    undelivered = ["-add", *MAIL, "-mailto=full@example.org", name, "data"]
    result = room.brevikc(*undelivered, status=CANNOT_MAIL)
    assert error in result.err.splitlines(), result.err
    room.brevikc(*undelivered, "-logerror=errors.log", status=CANNOT_MAIL)
    assert error in (work / "errors.log").read_text().splitlines()

    # A terminal of no known width is taken for one of 80 columns, whose last stays free.
    controller, terminal = pty.openpty()
    with os.fdopen(controller, "rb", buffering=0) as screen:
        with subprocess.Popen(room.brevikc.argv(*undelivered), cwd=work, env=room.brevikc.env, stdin=terminal,
                              stdout=terminal, stderr=terminal) as run:
            os.close(terminal)
            shown = b""
            with contextlib.suppress(OSError):  # the terminal is gone once the run ends
                while chunk := screen.read(4096):
                    shown += chunk
            assert run.wait(timeout=60) == CANNOT_MAIL
    # Lines that the progress writes over are not counted.
    lines = [line for line in shown.decode().splitlines() if "\b" not in line]
    assert max(map(len, lines)) == 79 and error not in lines and says("\n".join(lines), error)


@pytest.mark.parametrize(
    "options",
    [
        ["-mailto=to@example.org\r\nRCPT TO: spy@example.org"],
        ["-mailto=to@example.org", "-mailfrom=me@example.org\r\nRCPT TO: spy@example.org"],
        ["-mailto=@long"],
    ],
)
def test_an_address_that_could_name_another_is_refused_before_connecting(mail_room, work, options):
    # Too long for a line of the protocol; cut, it would name somebody else.
    (work / "long").write_text("x" * 980 + "@example.org\n")
    room = mail_room()
    defaults = [option for option in MAIL if not any(given[:9] == option[:9] for given in options)]
    result = room.brevikc("-add", *defaults, *options, "-movearchive", "a.zip", "data", status=CANNOT_MAIL)
    assert (work / "a.zip").exists() and "mail.example.org" not in result.out and not room.received()


@pytest.mark.parametrize("signal_number, status", [(signal.SIGWINCH, 0), (signal.SIGINT, ABORTED)])
def test_only_an_interrupt_breaks_off_the_wait_for_the_server(mail_room, work, signal_number, status):
    room = mail_room("pause")
    # A time-out of 0 waits for ever.
    command = room.brevikc.argv("-add", *MAIL, "-mailto=to@example.org", "-timeout=0", "-movearchive", "a.zip", "data")
    with subprocess.Popen(command, cwd=work, env=room.brevikc.env, stdin=subprocess.DEVNULL) as archiver:
        assert room.server.stdout.readline() == b"paused\n"
        archiver.send_signal(signal_number)
        room.log.with_name(room.log.name + ".go").touch()
        assert archiver.wait(timeout=60) == status
    assert (work / "a.zip").exists() == (status != 0)


def test_an_archive_that_is_mailed_as_it_is_waits_for_an_update_and_keeps_it(mail_room, work):
    room = mail_room("pause")
    room.brevikc("-add", "a.zip", "data")
    (work / "later").write_bytes(b"added while the archive was being mailed")
    mailing = room.brevikc.argv(*MAIL, "-mailto=to@example.org", "-timeout=0", "-movearchive", "a.zip")
    adding = room.brevikc.argv("-add", "a.zip", "later")
    with subprocess.Popen(mailing, cwd=work, env=room.brevikc.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL) as mailer:
        try:
            assert room.server.stdout.readline() == b"paused\n"
            with subprocess.Popen(adding, cwd=work, env=room.brevikc.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.PIPE) as adder:
                time.sleep(2)
                assert adder.poll() is None
                room.log.with_name(room.log.name + ".go").touch()
                assert mailer.wait(timeout=60) == 0 and adder.wait(timeout=60) == 0
                assert b"Waiting for another run that is changing archive: a.zip" in adder.stdout.read()
        finally:
            room.log.with_name(room.log.name + ".go").touch()
    [(_, message)] = room.received()
    assert zipfile.ZipFile(io.BytesIO(parts_of(message)["a.zip"])).namelist() == ["data"]
    # The update came after the move, and made the archive anew.
    assert zipfile.ZipFile(work / "a.zip").namelist() == ["later"]


@pytest.mark.parametrize(
    "what, reason, left",
    [
        ("replaced", "another file took its name after it was sent", {"a.zip": b"another archive"}),
        ("changed", "it changed after it was sent", {"a.zip": None}),
        ("renamed", "it was renamed after it was sent", {"b.zip": None}),
        ("removed", "it was removed after it was sent", {}),
    ],
)
def test_an_archive_that_another_program_changed_while_it_was_mailed_stays_and_the_warning_says_how(mail_room, work,
                                                                                                   what, reason, left):
    room = mail_room("pause")
    room.brevikc("-add", "a.zip", "data")
    mailing = room.brevikc.argv(*MAIL, "-mailto=to@example.org", "-timeout=0", "-movearchive", "a.zip")
    with subprocess.Popen(mailing, cwd=work, env=room.brevikc.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE) as mailer:
        try:
            assert room.server.stdout.readline() == b"paused\n"
            if what == "replaced":
                (work / "new.zip").write_bytes(b"another archive")
                os.replace(work / "new.zip", work / "a.zip")
            elif what == "changed":
                change_in_place(work / "a.zip", "grown")
            elif what == "renamed":
                os.rename(work / "a.zip", work / "b.zip")
            else:
                (work / "a.zip").unlink()
        finally:
            room.log.with_name(room.log.name + ".go").touch()
        assert mailer.wait(timeout=60) == 1
        assert f"(W9) Warning! Could not delete file: a.zip ({reason})" in " ".join(mailer.stderr.read().decode().split())
    assert [name for name in parts_of(room.received()[0][1]) if name] == ["a.zip"]
    assert {path.name: path.read_bytes() for path in work.glob("*.zip")}.keys() == left.keys()
    assert all(data is None or (work / name).read_bytes() == data for name, data in left.items())


def test_a_moved_archive_that_has_another_name_keeps_its_data_for_that_name(mail_room, work):
    room = mail_room()
    room.brevikc("-add", "a.zip", "data")
    archive = (work / "a.zip").read_bytes()
    os.link(work / "a.zip", work / "kept.zip")
    result = room.brevikc(*MAIL, "-mailto=to@example.org", "-movearchive", "-shred", "a.zip", status=1)
    assert says(result.err, f"(W85) Warning! Error shredding file: {work / 'a.zip'} (it has other names, which keep "
                            "its data; only this name was removed)"), result.err  # fmt: skip
    assert not (work / "a.zip").exists() and (work / "kept.zip").read_bytes() == archive


AS_ANN = ["-mailserver=ann:" + PASSWORD + "@127.0.0.1"]
# The addresses between brackets, which a strict server demands.
MESSAGE = ["MAIL FROM:<me@example.org>", "RCPT TO:<to@example.org>", "DATA", "<message>"]
SENT = ["250 OK", "250 OK", "354 go", "250 OK"]


@pytest.mark.parametrize(
    "replies, options, status, transcript",
    [
        (["554 go away"], [], CANNOT_MAIL, []),
        (["220 hi", "250-hi\n250-SIZE 1000\n250 OK"], [], CANNOT_MAIL, ["EHLO"]),
        (["220 hi", "250-hi\n250-SIZE\n250 OK", *SENT], [], 0,
         ["EHLO", "MAIL FROM:<me@example.org> SIZE=*", *MESSAGE[1:], "QUIT"]),
        (["220 hi", "250 OK", *SENT], ["-mailfrom=Me <me@example.org>"], 0, ["EHLO", *MESSAGE, "QUIT"]),
        # Without TLS no password is sent: the mail is not either, where it would be.
        (["220 hi", "250-hi\n250 AUTH PLAIN LOGIN", "334 ?", "334 ?", "235 in", *SENT], AS_ANN, CANNOT_MAIL,
         ["EHLO", "QUIT"]),
        (["220 hi", "250-hi\n250 AUTH PLAIN", "334 ?", "235 in", *SENT], AS_ANN, CANNOT_MAIL, ["EHLO", "QUIT"]),
        (["220 hi", "250-hi\n250-STARTTLS\n250 AUTH LOGIN", "454 TLS not available", *SENT], AS_ANN, CANNOT_MAIL,
         ["EHLO", "STARTTLS", "QUIT"]),
        # Without a login there is no secret to keep: the mail goes in clear, as it always did.
        (["220 hi", "250-hi\n250 STARTTLS", *SENT], [], 0, ["EHLO", *MESSAGE, "QUIT"]),
        (["220 hi", "250 AUTH CRAM-MD5", *SENT], AS_ANN, 0, ["EHLO", *MESSAGE, "QUIT"]),
        (["220 hi", "500 what", "250 OK", *SENT], AS_ANN, 0, ["EHLO", "HELO", *MESSAGE, "QUIT"]),
        (["220 hi", "250 OK", "250 OK", "250 OK", "550 no"], ["-mailto=b@example.org"], CANNOT_MAIL,
         ["EHLO", *MESSAGE[:2], "RCPT TO:<b@example.org>", "QUIT"]),
        (["220 hi", "250 OK", "452 no room"], [], CANNOT_MAIL, ["EHLO", MESSAGE[0], "QUIT"]),
    ],
)
def test_the_conversation_follows_the_server(start_server, brevikc, tmp_path, replies, options, status, transcript):
    log = tmp_path / "transcript"
    server, _ = start_server(*AS_ROOT_OF, "--net", sys.executable, SERVERS / "scripted_smtp.py", log, *replies)
    enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--preserve-credentials"]
    client = Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env)
    client("-add", *MAIL, "-mailto=to@example.org", *options, "a.zip", "data", status=status)
    server.wait(timeout=60)  # until it has written down the last line
    sent = [line.split()[0] if line.startswith(("EHLO ", "HELO ")) else line for line in log.read_text().splitlines()]
    assert [re.sub(r"SIZE=\d+$", "SIZE=*", line) for line in sent] == transcript


def test_what_the_server_says_reaches_the_terminal_with_its_control_characters_escaped(start_server, brevikc, tmp_path):
    server, _ = start_server(*AS_ROOT_OF, "--net", sys.executable, SERVERS / "scripted_smtp.py", tmp_path / "log",
                             "220 hi\x1b]0;a title\x07", "250 OK", "550 \x1b[2Jgone")
    enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--preserve-credentials"]
    client = Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env)
    result = client("-add", *MAIL, "-mailto=to@example.org", "a.zip", "data", status=CANNOT_MAIL)
    assert "\x1b" not in result.text and "\x07" not in result.text
    assert "220 hi\\x1b]0;a title\\x07" in result.out
    assert says(result.err, 'Mail Error: the server replied "550 \\x1b[2Jgone"'), result.err


@pytest.mark.parametrize(
    "replies",
    [
        ["slow:" + "220-still here\n" * 40 + "220 hi"],
        ["220 hi", "slow:250-hi\n250-SIZE\n250-8BITMIME\n250 OK", *SENT],
        ["220 hi", "250 OK", *SENT[:3], "<read slowly>", "250 OK"],
        ["220 hi", "250 OK", *SENT[:3], "slow:250 OK, and thank you for the message"],
    ],
    ids=["greeting", "extensions", "message", "last reply"],
)
def test_the_timeout_bounds_the_whole_conversation(start_server, brevikc, work, tmp_path, replies):
    # Each wait is short, but all of them together are not.
    (work / "big").write_bytes(os.urandom(4_000_000))
    server, _ = start_server(*AS_ROOT_OF, "--net", sys.executable, SERVERS / "scripted_smtp.py", tmp_path / "log",
                             *replies)
    enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--preserve-credentials"]
    client = Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env)
    client("-add", "-store", "big.zip", "big")
    started = time.monotonic()
    result = client(*MAIL, "-mailto=to@example.org", "-timeout=3", "-movearchive", "big.zip", status=CANNOT_MAIL,
                    timeout=120)
    # A byte every half second keeps each wait short, and the slowest reply alone takes 19 s: a bound below that
    # is all the check needs, and load on the machine cannot reach it.
    assert time.monotonic() - started < 15
    assert "Mail Error: timed out" in result.err and (work / "big.zip").exists()


def test_a_run_killed_while_it_mails_leaves_no_copy_of_the_message(start_server, brevikc, work, tmp_path):
    # The message is composed in full before the server is asked to take it, and waits while the server is slow.
    server, _ = start_server(*AS_ROOT_OF, "--net", sys.executable, SERVERS / "scripted_smtp.py", tmp_path / "log",
                             "slow:" + "220-still here\n" * 40 + "220 hi")
    enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--preserve-credentials"]
    client = Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env)
    client("-add", "a.zip", "data")
    temporary = tmp_path / "tmp"
    process = subprocess.Popen(client.argv(*MAIL, "-mailto=to@example.org", "a.zip"), cwd=work, env=client.env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)  # fmt: skip
    kill_once_it_holds(process, temporary, "composed the message")
    assert os.listdir(temporary) == []


def test_a_message_that_does_not_fit_in_the_temporary_folder_is_refused_with_the_reason(mail_room, brevikc, work,
                                                                                       tmp_path):
    room = mail_room()
    small = tmp_path / "small"
    small.mkdir()
    # The message is composed in a folder of 64 KiB, mounted for the run alone, which the archive outgrows.
    entered = room.brevikc.command[: -len(brevikc.command)]
    in_small = ["unshare", "--mount", "sh", "-ec", 'mount -t tmpfs -o size=64k tmpfs "$0"; exec "$@"', small]
    client = Program([*entered, *in_small, *brevikc.command], work, {**brevikc.env, "TMPDIR": str(small)})
    result = client("-add", *MAIL, "-mailto=to@example.org", "-movearchive", "a.zip", "data", status=CANNOT_MAIL)
    assert says(result.err, f"(E79) Unable to E-mail archive file: a.zip (No space left on device: {small})"), result.err
    assert (work / "a.zip").exists() and not room.received()


@pytest.mark.parametrize("way", ["mail", "ftp", "sftp"])
def test_a_silent_name_server_is_given_up_at_the_timeout(start_server, brevikc, work, tmp_path, way):
    resolver = tmp_path / "resolv.conf"
    resolver.write_text("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n")
    server, _ = start_server(*AS_ROOT_OF, "--net", "--mount", "sh", "-c",
                             'mount --bind "$0" /etc/resolv.conf && exec "$@"', resolver,
                             sys.executable, SERVERS / "silent_name_server.py")
    # Entering the namespace of the other files starts in its root.
    enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--mount", f"--wd={work}",
             "--preserve-credentials"]
    client = Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env)
    delivery = {"mail": ["-mailserver=mail.example.org", *MAIL[1:], "-mailto=to@example.org"],
                "ftp": [f"-ftp=ann:{PASSWORD}@ftp.example.org"], "sftp": [f"-sftp=ann:{PASSWORD}@sftp.example.org"]}
    started = time.monotonic()
    result = client("-add", *delivery[way], "-timeout=3", "-movearchive", "a.zip", "data",
                    status=CANNOT_MAIL if way == "mail" else CANNOT_UPLOAD)
    # The resolver alone would wait 30 s.
    assert time.monotonic() - started < 20
    said = "Mail Error: timed out" if way == "mail" else f"{way.upper()} Error: Resolving timed out after 3000 milliseconds"
    assert said in result.err and (work / "a.zip").exists()


def test_no_name_or_subject_adds_a_header(mail_room):
    room = mail_room()
    room.brevikc("-add", *MAIL, "-mailto=to@example.org", "-mailsubject=hi\r\nX-Spy: 1", "-mailoptions=undisclosed",
                 'a"\nX-Spy: 1.zip', "data")

    [(_, message)] = room.received()
    assert message["To"] == "Undisclosed recipients:;" and message.defects == []
    assert not any("X-Spy" in part for part in message.walk())
    assert 'a"_X-Spy: 1.zip' in parts_of(message)


def test_mail_goes_to_the_addresses_of_the_recipients_certificates(mail_room, peer):
    for name, subject in (("ann", "/CN=Ann/emailAddress=ann@example.org"), ("eve", "/CN=Eve/title=E=spy@example.org")):
        peer("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key", "-subj", subject,
             "-addext", "basicConstraints=CA:false", "-out", f"{name}.pem")
    room = mail_room()
    result = room.brevikc("-add", "-recipient=#ann.pem", "-recipient=#eve.pem", *MAIL, "-mailto=recipients", "a.zip",
                          "data", status=1)
    assert "(W73)" in result.err
    assert [to for to, _ in room.received()] == [["ann@example.org"]]


@pytest.fixture
def remote(tmp_path):
    (tmp_path / "remote").mkdir()
    return tmp_path / "remote"


class Network:
    """A private network, with its own loopback device, that the servers and the archiver enter."""

    def __init__(self, start_server, brevikc):
        script = 'ip link set lo up && echo ready && exec sleep infinity'
        holder, _ = start_server(*AS_ROOT_OF, "--net", "sh", "-c", script)
        self.enter = ["nsenter", f"--target={holder.pid}", "--user", "--net", "--preserve-credentials"]
        self.brevikc = Program([*self.enter, *brevikc.command], brevikc.cwd, brevikc.env)


@pytest.fixture
def network(start_server, brevikc):
    return Network(start_server, brevikc)


@pytest.fixture
def ftp(start_server, network, remote):
    server, port = start_server(*network.enter, sys.executable, SERVERS / "ftp_server.py", remote)
    server.address = f"127.0.0.1:{port}"
    return server


def drain(stream):
    """Reads and drops whatever a server prints, so that it never waits on a full pipe."""
    while stream.read1(65536):
        pass


def make_host_key(peer, path):
    # ssh-keygen refuses a user who has no entry in the password database; in a namespace of its own, it runs as root.
    peer(*AS_ROOT_OF, "ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", path)


@pytest.fixture
def sftp(start_server, network, peer, remote, home, tmp_path):
    """sshd as the user "ann" of a private password file, on a fixed port of the network. Its key is in known_hosts."""
    port = 2222
    key, passwd = tmp_path / "host_key", tmp_path / "passwd"
    make_host_key(peer, key)
    passwd.write_text(f"ann:{peer('openssl', 'passwd', '-6', PASSWORD).out.strip()}:1234:1234::{remote}:/bin/sh\n")
    settings = [f"ListenAddress=127.0.0.1:{port}", "PidFile=none", "Subsystem=sftp internal-sftp"]
    server, _ = start_server(
        *network.enter, "unshare", "--mount", "sh", "-c", 'mount --bind "$0" /etc/passwd && exec "$@"', passwd,
        "unshare", "--user", "--map-user=1234", "--map-group=1234",
        "/usr/sbin/sshd", "-D", "-e", "-f", "/dev/null", "-h", key, *(f"-o{setting}" for setting in settings),
        stderr=subprocess.STDOUT,
    )
    # sshd logs every connection; a pipe that nobody reads would stop it after a few hundred.
    threading.Thread(target=drain, args=(server.stdout,), daemon=True).start()
    (home / ".ssh").mkdir()
    (home / ".ssh/known_hosts").write_text(f"[127.0.0.1]:{port} {key.with_suffix('.pub').read_text()}")
    server.address = f"127.0.0.1:{port}"
    return server


@pytest.mark.parametrize("protocol", ["ftp", "sftp"])
def test_upload_arrives_whole_under_its_own_name(request, network, work, remote, protocol):
    brevikc = network.brevikc
    login = f"ann:{PASSWORD}:{PASSWORD}@{request.getfixturevalue(protocol).address}"
    name = "my #1?..%2F;type=A.zip"
    result = brevikc("-add", f"-{protocol}={login}/new dir/sub", "-silent=none", name, "data")
    assert (remote / "new dir/sub" / name).read_bytes() == (work / name).read_bytes()
    assert f"Transfering {name} to {name}" in result.out and PASSWORD not in result.text
    # What the server says is shown, but cannot clear the screen.
    assert protocol == "sftp" or (">PASS ***" in result.out and "<220 ready \\x1b[2J" in result.out)
    assert "\x1b" not in result.text

    brevikc("-add", f"-{protocol}={login}", "-movearchive", "moved.zip", "data")
    assert (remote / "moved.zip").exists() and not (work / "moved.zip").exists()

    brevikc("-add", "earlier.zip", "data")
    earlier = (work / "earlier.zip").read_bytes()
    brevikc(f"-{protocol}={login}/old", "-movearchive", "earlier.zip")
    assert (remote / "old/earlier.zip").read_bytes() == earlier and not (work / "earlier.zip").exists()


@pytest.mark.parametrize("new", [True, False], ids=["new archive", "existing archive"])
def test_every_delivery_asked_for_is_made_before_the_archive_is_moved(start_server, network, ftp, sftp, work, remote,
                                                                      tmp_path, new):
    log = tmp_path / "mail.log"
    start_server(*network.enter, sys.executable, SERVERS / "smtp_server.py", log)
    deliveries = [f"-ftp=ann:{PASSWORD}@{ftp.address}/by-ftp", f"-sftp=ann:{PASSWORD}@{sftp.address}/by-sftp", *MAIL,
                  "-mailto=to@example.org"]
    if not new:
        network.brevikc("-add", "a.zip", "data")
    archive = (work / "a.zip").read_bytes() if not new else None
    network.brevikc(*(["-add"] if new else []), *deliveries, "-movearchive", "a.zip", *(["data"] if new else []))
    if new:
        archive = (remote / "by-ftp/a.zip").read_bytes()
    assert (remote / "by-ftp/a.zip").read_bytes() == (remote / "by-sftp/a.zip").read_bytes() == archive
    [(_, message)] = mails_in(log)
    assert parts_of(message)["a.zip"] == archive and not (work / "a.zip").exists()

    # One that fails keeps the archive, however many others arrived.
    network.brevikc("-add", "b.zip", "data")
    network.brevikc(f"-ftp=ann:wrong@{ftp.address}", *deliveries[1:], "-movearchive", "b.zip", status=CANNOT_UPLOAD)
    assert (work / "b.zip").exists()


@pytest.mark.parametrize("split", [False, True], ids=["one file", "split set"])
def test_each_delivery_sends_what_the_run_made_and_a_file_put_in_its_place_stays(start_server, network, ftp, work,
                                                                                  remote, tmp_path, split):
    log = tmp_path / "mail.log"
    start_server(*network.enter, sys.executable, SERVERS / "smtp_server.py", log)
    command = network.brevikc.argv("-add", *(["-span=65536"] if split else []), f"-ftp=ann:{PASSWORD}@{ftp.address}",
                                   *MAIL, "-mailto=to@example.org", "-movearchive", "paused.zip", "data")
    with subprocess.Popen(command, cwd=work, env=network.brevikc.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as run:
        try:
            assert ftp.stdout.readline() == b"paused\n"
            # Another program puts its own file in the place of the one that is being uploaded.
            first = sorted(work.glob("paused.*"))[0]
            made = first.read_bytes()
            (work / "other").write_bytes(b"another program's file")
            os.replace(work / "other", first)
        finally:
            (remote.parent / "go").touch()
        assert run.wait(timeout=60) == 1
        said = re.sub(r"\s", "", run.stderr.read().decode())
        assert re.sub(r"\s", "", f"{first.name} (another file took its name after it was sent)") in said, said
    mailed = {name: data for _, message in mails_in(log) for name, data in parts_of(message).items() if name}
    uploaded = {path.name: path.read_bytes() for path in remote.iterdir()}
    assert mailed == uploaded and mailed[first.name] == made and len(mailed) == (3 if split else 1)
    assert list(work.glob("paused.*")) == [first] and first.read_bytes() == b"another program's file"


def test_an_account_is_given_but_never_shown(ftp, network, work, remote):
    result = network.brevikc("-add", f"-ftp=keeper:{PASSWORD}:an account@{ftp.address}", "-silent=none", "a.zip", "data")
    assert (remote / "a.zip").read_bytes() == (work / "a.zip").read_bytes()
    assert ">ACCT ***\n" in result.out and "an account" not in result.text and PASSWORD not in result.text
    network.brevikc("-add", f"-ftp=keeper:{PASSWORD}:another@{ftp.address}", "b.zip", "data", status=CANNOT_UPLOAD)


@pytest.mark.parametrize(
    "protocol, password, name, host_key",
    [
        ("ftp", "wrong", "a.zip", None),
        ("ftp", PASSWORD, "hangup.zip", None),
        ("ftp", PASSWORD, "a\r\nMKD spy.zip", None),
        ("sftp", "wrong", "a.zip", None),
        ("sftp", PASSWORD, "a.zip", "unknown"),
        ("sftp", PASSWORD, "a.zip", "changed"),
    ],
)
def test_failed_upload_is_an_error_and_keeps_the_archive(request, network, peer, work, home, remote, protocol, password,
                                                         name, host_key):
    brevikc = network.brevikc
    address = request.getfixturevalue(protocol).address
    known_hosts = home / ".ssh/known_hosts"
    if host_key == "unknown":
        known_hosts.unlink()
    elif host_key == "changed":
        make_host_key(peer, "other")
        known_hosts.write_text(f"{known_hosts.read_text().split()[0]} {(work / 'other.pub').read_text()}")

    result = brevikc("-add", f"-{protocol}=ann:{password}@{address}", "-movearchive", name, "data", status=CANNOT_UPLOAD)
    said = " ".join(result.err.split())
    assert said.startswith(f"{protocol.upper()} Error: ") and f"(by {protocol.upper()} to {address})" in said, said
    assert (work / name).exists() and not list(remote.iterdir())


@pytest.mark.parametrize("protocol", ["ftp", "sftp"])
@pytest.mark.parametrize("login", [f"ann\r\nMKD spy:{PASSWORD}", f"ann:{PASSWORD}\nMKD spy", f"ann:{PASSWORD}:an\raccount"])
def test_a_line_end_in_a_login_is_refused_before_anything_is_sent(ftp, network, work, remote, protocol, login):
    result = network.brevikc("-add", f"-{protocol}={login}@{ftp.address}", "a.zip", "data", status=5)
    assert "(E5) Unknown or illegal sub-option" in result.err and PASSWORD not in result.text
    assert not list(remote.iterdir()) and not (work / "a.zip").exists()


def test_a_dropped_secure_connection_is_an_error_and_keeps_the_archive(start_server, network, work):
    _, port = start_server(*network.enter, sys.executable, SERVERS / "dropping_server.py")
    result = network.brevikc("-add", f"-sftp=ann:{PASSWORD}@127.0.0.1:{port}", "-movearchive", "a.zip", "data",
                             status=CANNOT_UPLOAD)
    assert "SFTP Error: " in result.err and (work / "a.zip").exists()


def test_an_interrupt_ends_a_stalled_upload(ftp, network, work):
    brevikc = network.brevikc
    command = brevikc.argv("-add", f"-ftp=ann:{PASSWORD}@{ftp.address}", "-movearchive", "stall.zip", "data")
    with subprocess.Popen(command, cwd=work, env=brevikc.env, stdin=subprocess.DEVNULL) as archiver:
        assert ftp.stdout.readline() == b"stalled\n"
        archiver.send_signal(signal.SIGINT)
        assert archiver.wait(timeout=60) == ABORTED
    assert (work / "stall.zip").exists()


@pytest.mark.parametrize("timeout", [None, 3])
@pytest.mark.parametrize("server", ["ftp", "sftp", "mail"])
def test_a_stalled_server_ends_the_run_within_the_timeout(request, start_server, network, mail_room, work, server,
                                                          timeout):
    # The default is 30 seconds.
    options, limit = ([f"-timeout={timeout}"], timeout) if timeout else ([], 30)
    if server == "ftp":
        brevikc, name = network.brevikc, "stall.zip"
        options.append(f"-ftp=ann:{PASSWORD}@{request.getfixturevalue('ftp').address}")
    elif server == "sftp":
        _, port = start_server(*network.enter, sys.executable, SERVERS / "dropping_server.py", "stall")
        brevikc, name = network.brevikc, "a.zip"
        options.append(f"-sftp=ann:{PASSWORD}@127.0.0.1:{port}")
    else:
        brevikc, name = mail_room("pause").brevikc, "a.zip"
        options += [*MAIL, "-mailto=to@example.org"]
    started = time.monotonic()
    result = brevikc("-add", *options, "-movearchive", name, "data", status=CANNOT_MAIL if server == "mail" else
                     CANNOT_UPLOAD, timeout=limit + 60)
    # Without the time-out the run would wait for ever, and with the default in place of the one given, 30 s.
    assert time.monotonic() - started < limit + 20
    assert re.search(rf"{server.upper() if server != 'mail' else 'Mail'} Error: .*[Tt]ime", result.err), result.err
    assert (work / name).exists()


@pytest.mark.parametrize(
    "server, size, taken, timeout",
    [
        # More than the buffers on the way hold, so that the stall is seen while the data is still being sent.
        ("ftp", 24 << 20, 1 << 20, 3),
        ("sftp", 24 << 20, 1 << 20, 3),
        # Less: all of it is handed to the system, and the server never says whether it arrived.
        ("unread ftp", 2_000_000, 300_000, 3),
        ("unread ftp", 2_000_000, 300_000, None),
        ("sftp", 2_000_000, 300_000, 3),
        # In the middle of the handshake, before and after the keys are agreed.
        ("sftp", 2_000_000, 100, 3),
        ("sftp", 2_000_000, 4000, 3),
    ],
)
def test_a_server_that_stops_taking_the_data_is_given_up_at_the_timeout(request, start_server, network, work, home,
                                                                         server, size, taken, timeout):
    (work / "midway").write_bytes(os.urandom(size))
    if server == "unread ftp":
        watched, port = start_server(*network.enter, sys.executable, SERVERS / "unread_ftp_server.py", taken)
        address = f"127.0.0.1:{port}"
    else:
        watched = request.getfixturevalue(server)
        address = watched.address
    if server == "sftp":
        watched, port = start_server(*network.enter, sys.executable, SERVERS / "stalling_proxy.py",
                                     address.split(":")[1], taken)
        known_hosts = home / ".ssh/known_hosts"
        known_hosts.write_text(known_hosts.read_text().replace(address.split(":")[1], port))
        address = f"127.0.0.1:{port}"
    protocol = server.split()[-1]
    options = [f"-timeout={timeout}"] if timeout else []
    command = network.brevikc.argv("-add", "-store", f"-{protocol}=ann:{PASSWORD}@{address}", *options,
                                   "-movearchive", "midway.zip", "midway")
    environment = dict(network.brevikc.env)
    if protocol == "sftp":
        # libcurl gives up the SSH session of a server that stalled without freeing it (libssh2's session, its
        # buffers and keys, nothing of ours); every other check of the sanitizers still holds.
        environment["ASAN_OPTIONS"] = f"{SANITIZER_OPTIONS['ASAN_OPTIONS']}:detect_leaks=0"
    limit = timeout or 30
    with subprocess.Popen(command, cwd=work, env=environment, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as archiver:
        stalls = select.select([watched.stdout], [], [], 60)[0] and watched.stdout.readline() == b"stalled\n"
        stalled = time.monotonic()
        _, err = archiver.communicate(timeout=limit + 60)
        waited = time.monotonic() - stalled
        assert stalls, err.decode()
    # Neither libcurl's limit on slow data, which goes by the last few seconds, nor a second wait for the silent
    # server's answer to QUIT or to the end of the session, may add to the time-out. Either would wait about twice
    # as long, which is all that the bound catches: a loaded machine adds seconds of its own.
    assert limit - 0.5 < waited < 2 * limit, err.decode()
    assert archiver.returncode == CANNOT_UPLOAD, err.decode()
    said = " ".join(err.decode().split())
    assert re.search(rf"{protocol.upper()} Error: Operation timed out( after {limit}\d{{3}} milliseconds|: .* {limit} seconds)",
                     said), said
    assert (work / "midway.zip").exists()


@pytest.mark.parametrize("split", [[], ["-span=65536"]], ids=["one file", "split set"])
@pytest.mark.parametrize("delivery", ["ftp", "sftp", "mail"])
def test_the_sources_of_a_move_go_only_once_their_archive_has_arrived(request, network, mail_room, work, delivery,
                                                                      split):
    if delivery == "mail":
        brevikc = mail_room().brevikc
        arrives, fails = [*MAIL, "-mailto=to@example.org"], [*MAIL, "-mailto=full@example.org"]
        status, delivered = CANNOT_MAIL, "QUIT"
    else:
        brevikc = network.brevikc
        address = request.getfixturevalue(delivery).address
        arrives, fails = [f"-{delivery}=ann:{PASSWORD}@{address}"], [f"-{delivery}=ann:wrong@{address}"]
        status, delivered = CANNOT_UPLOAD, "Transfering"
    result = brevikc("-add", *split, *fails, "-move", "kept.zip", "data", status=status)
    assert (work / "data").exists() and "Move" not in result.out, result.out

    result = brevikc("-add", *split, *arrives, "-move", "moved.zip", "data")
    assert not (work / "data").exists()
    assert result.out.rindex(delivered) < result.out.index("Moving 1 files...") < result.out.index("Move finished")


def test_each_archive_goes_up_in_one_transfer_only_when_every_source_made_one(ftp, network, work, remote):
    for name in ("one", "two"):
        (work / name).write_bytes(name.encode() * 1000)
    result = network.brevikc("-add", f"-ftp=ann:{PASSWORD}@{ftp.address}", "-archiveeach=out", "-silent=none",
                             "one", "two")
    assert sorted(path.name for path in remote.iterdir()) == ["one.zip", "two.zip"]
    assert all((remote / name).read_bytes() == (work / "out" / name).read_bytes() for name in ("one.zip", "two.zip"))
    assert result.out.count("Connected to ") == 1

    for path in remote.iterdir():
        path.unlink()
    (work / "out/one.zip").unlink()
    network.brevikc("-add", f"-ftp=ann:{PASSWORD}@{ftp.address}", "-archiveeach=out", "-overwrite=never",
                    "one", "two", status=1)
    assert (work / "out/one.zip").exists() and not list(remote.iterdir())


@pytest.mark.parametrize("move", [["-move"], []])
@pytest.mark.parametrize("delivery", ["ftp", "sftp", "mail", "encode"])
def test_each_archive_and_then_its_source_are_moved_once_delivered(request, network, mail_room, work, remote, delivery,
                                                                   move):
    for name in ("one", "two"):
        (work / name).write_bytes(name.encode() * 1000)
    if delivery == "mail":
        room = mail_room()
        brevikc, options = room.brevikc, [*MAIL, "-mailto=to@example.org"]
    elif delivery == "encode":
        brevikc, options = network.brevikc, ["-encode"]
    else:
        brevikc, options = network.brevikc, [f"-{delivery}=ann:{PASSWORD}@{request.getfixturevalue(delivery).address}"]
    brevikc("-add", *options, "-archiveeach=out", *move, "-movearchive", "one", "two")

    assert (work / "one").exists() == (work / "two").exists() == (not move)
    if delivery == "encode":
        assert sorted(path.name for path in (work / "out").iterdir()) == ["one.zip.uue", "two.zip.uue"]
        return
    assert not list((work / "out").iterdir())
    if delivery == "mail":
        delivered = {name: data for _, message in room.received() for name, data in parts_of(message).items() if name}
    else:
        delivered = {path.name: path.read_bytes() for path in remote.iterdir()}
    assert sorted(delivered) == ["one.zip", "two.zip"]
    for name, data in delivered.items():
        (work / name).write_bytes(data)
        brevikc("-extract", "-overwrite", name)
    assert (work / "one").read_bytes() == b"one" * 1000 and (work / "two").read_bytes() == b"two" * 1000


@pytest.mark.parametrize("delivery", ["mail", "ftp"])
def test_each_archive_is_delivered_and_moved_though_one_before_it_was_refused(request, network, mail_room, work, remote,
                                                                                delivery):
    names = ("one", "full", "three")
    for name in names:
        (work / name).write_bytes(name.encode() * 1000)
    if delivery == "mail":
        room = mail_room()
        brevikc, options = room.brevikc, [*MAIL, "-mailto=to@example.org"]
        status, error = CANNOT_MAIL, "(E79) Unable to E-mail archive file: "
    else:
        brevikc, options = network.brevikc, [f"-ftp=ann:{PASSWORD}@{request.getfixturevalue('ftp').address}"]
        status, error = CANNOT_UPLOAD, "(E78) Unable to FTP archive file: "
    result = brevikc("-add", *options, "-archiveeach=out", "-move", "-movearchive", *names, status=status)

    assert error + str(work / "out/full.zip") in result.err
    if delivery == "mail":
        delivered = [name for _, message in room.received() for name in parts_of(message) if name]
    else:
        delivered = [path.name for path in remote.iterdir()]
    assert sorted(delivered) == ["one.zip", "three.zip"]
    # What did not arrive stays, to be sent again.
    assert [path.name for path in (work / "out").iterdir()] == ["full.zip"]
    assert [name for name in names if (work / name).exists()] == ["full"]


@pytest.mark.parametrize(
    "options, names, failed",
    [
        (["-archiveeach=out"], ["a", "full"], "out/full.zip"),
        (["-span=65536", "full.zip"], ["data"], "full.z01"),
    ],
)
def test_an_upload_that_fails_is_the_file_named(ftp, network, work, remote, options, names, failed):
    for name in names:
        (work / name).write_bytes(os.urandom(150_000))
    result = network.brevikc("-add", f"-ftp=ann:{PASSWORD}@{ftp.address}", "-movearchive", *options, *names,
                             status=CANNOT_UPLOAD)
    error = f"(E78) Unable to FTP archive file: {work / failed} (by FTP to {ftp.address})"
    assert result.err.endswith(error + "\n"), result.err
    assert (work / failed).exists() and not any(path.name.startswith("full") for path in remote.iterdir())


def with_descriptors(program, limit):
    """The program as it runs with no more than `limit` files open at once."""
    *before, last = program.command
    return Program([*before, "sh", "-c", f'ulimit -n {limit} && exec "$@"', "sh", last], program.cwd, program.env)


@pytest.mark.parametrize("protocol", ["ftp", "sftp"])
def test_more_archives_than_the_run_may_open_files_all_go_up_and_are_moved(request, network, work, remote, protocol):
    names = [f"s{number:02}" for number in range(60)]
    for name in names:
        (work / name).write_bytes(name.encode() * 100)
    address = request.getfixturevalue(protocol).address
    with_descriptors(network.brevikc, 40)("-add", f"-{protocol}=ann:{PASSWORD}@{address}", "-archiveeach=out",
                                          "-move", "-movearchive", *names)
    assert sorted(path.name for path in remote.iterdir()) == [f"{name}.zip" for name in names]
    assert not list((work / "out").iterdir()) and not any((work / name).exists() for name in names)
    (work / "s00.zip").write_bytes((remote / "s00.zip").read_bytes())
    network.brevikc("-extract", "s00.zip")
    assert (work / "s00").read_bytes() == b"s00" * 100


def test_each_archive_is_opened_in_its_turn_and_one_that_cannot_be_is_an_error_that_says_why(ftp, network, work,
                                                                                              remote):
    for name in ("paused", "second"):
        (work / name).write_bytes(name.encode() * 1000)
    command = network.brevikc.argv("-add", f"-ftp=ann:{PASSWORD}@{ftp.address}", "-archiveeach=out", "-movearchive",
                                   "paused", "second")
    with subprocess.Popen(command, cwd=work, env=network.brevikc.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as run:
        try:
            assert ftp.stdout.readline() == b"paused\n"
            (work / "out/second.zip").chmod(0)
        finally:
            (remote.parent / "go").touch()
        assert run.wait(timeout=60) == CANNOT_UPLOAD
        said = " ".join(run.stderr.read().decode().split())
    assert f"(E78) Unable to FTP archive file: {work / 'out/second.zip'} (Permission denied)" in said, said
    assert [path.name for path in remote.iterdir()] == ["paused.zip"]
    assert [path.name for path in (work / "out").iterdir()] == ["second.zip"]


def change_in_place(path, change):
    """Changes the file as another program may while it is sent; returns its size before and after."""
    before = path.stat().st_size
    if change == "cut":
        os.truncate(path, before // 2)
    else:
        with open(path, "ab" if change == "grown" else "r+b") as file:
            file.write(b"written by another program")
    return before, path.stat().st_size


def changed_after_opening(before, after):
    if before == after:
        return f"it was written to after the run opened it, and still has {before} bytes"
    return f"it had {before} bytes when the run opened it, and has {after} bytes now"


@pytest.mark.parametrize(
    "protocol, user, change",
    [
        *((protocol, "ann", change) for protocol in ("ftp", "sftp") for change in ("cut", "grown", "written")),
        # One who may not remove a file.
        ("ftp", "keeps", "cut"),
    ],
)
def test_an_archive_that_changes_while_it_is_uploaded_is_an_error_that_gives_both_sizes(request, start_server, network,
                                                                                         work, remote, home, protocol,
                                                                                         user, change):
    (work / "big").write_bytes(os.urandom(20 << 20))
    go = remote.parent / "go"
    paused = request.getfixturevalue(protocol)
    address = paused.address
    if protocol == "sftp":
        # Once the first megabyte has gone, the data waits.
        port = address.split(":")[1]
        paused, proxy = start_server(*network.enter, sys.executable, SERVERS / "stalling_proxy.py", port, 1 << 20, go)
        known_hosts = home / ".ssh/known_hosts"
        known_hosts.write_text(known_hosts.read_text().replace(port, proxy))
        address = f"127.0.0.1:{proxy}"
    command = network.brevikc.argv("-add", "-store", f"-{protocol}={user}:{PASSWORD}@{address}", "-movearchive",
                                   "paused.zip", "big")
    with subprocess.Popen(command, cwd=work, env=network.brevikc.env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as run:
        try:
            assert paused.stdout.readline() == b"paused\n"
            sizes = change_in_place(work / "paused.zip", change)
        finally:
            go.touch()
        assert run.wait(timeout=120) == CANNOT_UPLOAD
        said = " ".join(run.stderr.read().decode().split())
    # What the server took of it would stand for the archive.
    if user == "ann":
        fate = "what was sent of it was removed from the server"
    else:
        fate = "what was sent of it stays on the server, which did not remove it: "
    assert f"(E78) Unable to FTP archive file: paused.zip ({changed_after_opening(*sizes)}; {fate}" in said, said
    assert (remote / "paused.zip").exists() == (user != "ann")
    assert (work / "paused.zip").stat().st_size == sizes[1]


@pytest.mark.parametrize("paused_by", ["ftp", "mail"])
def test_a_part_cut_before_its_turn_is_sent_nowhere_and_nothing_is_moved(request, start_server, network, mail_room,
                                                                         work, remote, tmp_path, paused_by):
    if paused_by == "ftp":
        log, ftp, sftp = tmp_path / "mail.log", request.getfixturevalue("ftp"), request.getfixturevalue("sftp")
        start_server(*network.enter, sys.executable, SERVERS / "smtp_server.py", log)
        brevikc, paused, go = network.brevikc, ftp, remote.parent / "go"
        deliveries = [f"-ftp=ann:{PASSWORD}@{ftp.address}/by-ftp", f"-sftp=ann:{PASSWORD}@{sftp.address}/by-sftp"]
        status, error = CANNOT_UPLOAD, "(E78) Unable to FTP archive file"
    else:
        room = mail_room("pause")
        brevikc, paused, log, go = room.brevikc, room.server, room.log, room.log.with_name(room.log.name + ".go")
        deliveries = []
        status, error = CANNOT_MAIL, "(E79) Unable to E-mail archive file"
    command = brevikc.argv("-add", "-span=65536", *deliveries, *MAIL, "-mailto=to@example.org", "-movearchive",
                           "paused.zip", "data")
    with subprocess.Popen(command, cwd=work, env=brevikc.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE) as run:
        try:
            assert paused.stdout.readline() == b"paused\n"
            sizes = change_in_place(work / "paused.z02", "cut")
        finally:
            go.touch()
        assert run.wait(timeout=60) == status
        said = run.stderr.read().decode()
    expected = f"{error}: {work / 'paused.z02'} ({changed_after_opening(*sizes)})"
    assert expected in said, said
    sent = [name for _, message in mails_in(log) for name in parts_of(message) if name]
    if paused_by == "ftp":
        sent += [path.name for path in remote.rglob("*") if path.is_file()]
    assert sent == ["paused.z01"]
    assert sorted(path.name for path in work.glob("paused.*")) == ["paused.z01", "paused.z02", "paused.zip"]
