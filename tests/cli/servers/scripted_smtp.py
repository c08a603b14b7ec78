"""A mail server on port 25 of its own network that answers one client from a script, and writes down what it sends.

Arguments: the transcript file, then the replies in order, the greeting first; a reply of several lines separates them
with "\n". Each line that the client sends gets the next reply, once the script runs out none. A message is written
down as "<message>", and answered with the next reply after its end.
"""

import socket
import subprocess
import sys

transcript, *replies = sys.argv[1:]
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
with socket.create_server(("127.0.0.1", 25)) as server:
    print("ready", flush=True)
    connection, _ = server.accept()
    with connection, connection.makefile("rb") as client, open(transcript, "w") as log:

        def answer():
            if replies:
                connection.sendall(replies.pop(0).replace("\n", "\r\n").encode() + b"\r\n")

        answer()
        for line in client:
            log.write(line.decode("latin-1").rstrip("\r\n") + "\n")
            log.flush()
            if replies[:1] and replies[0].startswith("354"):
                answer()
                while client.readline() not in (b".\r\n", b""):
                    pass
                log.write("<message>\n")
            answer()
