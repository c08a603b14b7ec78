"""A mail server on port 25 of its own network that answers one client from a script, and writes down what it sends.

Arguments: the transcript file, then the replies in order, the greeting first; a reply of several lines separates them
with "\n". Each line that the client sends gets the next reply, once the script runs out none. A message is written
down as "<message>", and answered with the next reply after its end.

A reply that begins with "slow:" is sent a byte every half second. "<read slowly>" after the reply to DATA is no reply:
it makes the server take the message in at half a megabyte a second.
"""

import socket
import subprocess
import sys
import time

PAUSE = 0.5
BLOCK, BLOCKS_A_SECOND = 16384, 32

transcript, *replies = sys.argv[1:]
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
with socket.create_server(("127.0.0.1", 25)) as server:
    # Else the system would take much of a message in at once, however slowly it is read.
    server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, BLOCK)
    print("ready", flush=True)
    connection, _ = server.accept()
    with connection, connection.makefile("rb") as client, open(transcript, "w") as log:

        def answer():
            if replies:
                reply = replies.pop(0)
                pause = PAUSE if reply.startswith("slow:") else 0
                data = reply.removeprefix("slow:").replace("\n", "\r\n").encode() + b"\r\n"
                for piece in [data[i : i + 1] for i in range(len(data))] if pause else [data]:
                    connection.sendall(piece)
                    time.sleep(pause)

        answer()
        for line in client:
            log.write(line.decode("latin-1").rstrip("\r\n") + "\n")
            log.flush()
            if replies[:1] and replies[0].startswith("354"):
                answer()
                if replies[:1] == ["<read slowly>"]:
                    del replies[0]
                    end = b""
                    while not end.endswith(b"\r\n.\r\n") and (block := client.read1(BLOCK)):
                        end = (end + block)[-5:]
                        time.sleep(1 / BLOCKS_A_SECOND)
                else:
                    while client.readline() not in (b".\r\n", b""):
                        pass
                log.write("<message>\n")
            answer()
