#!/usr/bin/env python3
"""Derives a company's cloud database password from its cloud password, by the program's rule
(src/data/cloudpassword.h). Reads the password from standard input (first line, without its
line feed) so that it never appears in a process list; prints the derived text."""
import hashlib
import sys


def derive(password: str) -> str:
    b = password.encode("utf-8")
    rounds = 16 + sum(b) % 16
    text = b
    for i in range(rounds):
        odd = len(b) > 0 and (b[i % len(b)] & 1)
        h = hashlib.sha512 if odd else hashlib.sha256
        text = h(text).hexdigest().encode("ascii")
    return text.decode("ascii")


if __name__ == "__main__":
    line = sys.stdin.readline()
    if line.endswith("\n"):
        line = line[:-1]
    print(derive(line))
