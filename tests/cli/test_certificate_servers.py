"""Certificate look-ups against servers on loopback that stall, flood or lie."""

import os
import signal
import socket
import subprocess
import threading
import time

import pytest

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


def test_ocsp_responders_that_stall_are_waited_for_no_longer_than_the_time_out(brevikc, signed, stalling):
    # The five addresses of one certificate share the time-out, and a server that kept silent is not asked again.
    brevikc("-add", "-sign=all", "-certificate=ann", "-keypassphrase=at-rest", "-crl=ocsp", "-timeout=2", "x.zip",
            "data", status=None, timeout=60)
    assert len(stalling.connections) == 1
    result = brevikc("-test", "-crl=ocsp", "-timeout=2", "x.zip", status=None, timeout=60)
    assert "signed by: ann" in result.out
    assert len(stalling.connections) == 2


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
