#!/usr/bin/env bash
# Usage: tools/make-test-ca.sh <dir>. Writes ca.crt/ca.key, server.crt/server.key (signed by the
# CA, for 127.0.0.1, ::1 and localhost) and a self-signed untrusted.crt/untrusted.key.
set -euo pipefail
d=$1; mkdir -p "$d"; cd "$d"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Chromalyne Test CA" \
  -keyout ca.key -out ca.crt
cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost
EXT
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr
openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.crt
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -keyout untrusted.key -out untrusted.crt
chmod 600 ./*.key
