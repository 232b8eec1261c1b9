#!/usr/bin/env bash
# The object-store part of the local cloud for trying the program by hand.
# Usage: tools/objectstore/start.sh <state-dir>          start (keys and objects kept in <state-dir>)
#        tools/objectstore/start.sh --stop <state-dir>   stop
# HTTPS needs a certificate for 127.0.0.1: CHROMALYNE_TEST_SERVER_CERT / _KEY, else one is made
# with tools/make-test-ca.sh in <state-dir>/ca. Prints the program's settings as KEY=VALUE lines
# (settings group "objectStore"); put the key file at "certificate/certif.p12" beside the program
# or point objectStore/keyFile at it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" = "--stop" ]; then
  state=$2
  if [ -f "$state/objectstore.pid" ]; then
    kill "$(cat "$state/objectstore.pid")" 2>/dev/null || true
    rm -f "$state/objectstore.pid"
  fi
  exit 0
fi
state=$(mkdir -p "$1" && cd "$1" && pwd)
"$here/make-keys.sh" "$state/objectstore-keys"
if [ -z "${CHROMALYNE_TEST_SERVER_CERT:-}" ]; then
  [ -s "$state/ca/server.crt" ] || "$here/../make-test-ca.sh" "$state/ca" >/dev/null 2>&1
  export CHROMALYNE_TEST_CA_CERT="$state/ca/ca.crt"
  export CHROMALYNE_TEST_SERVER_CERT="$state/ca/server.crt" CHROMALYNE_TEST_SERVER_KEY="$state/ca/server.key"
fi
"$here/run-store.sh" "$state/objectstore-keys" "$state/objectstore-data" "$state/objectstore.log" "$state/objectstore.pid"
k=$state/objectstore-keys
cat <<OUT
objectStore/host=127.0.0.1:${CHROMALYNE_STORE_HTTPS_PORT:-28443}
objectStore/serviceAccount=$(cat "$k/access-id")
objectStore/keyFile=$k/certif.p12
objectStore/keyPassphrase=$(cat "$k/passphrase")
objectStore/caCertificates=${CHROMALYNE_TEST_CA_CERT:-}
objectStore/updatePublicKey=$k/update.pub.pem
OUT
