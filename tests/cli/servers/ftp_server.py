"""An FTP server on a free port of the loopback address, which it prints. It serves the folder named first.

It drops the connection on a file named hangup.zip, never answers for one named stall.zip, stops for good once it has
taken a megabyte of one named midway.zip, and has no room for one whose name begins with "full". Its greeting holds
the control sequence that clears a terminal. The user "keeper" has
the same password as "ann", and must also give the account "an account"; "keeps", of the same password, may not remove
a file. It says "stalled" when it stalls. Before it
takes the data of the first file whose name begins with "paused.", it says "paused" and waits, for a minute at most,
until there is a file "go" beside the folder that it serves.
"""

import os
import signal
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class Transfer(DTPHandler):
    paused = False

    def handle_read(self):
        if os.path.basename(self.file_obj.name).startswith("paused.") and not Transfer.paused:
            Transfer.paused = True
            print("paused", flush=True)
            go = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "go")
            for _ in range(1200):
                if os.path.exists(go):
                    break
                time.sleep(0.05)
        super().handle_read()
        if os.path.basename(self.file_obj.name) == "midway.zip" and self.tot_bytes_received >= 1 << 20:
            print("stalled", flush=True)
            signal.pause()

    handle_read_event = handle_read  # what the server calls


class Handler(FTPHandler):
    authorizer = DummyAuthorizer()
    dtp_handler = Transfer
    auth_failed_timeout = 0.01
    banner = "ready \x1b[2J"
    proto_cmds = {**FTPHandler.proto_cmds, "ACCT": {"perm": None, "auth": False, "arg": True, "help": "ACCT account"}}
    given_password = None

    def ftp_PASS(self, line):
        if self.username == "keeper" and self.given_password is None:
            self.given_password = line
            self.respond("332 Need account for login.")
        else:
            super().ftp_PASS(line)

    def ftp_ACCT(self, line):
        if self.given_password is None or line != "an account":
            self.respond("530 Wrong account.")
        else:
            self.ftp_PASS(self.given_password)

    def pre_process_command(self, line, command, argument):
        if (command, argument) == ("STOR", "hangup.zip"):
            self.close()
        elif (command, argument) == ("STOR", "stall.zip"):
            print("stalled", flush=True)
        elif command == "STOR" and argument.startswith("full"):
            self.respond("452 No space left on device.")
        else:
            # Like the usual servers, take "~" for the login folder.
            super().pre_process_command(line, command, "/" if argument == "~" else argument)


for user in ("ann", "keeper"):
    Handler.authorizer.add_user(user, "s3cret-word", sys.argv[1], perm="elrmwd")
Handler.authorizer.add_user("keeps", "s3cret-word", sys.argv[1], perm="elrmw")
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
