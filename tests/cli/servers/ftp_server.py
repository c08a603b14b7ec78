"""An FTP server on a free port of the loopback address, which it prints. It serves the folder named first.

It drops the connection on a file named hangup.zip, and never answers for one named stall.zip.
"""

import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    authorizer = DummyAuthorizer()
    auth_failed_timeout = 0.01

    def pre_process_command(self, line, command, argument):
        if (command, argument) == ("STOR", "hangup.zip"):
            self.close()
        elif (command, argument) == ("STOR", "stall.zip"):
            print("stalled", flush=True)
        else:
            # Like the usual servers, take "~" for the login folder.
            super().pre_process_command(line, command, "/" if argument == "~" else argument)


Handler.authorizer.add_user("ann", "s3cret-word", sys.argv[1], perm="elrmw")
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
