"""A server on a free port of the loopback address, which it prints, that greets each client as an SSH server does and
then drops the connection; given "stall", it keeps the connection and never says more."""

import socket
import sys

stalls = sys.argv[1:] == ["stall"]
with socket.create_server(("127.0.0.1", 0)) as server:
    print(server.getsockname()[1], flush=True)
    clients = []
    while True:
        client, _ = server.accept()
        client.sendall(b"SSH-2.0-OpenSSH_9.2\r\n")
        if stalls:
            clients.append(client)
            continue
        with client:
            client.recv(4096)
