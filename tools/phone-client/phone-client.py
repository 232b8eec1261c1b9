#!/usr/bin/env python3
"""Plays the companion mobile app: finds the program on the local network and uploads a set
of patient photos to it.

    tools/phone-client/phone-client.py --host 127.0.0.1 --name "Phone of Anna" \
        VISAGE=face.jpg GROSPLAN=smile.jpg ECARTEUR=left.jpg ECARTEUR2=right.jpg

Steps: a discovery datagram "SearchHuewardServer" to UDP <host>:<port> (7777), whose reply
"HuewardServer;<name>" is printed; then one TCP upload to port + 1 of the address that
answered: the header "HuewardSendData;<client>;<photo>;<length>;...;;;" followed by the
photos' bytes. --no-discover skips the first step. Only the standard library is used.
Exit status 0 when the upload was sent, 1 when no server answered, 2 on a usage error.
"""
import argparse
import socket
import sys


def discover(host, port, timeout):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(timeout)
        s.sendto(b"SearchHuewardServer", (host, port))
        try:
            data, addr = s.recvfrom(65535)
        except socket.timeout:
            return None, None
    return data.decode("utf-8", "replace"), addr[0]


def build_upload(client, photos):
    header = ["HuewardSendData", client]
    body = b""
    for name, data in photos:
        header += [name, str(len(data))]
        body += data
    return ";".join(header).encode("utf-8") + b";;;" + body


def upload(host, port, payload, timeout):
    with socket.create_connection((host, port), timeout=timeout) as s:
        s.sendall(payload)
        s.shutdown(socket.SHUT_WR)
        # Wait until the program closes its side: the upload has then been parsed.
        try:
            while s.recv(4096):
                pass
        except (socket.timeout, ConnectionResetError):
            pass


def main(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--host", default="127.0.0.1", help="address of the program (discovery target)")
    p.add_argument("--port", type=int, default=7777, help="discovery port; uploads go to port + 1")
    p.add_argument("--name", default="Phone-client", help="the phone's name (names the photo folder)")
    p.add_argument("--no-discover", action="store_true", help="upload without asking first")
    p.add_argument("--discover-only", action="store_true", help="print the reply and stop")
    p.add_argument("--timeout", type=float, default=5.0)
    p.add_argument("photos", nargs="*", metavar="NAME=FILE", help="photo name and its JPEG file")
    a = p.parse_args(argv)

    photos = []
    for arg in a.photos:
        name, sep, path = arg.partition("=")
        if not sep or not name:
            print("photo argument must be NAME=FILE: %s" % arg, file=sys.stderr)
            return 2
        with open(path, "rb") as f:
            photos.append((name, f.read()))

    target = a.host
    if not a.no_discover:
        reply, addr = discover(a.host, a.port, a.timeout)
        if reply is None:
            print("no server answered on %s:%d" % (a.host, a.port), file=sys.stderr)
            return 1
        print(reply)
        target = addr
    if a.discover_only:
        return 0
    if not photos:
        print("no photo given", file=sys.stderr)
        return 2
    upload(target, a.port + 1, build_upload(a.name, photos), a.timeout)
    print("sent %d photo(s) to %s:%d" % (len(photos), target, a.port + 1))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
