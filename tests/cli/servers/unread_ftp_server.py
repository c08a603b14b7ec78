"""An FTP server on a free port of the loopback address, which it prints, that takes any login and as many bytes of an
upload as its argument says, then says "stalled" and takes no more, neither data nor commands, with both connections
kept open. The system's buffers hold what is sent after that, up to their size."""

import socket
import sys
import threading

limit = int(sys.argv[1])
REPLIES = {"USER": "331 Password, please", "PASS": "230 Logged in", "PWD": '257 "/"', "CWD": "250 Done",
           "TYPE": "200 Done"}

with socket.create_server(("127.0.0.1", 0)) as server, socket.create_server(("127.0.0.1", 0)) as passive:
    print(server.getsockname()[1], flush=True)
    control, _ = server.accept()
    with control, control.makefile("rb") as commands:
        control.sendall(b"220 Ready\r\n")
        for line in commands:
            verb = line.split(b" ")[0].strip().upper().decode()
            if verb == "EPSV":
                reply = f"229 Passive (|||{passive.getsockname()[1]}|)"
            elif verb == "STOR":
                control.sendall(b"150 Go ahead\r\n")
                data, _ = passive.accept()
                taken = 0
                while taken < limit and (block := data.recv(min(65536, limit - taken))):
                    taken += len(block)
                print("stalled", flush=True)
                threading.Event().wait()
            else:
                reply = REPLIES.get(verb, "502 Not here")
            control.sendall(reply.encode() + b"\r\n")
