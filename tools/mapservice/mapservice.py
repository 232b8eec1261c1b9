#!/usr/bin/env python3
"""Local stand-in of the map service, on 127.0.0.1 only.

Serves, on a plain HTTP port, an HTTPS port (certificate given) and optionally a second HTTPS
port with an untrusted certificate:
  GET /maps/api/js?key=...&sensor=false       the small map script library of maplib.js
  GET /maps/api/place/autocomplete/xml?...    answer of fixtures/index.json "autocomplete"[input]
  GET /maps/api/geocode/xml?...               answer of "geocode"["address=<a>"] or ["latlng=<ll>"]
  GET /Moi.png                                a 30 x 30 marker picture
  GET /lab.html?out=<address>                 a laboratory's web page with one link (id "out")
                                              to the given address
  GET /__requests                             JSON list of every request target received so far
                                              (path and query exactly as sent), oldest first
  GET /__reset                                forgets the recorded requests
Unknown places get an answer with status ZERO_RESULTS. An index entry may name a delay
("delay": {"<key>": milliseconds}) so that tests can make one answer arrive late.
The fixture folder is read again on every request (tests may add their own folder with
--fixtures).

Usage: mapservice.py --http PORT [--https PORT --cert F --key F] [--untrusted PORT
       --ucert F --ukey F] [--fixtures DIR] [--exit-with-stdin]
Port 0 picks a free port; the line "mapservice ready http=P https=P untrusted=P" tells which."""
import argparse
import base64
import html
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ZERO = (b'<?xml version="1.0" encoding="UTF-8"?>\n<GeocodeResponse>\n <status>ZERO_RESULTS</status>\n'
        b'</GeocodeResponse>\n')
# 1 x 1 blue pixel; the page scales it to 30 x 30.
PNG = base64.b64decode("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA"
                       "60e6kgAAAABJRU5ErkJggg==")

requests_lock = threading.Lock()
requests_seen = []


def make_handler(fixtures):
    class Handler(http.server.BaseHTTPRequestHandler):
        def send(self, code, ctype, body):
            try:
                self.send_response(code)
                self.send_header("Content-Type", ctype)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError):
                pass

        def answer(self, kind, key):
            try:
                with open(os.path.join(fixtures, "index.json"), encoding="utf-8") as f:
                    index = json.load(f)
            except (OSError, ValueError):
                index = {}
            delay = index.get("delay", {}).get(key)
            if delay:
                time.sleep(delay / 1000.0)
            name = index.get(kind, {}).get(key)
            if not name or os.path.basename(name) != name:
                return ZERO
            try:
                with open(os.path.join(fixtures, name), "rb") as f:
                    return f.read()
            except OSError:
                return ZERO

        def do_GET(self):
            path, _, query = self.path.partition("?")
            if path == "/__requests":
                with requests_lock:
                    body = json.dumps(requests_seen).encode()
                return self.send(200, "application/json", body)
            if path == "/__reset":
                with requests_lock:
                    requests_seen.clear()
                return self.send(200, "text/plain", b"OK\n")
            with requests_lock:
                requests_seen.append(self.path)
            q = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
            if path == "/maps/api/js":
                with open(os.path.join(HERE, "maplib.js"), "rb") as f:
                    return self.send(200, "application/javascript", f.read())
            if path == "/lab.html":
                out = html.escape(q.get("out", ""), quote=True)
                body = ('<!DOCTYPE html><html><head><meta charset="utf-8"><title>Laboratoire</title></head>'
                        f'<body><h1>Laboratoire</h1><a id="out" href="{out}">ailleurs</a></body></html>')
                return self.send(200, "text/html; charset=utf-8", body.encode())
            if path == "/Moi.png":
                return self.send(200, "image/png", PNG)
            if path == "/maps/api/place/autocomplete/xml":
                return self.send(200, "application/xml; charset=UTF-8",
                                 self.answer("autocomplete", q.get("input", "")))
            if path == "/maps/api/geocode/xml":
                key = ("latlng=" + q["latlng"]) if "latlng" in q else ("address=" + q.get("address", ""))
                return self.send(200, "application/xml; charset=UTF-8", self.answer("geocode", key))
            self.send(404, "text/plain", b"not found\n")

        def log_message(self, fmt, *args):
            pass

    return Handler


def serve(port, handler, cert=None, key=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    server.daemon_threads = True
    if cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(cert, key)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--http", type=int, default=0)
    p.add_argument("--https", type=int)
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--untrusted", type=int)
    p.add_argument("--ucert")
    p.add_argument("--ukey")
    p.add_argument("--fixtures", default=os.path.join(HERE, "fixtures"))
    p.add_argument("--exit-with-stdin", action="store_true",
                   help="stop when standard input closes (the test that started it has gone)")
    a = p.parse_args()
    handler = make_handler(a.fixtures)
    ports = {"http": serve(a.http, handler)}
    if a.https is not None:
        ports["https"] = serve(a.https, handler, a.cert, a.key)
    if a.untrusted is not None:
        ports["untrusted"] = serve(a.untrusted, handler, a.ucert, a.ukey)
    print("mapservice ready " + " ".join(f"{k}={v}" for k, v in ports.items()), flush=True)
    if a.exit_with_stdin:
        def watch():
            sys.stdin.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
