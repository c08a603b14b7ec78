"""A time-stamp authority on loopback that answers with `openssl ts -reply`.

Run it in a folder that holds NAME.pem and NAME.key. It writes its port to the file "port" and serves until its standard
input ends. The address /NAME answers properly, /NAME/replay with its previous answer, and /NAME/forged with a damaged
signature. The latest query and token are left in "query.der" and "token.der".
"""

import http.server
import pathlib
import subprocess
import sys
import threading

CONFIGURATION = """
[tsa]
default_tsa = only
[only]
serial = serial
signer_digest = sha256
default_policy = 1.2.3.4
digests = sha1, sha256, sha384, sha512
"""


def openssl_ts(arguments):
    subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", *arguments.split()], check=True, capture_output=True)


class Authority(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        name, _, fault = self.path[1:].partition("/")
        pathlib.Path("query.der").write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
        if fault != "replay":
            openssl_ts(f"-queryfile query.der -signer {name}.pem -inkey {name}.key -out reply.der")
            openssl_ts("-in reply.der -token_out -out token.der")
        reply = bytearray(pathlib.Path("reply.der").read_bytes())
        if fault == "forged":
            reply[-1] ^= 1
        self.send_response(200)
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *_):
        pass


pathlib.Path("tsa.cnf").write_text(CONFIGURATION)
pathlib.Path("serial").write_text("01\n")
server = http.server.HTTPServer(("127.0.0.1", 0), Authority)
threading.Thread(target=server.serve_forever, daemon=True).start()
pathlib.Path("port.new").write_text(str(server.server_port))
pathlib.Path("port.new").rename("port")
sys.stdin.read()
