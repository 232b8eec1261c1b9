#!/usr/bin/env python3
"""Test object store for Chromalyne: PUT, GET and DELETE of "/bucket/object" on 127.0.0.1.

Every request must carry a signed query as the real store expects it:
    ?GoogleAccessId=<id>&Expires=<unix time>&Signature=<base64, URL-encoded>
where the signature is RSA PKCS#1 v1.5 / SHA-256 over the string to sign
    VERB \n Content-MD5 \n Content-Type \n Expires \n [x-goog-* headers] /bucket/object
built from what the request really carries (so a Content-Type the client did not sign makes
the signature fail). It is verified with the public half of the service-account key.

Objects live on disk: <root>/<bucket>/<object name, percent-encoded>.

Misbehaviour on request, chosen by the start of the object name (the URL is checked first):
    stall~...      the store never answers (after reading a PUT body)
    stallbody~...  GET: headers and half the body, then nothing more
    fail~...       500 Internal Server Error
    slow~...       GET: the body in 20 pieces, 100 ms apart
    truncate~...   GET: Content-Length of the whole body, half the body, then the connection closes
    chunked~...    GET: the body with chunked transfer encoding
Unsigned control endpoints: GET /_control/health, GET /_control/requests (the last 500
requests: method, path without query, headers).
"""

import argparse
import base64
import collections
import http.server
import json
import os
import re
import ssl
import sys
import tempfile
import threading
import time
import urllib.parse

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding

BUCKET_RE = re.compile(r"^[a-z0-9][a-z0-9._-]{1,220}$")
MAGIC_RE = re.compile(r"^(stall|stallbody|fail|slow|truncate|chunked)~")
STALL_LIMIT_S = 120


class Store:
    def __init__(self, root, access_id, public_key):
        self.root = root
        self.access_id = access_id
        self.public_key = public_key
        self.log = collections.deque(maxlen=500)
        self.lock = threading.Lock()

    def path_of(self, bucket, name):
        return os.path.join(self.root, bucket, urllib.parse.quote(name, safe=""))


def error_xml(code, message, extra=""):
    return ("<?xml version='1.0' encoding='UTF-8'?><Error><Code>%s</Code><Message>%s</Message>%s</Error>"
            % (code, message, extra)).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ChromalyneTestStore/1"
    store = None  # set by main

    def setup(self):
        super().setup()
        # The TLS handshake runs here, on the connection's own thread.
        if isinstance(self.connection, ssl.SSLSocket):
            self.connection.settimeout(30)
            self.connection.do_handshake()
            self.connection.settimeout(None)

    def log_message(self, fmt, *args):
        # Never print the query: it holds a signature.
        sys.stderr.write("objectstore: %s %s\n" % (self.command, self.path.split("?", 1)[0]))

    # -- helpers ---------------------------------------------------------------------------
    def send_body(self, status, body, content_type="application/xml; charset=UTF-8"):
        self.send_response(status)
        if body:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and self.command != "HEAD":
            self.wfile.write(body)

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip(), 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length", "0") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def stall(self):
        time.sleep(STALL_LIMIT_S)
        self.close_connection = True

    def check_signature(self, verb, bucket, name, query):
        """Returns None when the URL is good, else (status, code, message)."""
        pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
        keys = [k for k, _ in pairs]
        wanted = {"GoogleAccessId", "Expires", "Signature"}
        if len(keys) != len(set(keys)) or not wanted.issubset(set(keys)):
            return (400, "MissingSecurityHeader", "The signed query is incomplete.")
        q = dict(pairs)
        if q["GoogleAccessId"] != self.store.access_id:
            return (403, "InvalidAccessId", "Unknown service account.")
        if not re.fullmatch(r"[0-9]{1,12}", q["Expires"]):
            return (400, "InvalidArgument", "Expires is not a number.")
        if int(q["Expires"]) < int(time.time()):
            return (400, "ExpiredToken", "The signed URL has expired.")
        ext = sorted((k.lower(), v.strip()) for k, v in self.headers.items()
                     if k.lower().startswith("x-goog-"))
        to_sign = "%s\n%s\n%s\n%s\n%s/%s/%s" % (
            verb, self.headers.get("Content-MD5", ""), self.headers.get("Content-Type", ""),
            q["Expires"], "".join("%s:%s\n" % kv for kv in ext), bucket, name)
        try:
            signature = base64.b64decode(q["Signature"], validate=True)
            self.store.public_key.verify(signature, to_sign.encode("utf-8"),
                                         padding.PKCS1v15(), hashes.SHA256())
        except (InvalidSignature, ValueError):
            return (403, "SignatureDoesNotMatch",
                    "The request signature we calculated does not match the signature you provided.")
        return None

    # -- verbs -----------------------------------------------------------------------------
    def handle_verb(self, verb):
        raw_path, _, query = self.path.partition("?")
        path = urllib.parse.unquote(raw_path)
        with self.store.lock:
            self.store.log.append({"method": verb, "path": path,
                                   "headers": {k: v for k, v in self.headers.items()}})
        if path.startswith("/_control/"):
            return self.control(verb, path)
        body = self.read_body() if verb == "PUT" else b""

        parts = path.lstrip("/").split("/", 1)
        if len(parts) != 2 or not parts[1] or not BUCKET_RE.match(parts[0]):
            return self.send_body(400, error_xml("InvalidURI", "Expected /bucket/object."))
        bucket, name = parts
        if name in (".", "..") or "\0" in name:
            return self.send_body(400, error_xml("InvalidURI", "Bad object name."))
        refused = self.check_signature(verb, bucket, name, query)
        if refused:
            status, code, message = refused
            return self.send_body(status, error_xml(code, message))

        magic = MAGIC_RE.match(name)
        magic = magic.group(1) if magic else None
        if magic == "stall":
            return self.stall()
        if magic == "fail":
            return self.send_body(500, error_xml("InternalError", "Failure on request."))

        target = self.store.path_of(bucket, name)
        if verb == "PUT":
            os.makedirs(os.path.dirname(target), exist_ok=True)
            fd, tmp = tempfile.mkstemp(dir=os.path.dirname(target), prefix=".upload-")
            with os.fdopen(fd, "wb") as f:
                f.write(body)
            os.replace(tmp, target)
            return self.send_body(200, b"")
        if verb == "DELETE":
            try:
                os.remove(target)
            except FileNotFoundError:
                return self.send_body(404, error_xml("NoSuchKey", "The specified key does not exist."))
            return self.send_body(204, b"")
        # GET
        try:
            with open(target, "rb") as f:
                data = f.read()
        except (FileNotFoundError, IsADirectoryError):
            return self.send_body(404, error_xml("NoSuchKey", "The specified key does not exist."))
        return self.send_object(data, magic)

    def send_object(self, data, magic):
        ctype = "application/octet-stream"
        if magic == "chunked":
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            step = max(1, len(data) // 4)
            for i in range(0, len(data), step):
                piece = data[i:i + step]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if magic in ("stallbody", "truncate"):
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            if magic == "stallbody":
                return self.stall()
            self.close_connection = True
            return
        if magic == "slow":
            step = max(1, len(data) // 20)
            for i in range(0, len(data), step):
                self.wfile.write(data[i:i + step])
                self.wfile.flush()
                time.sleep(0.1)
            return
        self.wfile.write(data)

    def control(self, verb, path):
        if verb == "GET" and path == "/_control/health":
            return self.send_body(200, b"ok", "text/plain")
        if verb == "GET" and path == "/_control/requests":
            with self.store.lock:
                entries = list(self.store.log)
            return self.send_body(200, json.dumps(entries).encode(), "application/json")
        return self.send_body(404, error_xml("NoSuchControl", "Unknown control endpoint."))

    def do_GET(self):
        self.handle_verb("GET")

    def do_PUT(self):
        self.handle_verb("PUT")

    def do_DELETE(self):
        self.handle_verb("DELETE")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64  # sixteen clients connect at once in the tests


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--root", required=True, help="folder of the stored objects")
    ap.add_argument("--public-key", required=True, help="PEM public key of the service account")
    ap.add_argument("--access-id", required=True, help="service-account id expected in GoogleAccessId")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--http-port", type=int, default=28080)
    ap.add_argument("--https-port", type=int, default=28443)
    ap.add_argument("--cert", help="server certificate (PEM) for HTTPS")
    ap.add_argument("--key", help="server private key (PEM) for HTTPS")
    args = ap.parse_args()

    with open(args.public_key, "rb") as f:
        public_key = serialization.load_pem_public_key(f.read())
    os.makedirs(args.root, exist_ok=True)
    Handler.store = Store(args.root, args.access_id, public_key)

    servers = [Server((args.host, args.http_port), Handler)]
    if args.cert and args.key:
        tls = Server((args.host, args.https_port), Handler)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(args.cert, args.key)
        tls.socket = ctx.wrap_socket(tls.socket, server_side=True, do_handshake_on_connect=False)
        servers.append(tls)
    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    for t in threads:
        t.start()
    print("objectstore: listening on %s" % ", ".join("%s:%d" % s.server_address[:2] for s in servers),
          flush=True)
    try:
        for t in threads:
            t.join()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
