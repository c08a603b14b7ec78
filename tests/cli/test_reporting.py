"""What a run reports to a real trap receiver, to the system log and to log files."""

import socket
import subprocess
import time

import pytest
from conftest import AS_UNKNOWN_USER, BIN

# Stands in for /dev/log in a mount namespace of its own: a tmpfs over /dev that still has the usual devices.
PRIVATE_SYSTEM_LOG = """
folder=$1; shift
mkdir -p "$folder/dev"
mount --rbind /dev "$folder/dev"
mount -t tmpfs none /dev
for name in null zero full random urandom tty; do touch /dev/$name; mount --bind "$folder/dev/$name" /dev/$name; done
python3 -c '
import socket, sys
receiver = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
receiver.bind("/dev/log")
with open(sys.argv[1], "ab", buffering=0) as out:
    while (line := receiver.recv(65536)) != b"end of the run":
        out.write(line + b"\\n")
' "$folder/syslog.txt" &
while [ ! -S /dev/log ]; do sleep 0.1; done
status=0
"$@" || status=$?
# Datagrams wait in the socket until read: the receiver stops only when it has taken every line before this one.
python3 -c 'import socket; socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM).sendto(b"end of the run", "/dev/log")'
wait $!
exit $status
"""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.fixture
def traps(tmp_path):
    """A trap receiver on loopback: its port and the file of what it received, one trap a line."""
    (tmp_path / "snmptrapd.conf").write_text("disableAuthorization yes\n")
    received = tmp_path / "traps.txt"
    port = free_port()
    daemon = subprocess.Popen(
        [
            *("snmptrapd", "-f", "-n", "-C", "-c", tmp_path / "snmptrapd.conf", "-Lf", received),
            *("-F", "TRAP %v\n", f"udp:127.0.0.1:{port}"),
        ],
        env={"PATH": "/usr/sbin:/usr/bin", "MIBS": "", "SNMP_PERSISTENT_DIR": str(tmp_path)},
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    while "NET-SNMP version" not in (received.read_text() if received.exists() else ""):
        assert daemon.poll() is None, "snmptrapd did not start"
        time.sleep(0.1)
    yield port, received
    daemon.terminate()
    daemon.wait()


SECRETS = {
    "-pass": "Secret1-pass",
    "-keypassphrase": "Secret2-key",
    "-ftp": "u:Secret3-ftp@127.0.0.1:1/in",
    "-ts": "http://u:Secret4-ts@127.0.0.1:1/",
}


def test_traps_and_the_system_log_get_every_line_but_no_secret(traps, tmp_path, work, environment):
    port, received = traps
    (work / "f").write_text("some text\n")
    command = [
        *("unshare", "--user", "--map-root-user", "--mount", "sh", "-ec", PRIVATE_SYSTEM_LOG, "-", tmp_path),
        *(*AS_UNKNOWN_USER, BIN / "brevikc", "-add", "a.zip", "f", "missing"),
        *("-log=run.log,syslog,snmp", "-logerror=errors.log,syslog,snmp", "-logoptions=all"),
        f"-snmptraphost=Secret5-community@127.0.0.1:{port}",
        *(f"{option}={value}" for option, value in SECRETS.items()),
    ]
    run = subprocess.run(command, cwd=work, env=environment, capture_output=True, timeout=300)
    assert run.returncode != 0, "the upload to a closed port must fail"

    system_log = (tmp_path / "syslog.txt").read_text()
    log_files = (work / "run.log").read_text() + (work / "errors.log").read_text()
    deadline = time.monotonic() + 60
    while "Stopped: " not in received.read_text():
        assert time.monotonic() < deadline, "no trap of the run's end arrived"
        time.sleep(0.1)
    trapped = received.read_text()
    for seen in (system_log, trapped):
        assert "Starting: " in seen and "Creating .ZIP: a.zip" in seen and "Stopped: " in seen
        assert "-pass=*** " in seen and "-ftp=u:***@127.0.0.1:1/in" in seen
    assert "BREVIK[" in system_log and "Creating .ZIP: a.zip" in log_files
    for seen in (system_log, trapped, log_files, run.stdout.decode(), run.stderr.decode()):
        assert "Secret" not in seen
