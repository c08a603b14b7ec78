"""A name server on port 53 of the loopback address of its own network, which takes every question and answers none.
It prints "ready" when it listens."""

import socket
import subprocess

subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as server:
    server.bind(("127.0.0.1", 53))
    print("ready", flush=True)
    while True:
        server.recv(4096)
