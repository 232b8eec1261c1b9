#!/usr/bin/python3
"""Test SMTP servers on 127.0.0.1 over Debian's python3-aiosmtpd.

Three listeners, all requiring AUTH (LOGIN or PLAIN) with one test account (--user, and any
"<local>+<tag>@<domain>" of it with the same password: a mailbox of its own, for test programs
that run side by side):
  --port-tls        TLS from the first byte, certificate from the test CA
  --port-starttls   plain connection that must be upgraded by STARTTLS, same certificate
  --port-untrusted  TLS from the first byte with a self-signed certificate nobody trusts

Every accepted message is stored in the mailbox's folder (--maildir, or --maildir/<tag>) as
<id>.eml (the bytes received after DATA) with <id>.json beside it (listener port, envelope
sender and recipients, the account that logged in). Every AUTH attempt is appended to the
auth.log of that folder (--maildir's for a login of no mailbox) as one JSON line (port,
mechanism, whether it succeeded, whether the connection was encrypted) - never the secret.
"""
import argparse
import asyncio
import itertools
import json
import os
import re
import ssl
import sys
import time

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

_counter = itertools.count(1)


def mailbox(folder, user, login):
    """The folder of the mailbox `login` names: `folder` for the account itself, `folder/<tag>`
    for "<local>+<tag>@<domain>", None for any other login."""
    if login == user:
        return folder
    local, _, domain = user.partition(b"@")
    m = re.fullmatch(re.escape(local) + rb"\+([A-Za-z0-9_-]{1,64})@" + re.escape(domain), login or b"")
    if not m:
        return None
    box = os.path.join(folder, m.group(1).decode())
    os.makedirs(box, exist_ok=True)
    return box


def _write_atomic(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


class Store:
    def __init__(self, folder, port, user):
        self.folder = folder
        self.port = port
        self.user = user

    async def handle_DATA(self, server, session, envelope):
        ident = f"{time.time_ns()}-{os.getpid()}-{next(_counter)}"
        meta = {
            "port": self.port,
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": session.auth_data.decode("utf-8", "replace")
            if isinstance(session.auth_data, bytes) else None,
        }
        login = session.auth_data if isinstance(session.auth_data, bytes) else None
        base = os.path.join(mailbox(self.folder, self.user, login) or self.folder, ident)
        # Message first, then its metadata: a reader that finds the .json finds the .eml.
        _write_atomic(base + ".eml", envelope.original_content or envelope.content)
        _write_atomic(base + ".json", json.dumps(meta).encode())
        return "250 OK message stored"


class Authenticator:
    def __init__(self, folder, port, user, password):
        self.folder = folder
        self.port = port
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        login = auth_data.login if isinstance(auth_data, LoginPassword) else None
        box = mailbox(self.folder, self.user, login)
        ok = box is not None and auth_data.password == self.password
        encrypted = server.transport is not None and \
            server.transport.get_extra_info("sslcontext") is not None
        with open(os.path.join(box or self.folder, "auth.log"), "a") as f:
            f.write(json.dumps({"port": self.port, "mechanism": mechanism, "ok": ok,
                                "encrypted": encrypted}) + "\n")
        # auth_data becomes session.auth_data: keep the login name only.
        if not ok:
            return AuthResult(success=False, handled=False)
        return AuthResult(success=True, auth_data=auth_data.login)


def server_context(cert, key):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    return ctx


async def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port-tls", type=int, required=True)
    p.add_argument("--port-starttls", type=int, required=True)
    p.add_argument("--port-untrusted", type=int, required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--untrusted-cert", required=True)
    p.add_argument("--untrusted-key", required=True)
    p.add_argument("--maildir", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password-file", required=True)
    a = p.parse_args()

    with open(a.password_file) as f:
        password = f.read().strip()
    os.makedirs(a.maildir, exist_ok=True)
    loop = asyncio.get_running_loop()
    trusted = server_context(a.cert, a.key)
    untrusted = server_context(a.untrusted_cert, a.untrusted_key)

    def factory(port, ctx, implicit):
        def make():
            return SMTP(Store(a.maildir, port, a.user.encode()),
                        hostname="chromalyne-test-smtp",
                        authenticator=Authenticator(a.maildir, port, a.user, password),
                        auth_required=True,
                        # With TLS from the first byte the whole transport is encrypted.
                        auth_require_tls=not implicit,
                        tls_context=None if implicit else ctx,
                        require_starttls=not implicit,
                        data_size_limit=64 * 1024 * 1024,
                        loop=loop)
        return make

    servers = []
    for port, ctx, implicit in ((a.port_tls, trusted, True),
                                (a.port_starttls, trusted, False),
                                (a.port_untrusted, untrusted, True)):
        servers.append(await loop.create_server(
            factory(port, ctx, implicit), "127.0.0.1", port,
            ssl=ctx if implicit else None, reuse_address=True))
    print("ready", flush=True)
    await asyncio.Event().wait()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
