"""A proxy on a free port of the loopback address, which it prints, to the port of the same address given first. Once
its client has sent as many bytes as the second argument says, it takes no more from it, says "stalled", and keeps the
connection open. With a third argument, a file, it says "paused" instead, and goes on once that file is there. The connections after
the first pass whatever they send."""

import os
import socket
import sys
import threading
import time

port, limit = int(sys.argv[1]), int(sys.argv[2])
go = sys.argv[3] if len(sys.argv) > 3 else None


def pump(source, target, limit=None):
    sent = 0
    while data := source.recv(65536 if limit is None else min(65536, limit - sent)):
        target.sendall(data)
        sent += len(data)
        if sent == limit and go is None:
            print("stalled", flush=True)
            threading.Event().wait()
        elif sent == limit:
            print("paused", flush=True)
            while not os.path.exists(go):
                time.sleep(0.05)
            limit = None


def serve(client, limit):
    upstream = socket.create_connection(("127.0.0.1", port))
    threading.Thread(target=pump, args=(upstream, client), daemon=True).start()
    pump(client, upstream, limit)


with socket.create_server(("127.0.0.1", 0)) as server:
    print(server.getsockname()[1], flush=True)
    for number in range(1 << 30):
        client, _ = server.accept()
        threading.Thread(target=serve, args=(client, limit if number == 0 else None), daemon=True).start()
