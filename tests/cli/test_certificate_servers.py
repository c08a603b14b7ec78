"""Certificate look-ups against servers on loopback that stall, flood or lie."""

import datetime
import os
import signal
import socket
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest
from conftest import Program
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization

DATA = b"what the recipients may read\n"


class StallingServer:
    """Takes every connection and reads what comes, but never answers."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.connections = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()


def accepted(server, least):
    """How many connections `server` has taken, once it has taken `least` of them or a while has passed: a client
    that gave up has left its connection in the queue, which the server's thread may not have reached yet on a
    loaded machine."""
    deadline = time.monotonic() + 10
    while len(server.connections) < least and time.monotonic() < deadline:
        time.sleep(0.05)
    return len(server.connections)


@pytest.fixture
def stalling():
    server = StallingServer()
    yield server
    server.close()


@pytest.fixture
def issuer(tmp_path):
    """Makes certificates under one root; the root goes into the ROOT store of the database of `vxcerttool`."""
    folder = tmp_path / "authority"
    folder.mkdir()
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out",
                    "root.pem", "-subj", "/CN=Root", "-days", "3000"], cwd=folder, check=True, capture_output=True)

    def issue(name, *extensions, signer="root"):
        extra = [word for extension in extensions for word in ("-addext", extension)]
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key", "-out",
                        f"{name}.pem", "-subj", f"/CN={name}/emailAddress={name}@example.com", "-days", "2000",
                        "-CA", f"{signer}.pem", "-CAkey", f"{signer}.key", "-addext", "basicConstraints=CA:false",
                        "-addext", "keyUsage=digitalSignature,keyEncipherment", *extra],
                       cwd=folder, check=True, capture_output=True)
        return folder / f"{name}.pem"

    issue.folder = folder
    return issue


def ber(tag, content):
    size = len(content)
    if size < 0x80:
        return bytes([tag, size]) + content
    digits = size.to_bytes((size.bit_length() + 7) // 8, "big")
    return bytes([tag, 0x80 | len(digits)]) + digits + content


def ldap_message(message_id, operation):
    return ber(0x30, ber(0x02, message_id.to_bytes(4, "big")) + operation)


def ldap_result(tag):
    return ber(tag, ber(0x0A, b"\x00") + ber(0x04, b"") + ber(0x04, b""))


def ldap_entry(number, certificate):
    values = ber(0x31, ber(0x04, certificate))
    attribute = ber(0x30, ber(0x04, b"userCertificate;binary") + values)
    return ber(0x64, ber(0x04, f"uid=u{number},o=example".encode()) + ber(0x30, attribute))


class ScriptedDirectory:
    """An LDAP server that accepts any login and answers each search with `entries` entries that hold `certificate`,
    `pause` seconds apart, then with success."""

    def __init__(self, certificate=b"\x30\x03\x02\x01\x00", entries=1, pause=0.0):
        self.certificate, self.entries, self.pause = certificate, entries, pause
        self.sent = 0
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(client,), daemon=True).start()

    @staticmethod
    def read_message(client):
        """The message id and the tag of the operation; None at the end."""
        head = client.recv(2, socket.MSG_WAITALL)
        if len(head) < 2:
            return None
        size = head[1]
        if size & 0x80:
            size = int.from_bytes(client.recv(size & 0x7F, socket.MSG_WAITALL), "big")
        body = client.recv(size, socket.MSG_WAITALL)
        id_size = body[1]
        return int.from_bytes(body[2:2 + id_size], "big"), body[2 + id_size]

    def answer(self, client):
        with client:
            try:
                while (message := self.read_message(client)) is not None:
                    message_id, operation = message
                    if operation == 0x60:
                        client.sendall(ldap_message(message_id, ldap_result(0x61)))
                    elif operation == 0x63:
                        self.search(client, message_id)
            except OSError:
                pass

    def search(self, client, message_id):
        batch = []
        for number in range(self.entries):
            batch.append(ldap_message(message_id, ldap_entry(number, self.certificate)))
            if self.pause or len(batch) == 1000:
                client.sendall(b"".join(batch))
                self.sent += len(batch)
                batch.clear()
                time.sleep(self.pause)
        client.sendall(b"".join(batch) + ldap_message(message_id, ldap_result(0x65)))
        self.sent += len(batch)

    def close(self):
        self.listener.close()


def test_a_directory_that_floods_or_trickles_is_given_up_as_a_failed_look_up(brevikc, work):
    # Many entries, entries that come too slowly for the time-out of the search, and one entry too large.
    (work / "data").write_bytes(DATA)
    flood = ScriptedDirectory(entries=200_000)
    trickle = ScriptedDirectory(entries=1000, pause=0.5)
    giant = ScriptedDirectory(certificate=bytes(20 << 20))
    try:
        for server, error in ((flood, "Size limit exceeded"), (trickle, "Timed out"), (giant, "Size limit exceeded")):
            result = brevikc("-add", "-timeout=3", f"-ldap=127.0.0.1:{server.port}/o=example",
                             "-recipient=ceo@example.com", "x.zip", "data", status=1, timeout=60)
            shown = " ".join(result.text.split())
            assert f"LDAP error. Server: 127.0.0.1, Error: {error}" in shown
            assert "Certificate not found: ceo@example.com" in shown
        # What the flood sent before it was left is what the kernel buffered: far from all of it.
        assert flood.sent < 200_000
        assert trickle.sent < 20
    finally:
        flood.close()
        trickle.close()
        giant.close()


@pytest.mark.parametrize("directory", ["-ldap", "-keyserver"])
@pytest.mark.parametrize("stored", [False, True], ids=["given after it", "stored"])
def test_a_directory_that_keeps_silent_is_given_up_at_the_timeout_wherever_that_is_given(brevikc, stalling, work,
                                                                                         directory, stored):
    (work / "data").write_bytes(DATA)
    if stored:
        brevikc("-configuration", "-timeout=3")
    later = [] if stored else ["-timeout=3"]
    started = time.monotonic()
    result = brevikc("-add", f"{directory}={stalling.url.removeprefix('http://')}", *later,
                     "-recipient=ceo@example.com", "x.pgp" if directory == "-keyserver" else "x.zip", "data",
                     status=1, timeout=120)
    # The default time-out is ten times as long.
    assert time.monotonic() - started < 3 * 5
    assert "LDAP error. Server: 127.0.0.1, Error: Timed out" in " ".join(result.err.split())


def responders(server, count):
    return "authorityInfoAccess=" + ",".join(f"OCSP;URI:{server.url}/{n}" for n in range(count))


@pytest.fixture
def signed(brevikc, vxcerttool, issuer, stalling, work):
    """x.zip, signed by Ann, whose certificate names five OCSP responders on the stalling server."""
    vxcerttool("-add", issuer.folder / "root.pem")
    issuer("ann", responders(stalling, 5))
    subprocess.run(["openssl", "pkcs12", "-export", "-in", "ann.pem", "-inkey", "ann.key", "-passout", "pass:transit",
                    "-out", "ann.p12"], cwd=issuer.folder, check=True)
    vxcerttool("-add", "-passin", "transit", "-passout", "at-rest", issuer.folder / "ann.p12")
    (work / "data").write_bytes(DATA)
    brevikc("-add", "-sign=all", "-certificate=ann", "-keypassphrase=at-rest", "x.zip", "data")
    return work / "x.zip"


def test_ocsp_responders_that_stall_are_waited_for_no_longer_than_the_time_out(brevikc, vxcerttool, issuer, signed,
                                                                              stalling):
    # The five addresses of one certificate share the time-out, and a server that kept silent is not asked again.
    brevikc("-add", "-sign=all", "-certificate=ann", "-keypassphrase=at-rest", "-crl=ocsp", "-timeout=2", "x.zip",
            "data", status=None, timeout=60)
    assert accepted(stalling, 1) == 1
    result = brevikc("-test", "-crl=ocsp", "-timeout=2", "x.zip", status=None, timeout=60)
    assert "signed by: ann" in result.out
    assert accepted(stalling, 2) == 2

    # Nor in a listing of many certificates that name it.
    for n in range(8):
        vxcerttool("-add", "-store", "addressbook", issuer(f"user{n}", responders(stalling, 5)))
    listing = brevikc("-listcertificates=addressbook", "-crl=ocsp", "-timeout=2", status=None, timeout=60)
    assert "user7" in listing.out
    assert accepted(stalling, 3) == 3
    # Whose revocation could not be checked is marked so.
    (row,) = [line for line in listing.out.splitlines() if line.endswith(" user7")]
    assert "[-?T]" in row and "[--T]" not in listing.out, listing.out


# Runs the rest of its arguments in a network and mount namespace of their own, where /etc is a folder of links to the
# machine's files, with the files of the first argument in place of theirs. Nothing is bound onto a file of the
# machine's, so one that it lacks (a fresh root may have no /etc/hosts) is no mount point to be missing.
OWN_ETC = """set -e
own=$1 here=$2
shift 2
mkdir "$here/etc" "$here/machine-etc"
mount --rbind /etc "$here/machine-etc"
for path in /etc/* /etc/.[!.]*; do
    if [ -e "$path" ] || [ -L "$path" ]; then ln -s "$here/machine-etc/${path#/etc/}" "$here/etc/"; fi
done
for file in "$own"/*; do
    rm -f "$here/etc/${file##*/}"
    cp "$file" "$here/etc/"
done
mount --bind "$here/etc" /etc
exec "$@"
"""


def with_own_etc(folder, files):
    """The command prefix that runs a command with `files` (by name, their text) in its /etc, as OWN_ETC says."""
    own = folder / "own-etc"
    own.mkdir()
    for name, text in files.items():
        (own / name).write_text(text)
    return ["unshare", "--user", "--map-root-user", "--net", "--mount", "sh", "-c", OWN_ETC, "sh", own, folder]


def test_a_responder_whose_name_server_keeps_silent_is_given_up_at_the_timeout(brevikc, vxcerttool, issuer, work,
                                                                             tmp_path):
    vxcerttool("-add", issuer.folder / "root.pem")
    vxcerttool("-add", "-store", "addressbook", issuer("ann", "authorityInfoAccess=OCSP;URI:http://ocsp.example.org/"))
    resolver = {"resolv.conf": "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n"}
    silent = Path(__file__).parent / "servers/silent_name_server.py"
    with subprocess.Popen([*with_own_etc(tmp_path, resolver), sys.executable, silent],
                          stdout=subprocess.PIPE) as server:
        try:
            assert server.stdout.readline() == b"ready\n"
            enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--mount", f"--wd={work}",
                     "--preserve-credentials"]
            (work / "data").write_bytes(DATA)
            started = time.monotonic()
            result = Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env)(
                "-add", "-recipient=ann", "-crl=ocsp", "-timeout=3", "x.zip", "data", status=1)
            # The name server's own time-out is ten times as long.
            assert time.monotonic() - started < 3 * 5
            assert UNCHECKED.format("ann") in flat(result.err), result.err
        finally:
            server.kill()


@pytest.mark.parametrize("directory", ["-ldap=directory.example.org:{}", "-keyserver=directory.example.org:{}",
                                       "-ldap=directory.example.org:{},ssl", "-ldap=127.0.0.1:{},gss"])
def test_a_directory_is_given_up_at_the_timeout_where_the_name_server_keeps_silent(brevikc, work, tmp_path, directory):
    # The machine's own name, which the directory client looks up when it starts, is known to no file either.
    files = {"resolv.conf": "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n",
             "hosts": "127.0.0.1 localhost directory.example.org\n"}
    silent = Path(__file__).parent / "servers/silent_name_server.py"
    with subprocess.Popen([*with_own_etc(tmp_path, files), sys.executable, silent], stdout=subprocess.PIPE) as server:
        enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--mount", f"--wd={work}",
                 "--preserve-credentials"]
        # A directory that takes the connection and answers nothing.
        listen = "import socket,time; s=socket.create_server(('127.0.0.1', 0)); print(s.getsockname()[1], flush=True)"
        try:
            assert server.stdout.readline() == b"ready\n"
            with subprocess.Popen([*enter, sys.executable, "-c", listen + "; time.sleep(120)"],
                                  stdout=subprocess.PIPE) as stalled:
                try:
                    port = int(stalled.stdout.readline())
                    (work / "data").write_bytes(DATA)
                    started = time.monotonic()
                    result = Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env)(
                        "-add", directory.format(port), "-timeout=3", "-recipient=ceo@example.com",
                        "x.pgp" if "-keyserver" in directory else "x.zip", "data", status=1, timeout=120)
                    # The name server's own time-out is ten times as long.
                    assert time.monotonic() - started < 3 * 5
                    assert "Error: Timed out" in " ".join(result.err.split()), result.err
                finally:
                    stalled.kill()
        finally:
            server.kill()


def test_an_interrupt_ends_an_ocsp_wait_at_once(brevikc, signed, stalling, work):
    process = subprocess.Popen(brevikc.argv("-test", "-crl=ocsp", "-timeout=200", "x.zip"), cwd=work,
                               env=brevikc.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        for _ in range(600):
            if stalling.connections:
                break
            time.sleep(0.05)
        assert stalling.connections
        process.send_signal(signal.SIGINT)
        output, _ = process.communicate(timeout=30)
    finally:
        process.kill()
        process.wait()
    assert process.returncode == 255, output


def test_a_recipient_from_a_directory_that_no_trusted_root_signed_gets_a_warning(brevikc, vxcerttool, issuer, work):
    (work / "data").write_bytes(DATA)
    vxcerttool("-add", issuer.folder / "root.pem")
    der = lambda name: subprocess.run(["openssl", "x509", "-in", issuer.folder / f"{name}.pem", "-outform", "DER"],
                                      check=True, capture_output=True).stdout
    # The attacker's own root signs the certificate for the chief's address; the company's root signs the real one.
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "evil.key", "-out",
                    "evil.pem", "-subj", "/CN=ceo/emailAddress=ceo@example.com"], cwd=issuer.folder, check=True,
                   capture_output=True)
    issuer("ceo")
    for name, status in (("evil", 1), ("ceo", 0)):
        directory = ScriptedDirectory(certificate=der(name))
        try:
            result = brevikc("-add", f"-ldap=127.0.0.1:{directory.port}/o=example", "-recipient=ceo@example.com",
                             f"{name}.zip", "data", status=status)
        finally:
            directory.close()
        assert ("Warning! Certificate not trusted!" in result.text) == (status == 1), result.text
        assert (work / f"{name}.zip").exists()

    # What the user stored is taken as it stands.
    vxcerttool("-add", "-store", "addressbook", issuer.folder / "evil.pem")
    result = brevikc("-add", "-recipient=ceo@example.com", "stored.zip", "data")
    assert "not trusted" not in result.text


OCSP_PORT = 8888


@pytest.fixture
def revoking(tmp_path, vxcerttool, brevikc):
    """Ann, Bob and Carl under a root that has revoked Bob, both in a list that the database holds and by a responder
    in a private network, which knows Ann and Bob but not Carl; the keys of Bob and Carl are in the database too, and
    stale.crl beside root.crl is a list of the same that is past its next update. Returns the archiver in that
    network."""
    folder = tmp_path / "authority"
    folder.mkdir()
    (folder / "ca.cnf").write_text("[ca]\ndefault_ca=c\n[c]\ndatabase=index\ndefault_md=sha256\ndefault_crl_days=9\n")
    script = f"""
        openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj /CN=Root -days 3000
        for name in ann bob carl; do
            openssl req -x509 -newkey rsa:2048 -nodes -keyout $name.key -out $name.pem -days 2000 \
                -subj /CN=$name/emailAddress=$name@example.com -CA root.pem -CAkey root.key \
                -addext basicConstraints=CA:false -addext keyUsage=digitalSignature,keyEncipherment \
                -addext authorityInfoAccess=OCSP\\;URI:http://127.0.0.1:{OCSP_PORT}
        done
        touch index
        openssl ca -config ca.cnf -cert root.pem -keyfile root.key -revoke bob.pem
        openssl ca -config ca.cnf -cert root.pem -keyfile root.key -valid ann.pem
        openssl ca -config ca.cnf -cert root.pem -keyfile root.key -gencrl -out root.crl
        openssl ca -config ca.cnf -cert root.pem -keyfile root.key -gencrl -out stale.crl \
            -crl_lastupdate 20200101000000Z -crl_nextupdate 20200201000000Z
        for name in bob carl; do
            openssl pkcs12 -export -in $name.pem -inkey $name.key -passout pass:transit -out $name.p12
        done
    """
    subprocess.run(["sh", "-ec", script], cwd=folder, check=True, capture_output=True)
    vxcerttool("-add", folder / "root.pem")
    vxcerttool("-add", "-store", "addressbook", folder / "ann.pem")
    for name in ("bob", "carl"):
        vxcerttool("-add", "-passin", "transit", "-passout", "at-rest", folder / f"{name}.p12")

    responder = ["openssl", "ocsp", "-index", "index", "-port", str(OCSP_PORT), "-rsigner", "root.pem", "-rkey",
                 "root.key", "-CA", "root.pem", "-ignore_err"]
    script = 'ip link set lo up && exec "$@"'
    with subprocess.Popen(["unshare", "--user", "--map-root-user", "--net", "sh", "-c", script, "sh", *responder],
                          cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as server:
        assert b"waiting for OCSP client connections" in server.stderr.readline()
        enter = ["nsenter", f"--target={server.pid}", "--user", "--net", "--preserve-credentials"]
        yield Program([*enter, *brevikc.command], brevikc.cwd, brevikc.env), folder / "root.crl"
        server.kill()


@pytest.mark.parametrize("check", ["-crl", "-crl=ocsp", "-crl=all"])
def test_a_revoked_certificate_is_neither_encrypted_for_nor_signed_with(revoking, vxcerttool, peer, work, check):
    brevikc, revocations = revoking
    (work / "data").write_bytes(DATA)
    if check != "-crl=ocsp":
        vxcerttool("-add", revocations)

    # Without a check Bob is taken in silence.
    brevikc("-add", "-recipient=bob", "-sign", "-certificate=bob", "-keypassphrase=at-rest", "plain.zip", "data")
    assert peer("unzip", "-P", "", "-p", "plain.zip", status=None).data != DATA
    assert "signed by: bob" in brevikc("-test", "-keypassphrase=at-rest", "plain.zip").out
    # Bob's own key still opens what was encrypted for it before, and only the signature gets the warning.
    result = brevikc("-extract", "-recipient=bob", "-keypassphrase=at-rest", check, "plain.zip", "out/", status=1)
    assert (work / "out/data").read_bytes() == DATA
    assert "(W42) Warning! Certificate was revoked!\n" in result.err and "revoked! bob" not in result.err

    result = brevikc("-add", "-recipient=bob", "-recipient=ann", check, "x.zip", "data", status=1)
    assert result.err.count("(W42) Warning! Certificate was revoked! bob") == 1, result.err
    assert "(W42) Warning! Certificate was revoked! ann" not in result.err
    result = brevikc("-add", "-recipient=bob", check, "y.zip", "data", status=1)
    refused = "(W47) Warning! None of the recipients given can be used: bob. The archive is not encrypted."
    assert "(W42)" in result.err and refused in flat(result.err), result.err
    assert peer("unzip", "-p", "y.zip").data == DATA
    # With a passphrase the archive is still encrypted, with that alone.
    result = brevikc("-add", "-recipient=bob", "-passphrase=long enough", check, "p.zip", "data", status=1)
    assert "can be used: bob. Only the passphrase encrypts the archive." in flat(result.err), result.err
    assert peer("7z", "e", "-so", "-plong enough", "p.zip").data == DATA

    result = brevikc("-add", "-sign", "-certificate=bob", "-keypassphrase=at-rest", check, "z.zip", "data", status=1)
    assert "(W42) Warning! Certificate was revoked! bob" in result.err
    assert "signed by" not in brevikc("-test", "z.zip").out


UNCHECKED = "(W107) Warning! Revocation could not be checked, the certificate is taken as not revoked: {}"
OUT_OF_DATE = "(W108) Warning! Revocation list is past its next update, for the certificate: {}"


def flat(text):
    """The text with its lines joined, as long messages are wrapped."""
    return " ".join(text.split())


def test_the_responder_vouches_for_what_it_knows_and_what_it_does_not_know_is_said(revoking, work):
    brevikc, _ = revoking
    (work / "data").write_bytes(DATA)
    assert brevikc("-add", "-recipient=ann", "-crl=ocsp", "a.zip", "data").err == ""
    result = brevikc("-add", "-recipient=carl", "-recipient=ann", "-crl=ocsp", "c.zip", "data", status=1)
    assert flat(result.err).count(UNCHECKED.format("carl")) == 1, flat(result.err)
    assert "ann" not in flat(result.err)

    result = brevikc("-add", "-sign", "-certificate=carl", "-keypassphrase=at-rest", "-crl=ocsp", "s.zip", "data",
                     status=1)
    assert UNCHECKED.format("carl") in flat(result.err)
    result = brevikc("-test", "-authenticate", "-crl=ocsp", "s.zip", status=1)
    assert "signed by: carl" in result.out and UNCHECKED.format("carl") in flat(result.err)


def test_a_revocation_list_past_its_next_update_is_said_and_vouches_for_nothing(revoking, vxcerttool, work):
    brevikc, revocations = revoking
    vxcerttool("-add", revocations.parent / "stale.crl")
    (work / "data").write_bytes(DATA)

    signing = ("-sign", "-certificate=carl", "-keypassphrase=at-rest")
    for name, run in (("ann", ("-add", "-crl", "-recipient=ann", "x.zip", "data")),
                      ("carl", ("-add", "-crl", *signing, "s.zip", "data")), ("carl", ("-test", "-crl", "s.zip"))):
        result = brevikc(*run, status=1)
        assert OUT_OF_DATE.format(name) in flat(result.err) and UNCHECKED.format(name) in flat(result.err)

    # The responder's answer vouches for Ann; the list is still said to be out of date.
    result = brevikc("-add", "-recipient=ann", "-crl=all", "y.zip", "data", status=1)
    assert OUT_OF_DATE.format("ann") in flat(result.err) and "(W107)" not in flat(result.err)
    # What the list revokes stays revoked.
    result = brevikc("-add", "-recipient=bob", "-recipient=ann", "-crl", "z.zip", "data", status=1)
    assert "(W42) Warning! Certificate was revoked! bob" in flat(result.err)
    assert OUT_OF_DATE.format("bob") in flat(result.err)


class MisbehavingResponder:
    """An OCSP responder on loopback that answers each request with what `answer(request)` returns: an HTTP status and
    a body, or None to keep silent."""

    def __init__(self, answer):
        self.answer = answer
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.url = f"http://127.0.0.1:{self.listener.getsockname()[1]}"
        self.connections = []
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections.append(connection)
            threading.Thread(target=self.reply, args=(connection,), daemon=True).start()

    def reply(self, connection):
        try:
            with connection.makefile("rb") as request:
                length = 0
                while line := request.readline().strip():
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value)
                answer = self.answer(request.read(length))
            if answer is not None:
                status, body = answer
                connection.sendall(b"HTTP/1.0 %d Answer\r\nContent-Type: application/ocsp-response\r\n"
                                   b"Content-Length: %d\r\n\r\n%s" % (status, len(body), body))
                connection.close()
        except OSError:
            pass

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()


def ocsp_status(code):
    """An answer without a body: only the responder's status, such as 3 for tryLater."""
    return lambda folder: lambda request: (200, bytes([0x30, 0x03, 0x0A, 0x01, code]))


def signed_by(signer, index):
    """The answer of openssl's responder for the certificates of `index`, signed by `signer`."""
    def answer(folder, request):
        (folder / "request.der").write_bytes(request)
        subprocess.run(["openssl", "ocsp", "-index", index, "-CA", "root.pem", "-rsigner", f"{signer}.pem", "-rkey",
                        f"{signer}.key", "-reqin", "request.der", "-respout", "answer.der"],
                       cwd=folder, check=True, capture_output=True)
        return 200, (folder / "answer.der").read_bytes()
    return lambda folder: lambda request: answer(folder, request)


MISBEHAVIOURS = {
    "stalls": lambda folder: lambda request: None,
    "random-bytes": lambda folder: lambda request: (200, os.urandom(300)),
    "tryLater": ocsp_status(3),
    "internalError": ocsp_status(2),
    "unauthorized": ocsp_status(6),
    "http-500": lambda folder: lambda request: (500, b"no"),
    "not-listening": None,
    # The impostor has the authority's name, not its key, and says that Bob is good.
    "forged": signed_by("impostor", "good"),
    "unknown": signed_by("root", "empty"),
    # Bob names no responder, and no list is stored: there was nothing to ask.
    "names-none": None,
}


@pytest.mark.parametrize("misbehaviour", MISBEHAVIOURS)
def test_a_responder_that_gives_no_answer_leaves_bob_unchecked_and_says_so(brevikc, vxcerttool, issuer, peer, work,
                                                                         misbehaviour):
    make = MISBEHAVIOURS[misbehaviour]
    folder = issuer.folder
    responder = MisbehavingResponder(make(folder) if make else lambda request: None)
    if not make:
        responder.close()
    try:
        vxcerttool("-add", folder / "root.pem")
        issuer("bob", *([] if misbehaviour == "names-none" else [f"authorityInfoAccess=OCSP;URI:{responder.url}"]))
        issuer("impostor")
        (folder / "ca.cnf").write_text("[ca]\ndefault_ca=c\n[c]\ndatabase=good\ndefault_md=sha256\n")
        script = """
            openssl req -x509 -newkey rsa:2048 -nodes -keyout impostor.key -out impostor.pem -subj /CN=Root
            touch good empty
            openssl ca -config ca.cnf -cert root.pem -keyfile root.key -valid bob.pem
            openssl pkcs12 -export -in bob.pem -inkey bob.key -passout pass:transit -out bob.p12
        """
        subprocess.run(["sh", "-ec", script], cwd=folder, check=True, capture_output=True)
        vxcerttool("-add", "-passin", "transit", "-passout", "at-rest", folder / "bob.p12")
        (work / "data").write_bytes(DATA)
        unchecked = UNCHECKED.format("bob")
        checking = ("-crl=ocsp", "-timeout=2")

        result = brevikc("-add", "-recipient=bob", *checking, "x.zip", "data", status=1, timeout=60)
        assert unchecked in flat(result.err) and "(W42)" not in flat(result.err)
        assert peer("unzip", "-P", "", "-p", "x.zip", status=None).data != DATA
        result = brevikc("-extract", "-recipient=bob", "-keypassphrase=at-rest", "x.zip", "out/")
        assert (work / "out/data").read_bytes() == DATA

        result = brevikc("-add", "-sign", "-certificate=bob", "-keypassphrase=at-rest", *checking, "s.zip", "data",
                         status=1, timeout=60)
        assert unchecked in flat(result.err)
        result = brevikc("-test", "-authenticate", *checking, "s.zip", status=1, timeout=60)
        assert "signed by: bob" in result.out and unchecked in flat(result.err)
    finally:
        responder.close()


def test_a_run_that_uses_no_certificate_asks_no_responder(brevikc, vxcerttool, issuer, work):
    # Five keys of one's own name a responder that keeps silent; the archive is neither signed nor encrypted.
    responder = MisbehavingResponder(lambda request: None)
    try:
        vxcerttool("-add", issuer.folder / "root.pem")
        for n in range(5):
            issuer(f"own{n}", f"authorityInfoAccess=OCSP;URI:{responder.url}")
            subprocess.run(["openssl", "pkcs12", "-export", "-in", f"own{n}.pem", "-inkey", f"own{n}.key", "-passout",
                            "pass:transit", "-out", f"own{n}.p12"], cwd=issuer.folder, check=True)
            vxcerttool("-add", "-passin", "transit", "-passout", "at-rest", issuer.folder / f"own{n}.p12")
        (work / "data").write_bytes(DATA)
        brevikc("-add", "x.zip", "data")

        for run in (("-view", "x.zip"), ("-test", "x.zip"), ("-extract", "x.zip", "out/"), ("x.zip",),
                    ("-add", "y.zip", "data")):
            # A question to the silent responder would wait the whole minute, which load cannot make of a run.
            started = time.monotonic()
            result = brevikc(*run, "-crl=ocsp", "-timeout=60", timeout=180)
            assert time.monotonic() - started < 30, run
            assert "(W107)" not in result.err and not responder.connections, run
        assert (work / "out/data").read_bytes() == DATA

        # A run that signs asks about the key that it signs with, and so does the check of what it signed.
        result = brevikc("-add", "-sign", "-certificate=own3", "-keypassphrase=at-rest", "-crl=ocsp", "-timeout=2",
                         "s.zip", "data", status=1, timeout=60)
        assert UNCHECKED.format("own3") in flat(result.err) and accepted(responder, 1) == 1
        result = brevikc("-test", "-authenticate", "-crl=ocsp", "-timeout=2", "s.zip", status=1, timeout=60)
        assert UNCHECKED.format("own3") in flat(result.err) and accepted(responder, 2) == 2
    finally:
        responder.close()


LIST_SCOPES = {
    "onlyCA": "issuingDistributionPoint=critical,@onlyCA_scope\n[onlyCA_scope]\nonlyCA=TRUE",
    "onlyuser": "issuingDistributionPoint=critical,@onlyuser_scope\n[onlyuser_scope]\nonlyuser=TRUE",
    "reasons": "issuingDistributionPoint=critical,@reasons_scope\n[reasons_scope]\nonlysomereasons=keyCompromise",
    "indirect": "issuingDistributionPoint=critical,@indirect_scope\n[indirect_scope]\nindirectCRL=TRUE",
    "samepoint": "issuingDistributionPoint=critical,@samepoint_scope\n"
                 "[samepoint_scope]\nfullname=URI:http://127.0.0.1/part1.crl",
    "otherpoint": "issuingDistributionPoint=critical,@otherpoint_scope\n"
                  "[otherpoint_scope]\nfullname=URI:http://127.0.0.1/part2.crl",
    "critical": "1.3.6.1.4.1.99999.1=critical,DER:05:00",
}


@pytest.fixture(scope="module")
def scoped_lists(tmp_path_factory):
    """Root certifies Middle, which certifies Ann, Carl and Eve, whom it has revoked; the leaves name part1.crl as where
    their lists are. NAME.crl is the whole list of each authority, NAME-SCOPE.crl one limited as LIST_SCOPES says,
    middle-future.crl one issued in 2089, and middle-critical-entry.crl one whose entry for Eve bears an extension that
    no one knows, marked critical. middle-lame.pem certifies Middle's key again, for all but signing lists."""
    folder = tmp_path_factory.mktemp("scoped")
    sections = "".join(f"[{name}]\n{lines}\n" for name, lines in LIST_SCOPES.items())
    for name in ("root", "middle"):
        (folder / f"{name}.cnf").write_text(f"[ca]\ndefault_ca=c\n[c]\ndatabase={name}.index\ndefault_md=sha256\n"
                                            f"default_crl_days=9\n{sections}")
    script = f"""
        openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj /CN=Root -days 3000
        openssl req -x509 -newkey rsa:2048 -nodes -keyout middle.key -out middle.pem -subj /CN=Middle -days 2500 \
            -CA root.pem -CAkey root.key -addext basicConstraints=critical,CA:true -addext keyUsage=keyCertSign,cRLSign
        openssl req -x509 -key middle.key -out middle-lame.pem -subj /CN=Middle -days 2500 -CA root.pem -CAkey root.key \
            -addext basicConstraints=critical,CA:true -addext keyUsage=keyCertSign
        for name in ann carl eve; do
            openssl req -x509 -newkey rsa:2048 -nodes -keyout $name.key -out $name.pem -days 2000 \
                -subj /CN=$name/emailAddress=$name@example.com -CA middle.pem -CAkey middle.key \
                -addext basicConstraints=CA:false -addext keyUsage=digitalSignature,keyEncipherment \
                -addext crlDistributionPoints=URI:http://127.0.0.1/part1.crl
        done
        openssl pkcs12 -export -in carl.pem -inkey carl.key -passout pass:transit -out carl.p12
        touch root.index middle.index
        openssl ca -config middle.cnf -cert middle.pem -keyfile middle.key -revoke eve.pem
        for name in root middle; do
            openssl ca -config $name.cnf -cert $name.pem -keyfile $name.key -gencrl -out $name.crl
            for scope in {" ".join(LIST_SCOPES)}; do
                openssl ca -config $name.cnf -cert $name.pem -keyfile $name.key -gencrl -crlexts $scope \
                    -out $name-$scope.crl
            done
        done
        openssl ca -config middle.cnf -cert middle.pem -keyfile middle.key -gencrl -out middle-future.crl \
            -crl_lastupdate 20890101000000Z -crl_nextupdate 20890201000000Z
    """
    subprocess.run(["sh", "-ec", script], cwd=folder, check=True, capture_output=True)

    middle = x509.load_pem_x509_certificate((folder / "middle.pem").read_bytes())
    eve = x509.load_pem_x509_certificate((folder / "eve.pem").read_bytes())
    key = serialization.load_pem_private_key((folder / "middle.key").read_bytes(), None)
    now = datetime.datetime.now(datetime.timezone.utc) - datetime.timedelta(minutes=1)
    unknown = x509.UnrecognizedExtension(x509.ObjectIdentifier("1.3.6.1.4.1.99999.2"), b"\x05\x00")
    entry = x509.RevokedCertificateBuilder().serial_number(eve.serial_number).revocation_date(now)
    crl = (x509.CertificateRevocationListBuilder().issuer_name(middle.subject).last_update(now)
           .next_update(now + datetime.timedelta(days=9))
           .add_revoked_certificate(entry.add_extension(unknown, critical=True).build()).sign(key, hashes.SHA256()))
    (folder / "middle-critical-entry.crl").write_bytes(crl.public_bytes(serialization.Encoding.PEM))
    return folder


def test_a_list_signed_by_a_key_that_may_not_sign_lists_vouches_for_nothing(brevikc, vxcerttool, peer, scoped_lists,
                                                                           work):
    folder = scoped_lists
    lists = [folder / "root.crl", folder / "middle.crl"]
    verdict = subprocess.run(["openssl", "verify", "-crl_check_all", "-CAfile", "root.pem", "-untrusted",
                              "middle-lame.pem", *(word for each in lists for word in ("-CRLfile", each)), "ann.pem"],
                             cwd=folder, capture_output=True)
    assert verdict.returncode != 0 and b"CRL signing" in verdict.stdout + verdict.stderr, verdict.stdout + verdict.stderr

    vxcerttool("-add", folder / "root.pem")
    vxcerttool("-add", "-store", "ca", folder / "middle-lame.pem")
    for name in ("ann", "eve"):
        vxcerttool("-add", "-store", "addressbook", folder / f"{name}.pem")
    for each in lists:
        vxcerttool("-add", each)
    (work / "data").write_bytes(DATA)
    result = brevikc("-add", "-crl", "-recipient=ann", "x.zip", "data", status=1)
    assert UNCHECKED.format("ann") in flat(result.err), result.err
    # What the key signed as revoked is no less revoked.
    result = brevikc("-add", "-crl", "-recipient=eve", "-recipient=ann", "y.zip", "data", status=1)
    assert "(W42) Warning! Certificate was revoked! eve" in flat(result.err)


@pytest.mark.parametrize("authority, scope, covers", [
    ("root", "onlyCA", True), ("root", "onlyuser", False), ("middle", "onlyCA", False), ("middle", "onlyuser", True),
    ("middle", "reasons", False), ("middle", "indirect", False), ("middle", "samepoint", True),
    ("middle", "otherpoint", False), ("middle", "critical", False), ("middle", "critical-entry", False),
    ("middle", "future", False),
])
def test_a_revocation_list_vouches_only_for_what_it_covers(brevikc, vxcerttool, peer, scoped_lists, work, authority,
                                                           scope, covers):
    folder = scoped_lists
    lists = [folder / f"{name}-{scope}.crl" if name == authority else folder / f"{name}.crl"
             for name in ("root", "middle")]
    # The fixture itself, as a peer judges it.
    verdict = subprocess.run(["openssl", "verify", "-crl_check_all", "-CAfile", "root.pem", "-untrusted", "middle.pem",
                              *(word for each in lists for word in ("-CRLfile", each)), "ann.pem"],
                             cwd=folder, capture_output=True)
    assert (verdict.returncode == 0) == covers, verdict.stdout + verdict.stderr

    vxcerttool("-add", folder / "root.pem")
    vxcerttool("-add", "-store", "ca", folder / "middle.pem")
    for name in ("ann", "eve"):
        vxcerttool("-add", "-store", "addressbook", folder / f"{name}.pem")
    vxcerttool("-add", "-passin", "transit", "-passout", "at-rest", folder / "carl.p12")
    (work / "data").write_bytes(DATA)
    brevikc("-add", "-sign", "-certificate=carl", "-keypassphrase=at-rest", "s.zip", "data")
    for each in lists:
        vxcerttool("-add", each)

    result = brevikc("-add", "-crl", "-recipient=ann", "x.zip", "data", status=0 if covers else 1)
    assert (UNCHECKED.format("ann") in flat(result.err)) != covers, result.err
    assert peer("unzip", "-P", "", "-p", "x.zip", status=None).data != DATA
    result = brevikc("-test", "-authenticate", "-crl", "s.zip", status=0 if covers else 1)
    assert "signed by: carl" in result.out
    assert (UNCHECKED.format("carl") in flat(result.err)) != covers, result.err
    # What a list that the authority signed revokes stays revoked, whatever it covers.
    result = brevikc("-add", "-crl", "-recipient=eve", "-recipient=ann", "y.zip", "data", status=1)
    assert "(W42) Warning! Certificate was revoked! eve" in flat(result.err)
