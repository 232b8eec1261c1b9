#!/usr/bin/env bash
# Usage: tools/objectstore/make-keys.sh <dir>
# Writes throwaway keys for the test object store into <dir>:
#   certif.p12 / certif-legacy.p12  the service-account key as PKCS#12 (modern and old-style
#                                   RC2/3DES encryption, which needs OpenSSL 3's legacy provider)
#   passphrase                      the pass phrase of both files (10 characters)
#   access-id                       the service-account id
#   service-account.pub.pem         the public half the store verifies signatures with
#   update.key / update.pub.pem     the update-signing key pair (packages carry "<name>.sig")
# Existing files are kept, so a local cloud keeps its keys across restarts.
set -euo pipefail
d=$1; mkdir -p "$d"; cd "$d"
umask 077
if [ ! -s certif.p12 ]; then
  openssl rand -hex 5 > passphrase
  echo "chromalyne-test-store@chromalyne-test.iam.gserviceaccount.com" > access-id
  openssl genrsa -out service-account.key 2048 2>/dev/null
  openssl rsa -in service-account.key -pubout -out service-account.pub.pem 2>/dev/null
  openssl req -new -x509 -key service-account.key -subj "/CN=chromalyne-test-store" -days 30 \
    -out service-account.crt 2>/dev/null
  pass=$(cat passphrase)
  openssl pkcs12 -export -inkey service-account.key -in service-account.crt -name privatekey \
    -passout "pass:$pass" -out certif.p12
  openssl pkcs12 -export -legacy -inkey service-account.key -in service-account.crt -name privatekey \
    -passout "pass:$pass" -out certif-legacy.p12
fi
if [ ! -s update.key ]; then
  openssl genrsa -out update.key 3072 2>/dev/null
  openssl rsa -in update.key -pubout -out update.pub.pem 2>/dev/null
fi
chmod 644 service-account.pub.pem update.pub.pem access-id
