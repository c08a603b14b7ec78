"""A mail server on port 25 of its own network, unless told another. It appends each message that it accepts to the file named first, as JSON.

Further arguments: "login" or "plain" (the only mechanism; it then demands a login), "tls=FOLDER" (it offers STARTTLS
with FOLDER's cert.pem and key.pem, demands it, and offers a login only after it), "small" (a low size limit),
"pause" (before it answers a message, print "paused" and wait until a file named like the first, plus ".go", is there),
a number (the port to listen on instead).
The addresses refused@ (and any other whose name begins so), full@ and hangup@ make it refuse the recipient, refuse
the message, and drop the connection;
a message is refused too when it has an attachment whose name begins with "full".
"""

import asyncio
import json
import os
import signal
import ssl
import subprocess
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

log, *modes = sys.argv[1:]


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, options):
        if address.startswith("refused"):
            return "550 No such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if "pause" in modes:
            print("paused", flush=True)
            while not os.path.exists(log + ".go"):
                await asyncio.sleep(0.01)
        if "hangup@example.org" in envelope.rcpt_tos:
            server.transport.abort()
        full = 'filename="full' in envelope.content.decode("latin-1")
        if full or {"full@example.org", "hangup@example.org"} & set(envelope.rcpt_tos):
            return "552 Mailbox full"
        with open(log, "a") as file:
            record = {"from": envelope.mail_from, "to": envelope.rcpt_tos, "data": envelope.content.decode("latin-1")}
            print(json.dumps(record), file=file)
        return "250 OK"


def authenticate(server, session, envelope, mechanism, login):
    return AuthResult(success=(login.login, login.password) == (b"ann", b"s3cret-word"), handled=False)


mechanisms = {mode.upper() for mode in modes} & {"LOGIN", "PLAIN"}
tls = None
for folder in (mode.removeprefix("tls=") for mode in modes if mode.startswith("tls=")):
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(f"{folder}/cert.pem", f"{folder}/key.pem")
subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
Controller(
    Handler(),
    hostname="127.0.0.1",
    port=next((int(mode) for mode in modes if mode.isdigit()), 25),
    server_hostname="mail.example.org",
    ready_timeout=60,
    data_size_limit=2000 if "small" in modes else 10_000_000,
    authenticator=authenticate,
    auth_required=bool(mechanisms),
    auth_require_tls=bool(tls),
    tls_context=tls,
    require_starttls=bool(tls),
    auth_exclude_mechanism={"LOGIN", "PLAIN"} - mechanisms,
).start()
print("ready", flush=True)
signal.pause()
