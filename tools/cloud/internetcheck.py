#!/usr/bin/env python3
"""Stub of the internet-check page, on 127.0.0.1 only.
GET /        answers 200 "OK"
GET /error   answers 503
GET /slow    answers 200 after 5 s (longer than the program's 3000 ms wait)
Usage: internetcheck.py [port]   (28081 by default)"""
import http.server
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/slow":
            time.sleep(5)
        code = 503 if path == "/error" else 200
        body = b"OK\n" if code == 200 else b"unavailable\n"
        try:
            self.send_response(code)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, fmt, *args):
        pass


if __name__ == "__main__":
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 28081
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    print(f"internet-check stub on 127.0.0.1:{port}", flush=True)
    server.serve_forever()
