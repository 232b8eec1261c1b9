#!/usr/bin/python3
"""Decodes one mail (file argument, or standard input) with Python's own MIME parser and
prints it as JSON: the To/From/Subject headers (raw and decoded), the top-level content type
and boundary, the parser's defects, and every leaf part with its content type, file name,
decoded bytes (base64) and, for text parts, the decoded text.
Tests use it as an independent reader of what the mail client sends."""
import base64
import email
import email.policy
import json
import sys


def main():
    data = open(sys.argv[1], "rb").read() if len(sys.argv) > 1 else sys.stdin.buffer.read()
    msg = email.message_from_bytes(data, policy=email.policy.default)
    raw = email.message_from_bytes(data, policy=email.policy.compat32)
    out = {
        "to": str(msg["To"]),
        "from": str(msg["From"]),
        "subject": str(msg["Subject"]),
        "raw_subject": raw["Subject"],
        "content_type": msg.get_content_type(),
        "boundary": msg.get_boundary(),
        "defects": [type(d).__name__ for d in msg.defects],
        "parts": [],
    }
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        entry = {
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "filename": part.get_filename(),
            "data": base64.b64encode(payload).decode(),
            "defects": [type(d).__name__ for d in part.defects],
        }
        if part.get_content_maintype() == "text":
            entry["text"] = payload.decode(part.get_content_charset() or "utf-8", "replace")
        out["parts"].append(entry)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
