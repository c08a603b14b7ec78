"""A server on a free port of the loopback address, which it prints, that greets each client as an SSH server does and
then drops the connection."""

import socket

with socket.create_server(("127.0.0.1", 0)) as server:
    print(server.getsockname()[1], flush=True)
    while True:
        client, _ = server.accept()
        with client:
            client.sendall(b"SSH-2.0-OpenSSH_9.2\r\n")
            client.recv(4096)
