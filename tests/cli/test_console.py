"""Prompts and paging on a real pseudo-terminal."""

import os
import re
import pty
import select
import signal
import subprocess
import sys
import termios
import time

import pytest
from conftest import AS_UNKNOWN_USER, BIN, SANITIZER_OPTIONS


class Terminal:
    """Runs a program with a new pseudo-terminal as its controlling terminal and all three standard streams."""

    def __init__(self, args, cwd, env, prefix=(), program=BIN / "brevikc"):
        command = [str(word) for word in (*prefix, *AS_UNKNOWN_USER, program, *args)]
        try:
            self.pid, self.fd = pty.fork()
        except OSError as error:  # A bare container may have no pseudo-terminals.
            pytest.skip(f"no pseudo-terminal to be had: {error}")
        if self.pid == 0:
            os.chdir(cwd)
            os.execvpe(command[0], command, env)
        self.screen = b""
        self.seen = 0

    def read_until(self, text, timeout=60):
        """What was shown since the last call up to `text`; fails when the program ends or stalls first."""
        while text.encode() not in self.screen[self.seen :]:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            assert ready, f"no {text!r} after {self.screen!r}"
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                chunk = b""
            assert chunk, f"ended before {text!r}: {self.screen!r}"
            self.screen += chunk
        shown = self.screen[self.seen :]
        self.seen += shown.index(text.encode()) + len(text)
        return shown.decode(errors="replace")

    def type(self, text):
        os.write(self.fd, text.encode())

    def modes(self):
        return termios.tcgetattr(self.fd)

    def finish(self, timeout=60):
        """The exit status, once the program has ended; the rest of its output is kept."""
        while True:
            ready, _, _ = select.select([self.fd], [], [], timeout)
            assert ready, f"still running after {self.screen!r}"
            try:
                chunk = os.read(self.fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            self.screen += chunk
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)


@pytest.fixture
def terminal(work, environment):
    (work / "f").write_text("some text\n")
    started = []

    def start(*args, prefix=(), program=BIN / "brevikc"):
        started.append(Terminal(args, work, {**environment, "TERM": "dumb"}, prefix, program))
        return started[-1]

    yield start
    for each in started:
        try:
            # The whole session, so that nothing that strace held is left behind.
            os.killpg(each.pid, signal.SIGKILL)
            os.waitpid(each.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        os.close(each.fd)


def test_a_passphrase_is_not_echoed(terminal, work, peer):
    shell = terminal("-add", "-passphrase", "a.zip", "f")
    before = shell.modes()
    shell.read_until("Passphrase? ")
    shell.type("correct horse\r")
    shell.read_until("Passphrase? ")
    shell.type("correct horse\r")
    assert shell.finish() == 0
    assert "correct" not in shell.screen.decode(errors="replace")
    assert before[3] & termios.ECHO
    assert peer("unzip", "-P", "correct horse", "-p", "a.zip", "f").out == "some text\n"


def test_the_terminal_is_restored_after_an_interrupt(terminal, work):
    shell = terminal("-add", "-passphrase", "a.zip", "f")
    shell.read_until("Passphrase? ")
    assert not shell.modes()[3] & termios.ECHO
    shell.type("half")
    shell.type("\x03")
    assert shell.finish() != 0
    lflag = shell.modes()[3]
    assert lflag & termios.ECHO and lflag & termios.ICANON
    assert not (work / "a.zip").exists()


def test_an_interrupt_between_seeing_a_key_and_reading_it_ends_the_run(terminal, work, tmp_path):
    # The interrupt flushes the key that poll has just seen, so a read that waits would wait for ever. strace holds
    # each poll for two seconds after it has answered, which puts the interrupt in that stretch.
    trace = tmp_path / "trace"
    held = ["strace", "-f", "-qq", "-o", trace, "-e", "trace=poll,ppoll", "-e", "inject=poll,ppoll:delay_exit=2000000"]
    # The leak checker of a sanitized build cannot run under a tracer.
    held += ["env", f"ASAN_OPTIONS={SANITIZER_OPTIONS['ASAN_OPTIONS']}:detect_leaks=0"]
    shell = terminal("-add", "-passphrase", "a.zip", "f", prefix=held)
    shell.read_until("Passphrase? ")
    shell.type("x")
    time.sleep(0.5)
    shell.type("\x03")
    assert shell.finish(timeout=20) == 255
    assert "User pressed control-c" in shell.screen.decode(errors="replace")
    assert "(DELAYED)" in trace.read_text()
    assert not (work / "a.zip").exists()


def test_end_of_input_at_the_passphrase_prompt_ends_the_run(terminal, work):
    shell = terminal("-add", "-passphrase", "a.zip", "f")
    shell.read_until("Passphrase? ")
    shell.type("\x04")
    assert shell.finish() == 255
    assert "Empty passphrase" not in shell.screen.decode(errors="replace")
    assert not (work / "a.zip").exists()


def test_an_empty_confirmation_is_a_mismatch_and_keeps_the_encryption(terminal, work, peer, brevikc):
    shell = terminal("-add", "-passphrase", "a.zip", "f")
    shell.read_until("Passphrase? ")
    shell.type("longenough1\r")
    shell.read_until("Passphrase? ")
    shell.type("\r")
    shell.read_until("Passphrases don't match!")
    for _ in range(2):
        shell.read_until("Passphrase? ")
        shell.type("longenough2\r")
    assert shell.finish() == 0
    assert "Empty passphrase" not in shell.screen.decode(errors="replace")
    assert peer("unzip", "-P", "longenough2", "-p", "a.zip", "f").out == "some text\n"
    # On a pipe the question is put again, and meets the end of the input: nothing is written.
    result = brevikc("-add", "-passphrase", "b.zip", "f", input="longenough1\n\n", status=255)
    assert "Passphrases don't match!" in result.text and "Empty passphrase" not in result.text
    assert not (work / "b.zip").exists()


def test_paging_waits_for_a_key_and_escape_ends_it(terminal, work):
    (work / "many").mkdir()
    for index in range(60):
        (work / f"many/{index:02}").write_text("x")
    assert terminal("-add", "-silent", "m.zip", "many/*").finish() == 0

    shell = terminal("-more=10", "-view", "m.zip")
    first = rows(shell.read_until("More - Space for next screen"))
    assert first and len(first) < 10
    shell.type(" ")
    second = rows(shell.read_until("More - Space for next screen"))
    assert int(second[0]) == int(first[-1]) + 1 and len(second) == 9
    shell.type("\x1b")
    shell.finish()
    assert "59\r\n" not in shell.screen.decode(errors="replace")


def rows(screen):
    return re.findall(r" 0644  (\d\d)\r\n", screen)


def test_a_warning_pause_takes_the_end_of_input_for_escape(brevikc, work):
    (work / "f").write_text("some text\n")
    # The empty line chooses no passphrase, whose warning pauses; the input ends there.
    result = brevikc("-add", "-warning=all", "-passphrase", "a.zip", "f", input="\n", status=255)
    assert result.text.count("Pause - Press Space to continue") == 1


# Starts the program in a process group of its own, which is not the terminal's foreground one, as a shell starts
# `brevikc ... &`; the status is the program's, or 100 when the terminal stopped it (a job that waits for ever).
IN_THE_BACKGROUND = [sys.executable, "-c", """if True:
    import os, signal, sys
    child = os.fork()
    if child == 0:
        os.setpgid(0, 0)
        os.execvp(sys.argv[1], sys.argv[1:])
    try:
        os.setpgid(child, child)
    except PermissionError:
        pass  # The child has run the program already, in the group that it made itself.
    _, status = os.waitpid(child, os.WUNTRACED)
    if os.WIFSTOPPED(status):
        print(f"stopped by {signal.Signals(os.WSTOPSIG(status)).name}")
        os.killpg(child, signal.SIGKILL)
        sys.exit(100)
    sys.exit(os.waitstatus_to_exitcode(status))
"""]


@pytest.mark.parametrize(
    "command", [["-add", "b.zip", "f"], ["-view", "a.zip"], ["-test", "a.zip"], ["-extract", "a.zip", "out/"],
                ["-delete", "a.zip", "f"], ["-help"], ["-more", "-view", "a.zip"]],
    ids=lambda command: " ".join(command))
def test_a_run_in_the_background_of_its_terminal_ends_and_leaves_the_terminal_alone(terminal, brevikc, work,
                                                                                     command):
    brevikc("-add", "a.zip", "f")
    shell = terminal(*command, prefix=IN_THE_BACKGROUND)
    before = shell.modes()
    assert shell.finish() == 0, shell.screen.decode(errors="replace")
    assert shell.modes() == before


def test_a_question_in_the_background_is_not_answered_and_ends_the_run(terminal, work):
    shell = terminal("-add", "-passphrase", "a.zip", "f", prefix=IN_THE_BACKGROUND)
    before = shell.modes()
    assert shell.finish() == 255
    screen = shell.screen.decode(errors="replace")
    assert "(E255) An answer was needed, and the run is in the background of its terminal" in " ".join(screen.split())
    assert shell.modes() == before and not (work / "a.zip").exists()
    # In the foreground the same question is put, and answered.
    shell = terminal("-add", "-passphrase", "a.zip", "f")
    for _ in range(2):
        shell.read_until("Passphrase? ")
        shell.type("correct horse\r")
    assert shell.finish() == 0 and (work / "a.zip").exists()


def test_the_self_extractor_and_vxcerttool_give_up_a_question_in_the_background(terminal, brevikc, peer, work):
    (work / "t").mkdir()
    (work / "t/secret").write_text("secret\n")
    brevikc("-add", "-directories", "-sfx", "-passphrase=long enough", "x", "t/*")
    (work / "t/secret").unlink()
    shell = terminal(prefix=IN_THE_BACKGROUND, program=work / "x.exe")
    before = shell.modes()
    assert shell.finish() == 255, shell.screen
    assert "Passphrase for t/secret" in shell.screen.decode() and not (work / "t/secret").exists()
    assert shell.modes() == before

    subject = ["-subj", "/CN=Ann", "-days", "30"]
    peer("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ann.key", "-out", "ann.pem", *subject)
    peer("openssl", "pkcs12", "-export", "-in", "ann.pem", "-inkey", "ann.key", "-passout", "pass:transit", "-out",
         "ann.p12")
    shell = terminal("-add", "ann.p12", prefix=IN_THE_BACKGROUND, program=BIN / "vxcerttool")
    # The passphrase that cannot be asked for is tried as an empty one, which opens nothing; it is not called wrong.
    assert shell.finish() not in (0, 100), shell.screen
    assert "No passphrase for ann.p12 was given, and nobody was there to type it" in shell.screen.decode()
    assert shell.modes() == before


@pytest.mark.parametrize("typed", [["\x04"], ["long enough\r", "\x04"], ["long\x04"], ["x\x08\x04"]],
                         ids=["at once", "at the confirmation", "after a word", "after erasing"])
def test_end_of_input_at_a_terminal_chooses_no_new_passphrase_for_a_key(terminal, vxcerttool, peer, work, typed):
    subject = ["-subj", "/CN=Ann", "-days", "30"]
    peer("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ann.key", "-out", "ann.pem", *subject)
    peer("openssl", "pkcs12", "-export", "-in", "ann.pem", "-inkey", "ann.key", "-passout", "pass:transit", "-out",
         "ann.p12")
    shell = terminal("-add", "-passin", "transit", "ann.p12", program=BIN / "vxcerttool")
    for keys in typed:
        shell.read_until("new passphrase for the private key for Ann: ")
        shell.type(keys)
    # Nothing is stored, as where standard input is /dev/null.
    assert shell.finish() == 6, shell.screen
    screen = shell.screen.decode(errors="replace")
    assert "No new passphrase was given" in screen and "Failed to read any" not in screen, screen
    assert "Couldn't find certificate Ann" in vxcerttool("-export", "-passin", "", "-passout", "x", "Ann", "a.pfx",
                                                         status=6).out


def test_end_of_input_at_a_terminal_gives_no_passphrase_for_a_file_and_blames_no_file(terminal, peer, work):
    subject = ["-subj", "/CN=Ann", "-days", "30"]
    peer("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ann.key", "-out", "ann.pem", *subject)
    peer("openssl", "pkcs12", "-export", "-in", "ann.pem", "-inkey", "ann.key", "-passout", "pass:transit", "-out",
         "ann.p12")
    shell = terminal("-add", "ann.p12", program=BIN / "vxcerttool")
    shell.read_until("Please enter the passphrase for the file ann.p12: ")
    shell.type("\x04")
    assert shell.finish() == 6, shell.screen
    screen = " ".join(shell.screen.decode(errors="replace").split())
    assert "No passphrase for ann.p12 was given: the input ended at the question" in screen, screen
    assert "Failed to read" not in screen and "is wrong" not in screen, screen


# Runs the program as a shell runs a job in the foreground of its terminal. Once Ctrl-Z has stopped it, says so with
# the terminal's echo and line mode at that moment, takes the terminal back, and continues the program in the
# foreground ("fg") or in the background ("bg"), as its first argument says. The status is the program's, or 100 when
# the terminal stopped it again.
JOB_CONTROL = [sys.executable, "-c", """if True:
    import os, signal, sys, termios, time
    how, command = sys.argv[1], sys.argv[2:]
    go = os.pipe()
    child = os.fork()
    if child == 0:
        os.setpgid(0, 0)
        os.read(go[0], 1)
        os.execvp(command[0], command)
    os.setpgid(child, child)
    # A shell takes the terminal back from a stopped job, which the terminal would otherwise not let it.
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, child)
    os.write(go[1], b"!")
    _, status = os.waitpid(child, os.WUNTRACED)
    if not os.WIFSTOPPED(status):
        sys.exit(os.waitstatus_to_exitcode(status))
    os.tcsetpgrp(0, os.getpgrp())
    lflag = termios.tcgetattr(0)[3]
    name = signal.Signals(os.WSTOPSIG(status)).name
    print(f"stopped by {name}: echo {bool(lflag & termios.ECHO)}, lines {bool(lflag & termios.ICANON)}", flush=True)
    if how == "fg":
        os.tcsetpgrp(0, child)
    os.killpg(child, signal.SIGCONT)
    # Once the program has taken the terminal again, as it was when it stopped, what is typed is not echoed.
    for _ in range(600 if how == "fg" else 0):
        if not termios.tcgetattr(0)[3] & termios.ECHO:
            print("continued without echo", flush=True)
            break
        time.sleep(0.01)
    _, status = os.waitpid(child, os.WUNTRACED)
    if os.WIFSTOPPED(status):
        print(f"stopped again by {signal.Signals(os.WSTOPSIG(status)).name}", flush=True)
        os.killpg(child, signal.SIGKILL)
        sys.exit(100)
    sys.exit(os.waitstatus_to_exitcode(status))
"""]
STOPPED = "stopped by SIGTSTP: echo True, lines True"


@pytest.fixture
def programs_that_ask(brevikc, peer, work, home):
    """Each program with a question of a passphrase: how to start it, what it asks, and what it then makes."""
    (work / "t").mkdir()
    (work / "t/secret").write_text("secret\n")
    brevikc("-add", "-directories", "-sfx", "-passphrase=long enough", "x", "t/*")
    (work / "t/secret").unlink()
    subject = ["-subj", "/CN=Ann", "-days", "30"]
    peer("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ann.key", "-out", "ann.pem", *subject)
    peer("openssl", "pkcs12", "-export", "-in", "ann.pem", "-inkey", "ann.key", "-passout", "pass:long enough",
         "-out", "ann.p12")
    return {
        "brevikc": (BIN / "brevikc", ["-add", "-passphrase", "a.zip", "f"], "Passphrase? ", work / "a.zip"),
        "self-extractor": (work / "x.exe", [], "Passphrase for t/secret", work / "t/secret"),
        "vxcerttool": (BIN / "vxcerttool", ["-add", "-all", "-passout", "at-rest", "ann.p12"], "passphrase for ",
                       home / "certificates.db"),
    }


@pytest.mark.parametrize("program", ["brevikc", "self-extractor", "vxcerttool"])
@pytest.mark.parametrize("how", ["fg", "bg"])
def test_a_program_stopped_at_its_question_gives_the_terminal_back_and_goes_on_where_it_is_continued(
        terminal, work, programs_that_ask, program, how):
    path, arguments, question, made = programs_that_ask[program]
    shell = terminal(*arguments, prefix=(*JOB_CONTROL, how), program=path)
    before = shell.modes()
    shell.read_until(question)
    shell.type("\x1a")
    shell.read_until(STOPPED)
    if how == "fg":
        # The question goes on as it was, without echo.
        shell.read_until("continued without echo")
        shell.type("long enough\r")
        if program == "brevikc":
            shell.read_until(question)
            shell.type("long enough\r")
        assert shell.finish() == 0, shell.screen
        assert "long enough" not in shell.screen.decode(errors="replace"), shell.screen
        assert made.exists()
    else:
        # Nobody can answer in the background: the question ends as at the end of the input, and nothing stops.
        status = shell.finish()
        screen = " ".join(shell.screen.decode(errors="replace").split())
        assert status not in (0, 100) and "stopped again" not in screen, screen
        if program == "brevikc":
            assert status == 255 and "An answer was needed, and the run is in the background" in screen
        if program == "vxcerttool":
            assert "No passphrase for ann.p12 was given" in screen and "is wrong" not in screen
        assert not made.exists() or program == "vxcerttool"
    assert shell.modes() == before


@pytest.mark.parametrize(
    "command, last",
    [(["-help"], "brevikc -help=NAME describes one command or option."),
     (["-help=add"], "CONFIGURABLE?"),
     (["-more=5", "-view", "m.zip"], "0644  59\n")],
    ids=["help", "help of a command", "a listing that pages"])
def test_what_pages_or_asks_prints_everything_on_an_input_that_stays_open(brevikc, work, command, last):
    (work / "many").mkdir()
    for index in range(60):
        (work / f"many/{index:02}").write_text("x")
    brevikc("-add", "-silent", "m.zip", "many/*")
    # A pipe that ssh, cron or a CI runner holds open, and never writes to.
    with subprocess.Popen(brevikc.argv(*command), cwd=work, env=brevikc.env, stdin=subprocess.PIPE,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE) as run:
        try:
            out, err = run.communicate(timeout=60)
        finally:
            run.kill()
    assert run.returncode == 0, err
    text = out.decode()
    assert last in text and "Press any key" not in text and "More - " not in text and "Command/Option?" not in text
    if command == ["-help"]:
        assert "BREVIK Commands:" in text and "BREVIK Options:" in text and "VerifySigner" in text
