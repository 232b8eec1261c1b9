#!/usr/bin/env bash
# Usage: tools/objectstore/run-store.sh <key-dir> <data-dir> <log-file> <pid-file>
# Starts the test object store in the background on 127.0.0.1 (HTTP 28080, HTTPS 28443 unless
# CHROMALYNE_STORE_HTTP_PORT / CHROMALYNE_STORE_HTTPS_PORT say otherwise) and waits until it
# answers, up to CHROMALYNE_SERVER_START_TIMEOUT seconds (180).
# HTTPS uses CHROMALYNE_TEST_SERVER_CERT / _KEY (tools/make-test-ca.sh) when they are set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
keys=$1 data=$2 log=$3 pidf=$4
http_port=${CHROMALYNE_STORE_HTTP_PORT:-28080}
https_port=${CHROMALYNE_STORE_HTTPS_PORT:-28443}
limit=${CHROMALYNE_SERVER_START_TIMEOUT:-180}
# Debian's interpreter carries python3-cryptography.
py=/usr/bin/python3; [ -x "$py" ] || py=python3
tls=()
if [ -n "${CHROMALYNE_TEST_SERVER_CERT:-}" ]; then
  tls=(--cert "$CHROMALYNE_TEST_SERVER_CERT" --key "$CHROMALYNE_TEST_SERVER_KEY")
fi
"$py" "$here/objectstore.py" --root "$data" --public-key "$keys/service-account.pub.pem" \
  --access-id "$(cat "$keys/access-id")" --http-port "$http_port" --https-port "$https_port" \
  "${tls[@]}" >"$log" 2>&1 &
echo $! > "$pidf"
deadline=$((SECONDS + limit))
while [ "$SECONDS" -lt "$deadline" ]; do
  if "$py" - "$http_port" <<'PY' 2>/dev/null; then exit 0; fi
import sys, urllib.request
urllib.request.urlopen("http://127.0.0.1:%s/_control/health" % sys.argv[1], timeout=1).read()
PY
  if ! kill -0 "$(cat "$pidf")" 2>/dev/null; then
    cat "$log" >&2
    echo "object store stopped while starting, see $log" >&2
    exit 1
  fi
  sleep 0.1
done
kill "$(cat "$pidf")" 2>/dev/null || true
echo "object store did not answer within $limit s (CHROMALYNE_SERVER_START_TIMEOUT), see $log" >&2
exit 1
