#!/usr/bin/env bash
# Starts a complete local cloud on 127.0.0.1 for trying the program by hand: a throwaway CA,
# the cloud database (33306, TLS) with a practice and a laboratory account, the internet-check
# page (38081), the map-service stand-in (38090, 38453), and the object store and mail servers when their starters exist. Prints the
# settings that point the program at it. Stops everything on Ctrl-C.
# Usage: tools/local-cloud.sh [folder]   (a temporary folder by default; kept when given)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-}
keep=1
if [ -z "$dir" ]; then dir=$(mktemp -d -t chromalyne-cloud.XXXXXX); keep=0; fi
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)

pids=()
stops=()
cleanup() {
  for ((i=${#stops[@]}-1; i>=0; i--)); do eval "${stops[i]}" || true; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ "$keep" = 1 ] || rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

[ -f "$dir/ca/ca.crt" ] || "$src/tools/make-test-ca.sh" "$dir/ca" >/dev/null 2>&1
CHROMALYNE_CLOUD_TLS_CERT="$dir/ca/server.crt" CHROMALYNE_CLOUD_TLS_KEY="$dir/ca/server.key" \
CHROMALYNE_CLOUD_TLS_CA="$dir/ca/ca.crt" "$src/tools/cloud/start.sh" "$dir/clouddb" 33306
stops+=("'$src/tools/cloud/stop.sh' '$dir/clouddb'")

newpw() { head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
practice_pw=$(newpw); lab_pw=$(newpw)
printf '%s\n' "$practice_pw" | "$src/tools/cloud/provision.sh" "$dir/clouddb" 0practice
printf '%s\n' "$lab_pw" | "$src/tools/cloud/provision.sh" "$dir/clouddb" 1laboratory

python3 "$src/tools/cloud/internetcheck.py" 38081 >"$dir/internetcheck.log" 2>&1 &
pids+=($!)

export CHROMALYNE_TEST_CA_CERT="$dir/ca/ca.crt" CHROMALYNE_TEST_SERVER_CERT="$dir/ca/server.crt" \
  CHROMALYNE_TEST_SERVER_KEY="$dir/ca/server.key" CHROMALYNE_TESTENV="$dir"
for starter in "$src/tools/objectstore/start.sh" "$src/tools/smtp/start.sh"; do
  if [ -x "$starter" ]; then
    "$starter" "$dir/$(basename "$(dirname "$starter")")" &
    pids+=($!)
  fi
done

# The map service stand-in: script library on http 38090, web service on https 38453.
python3 "$src/tools/mapservice/mapservice.py" --http 38090 --https 38453 --cert "$dir/ca/server.crt" \
  --key "$dir/ca/server.key" >"$dir/mapservice.log" 2>&1 &
pids+=($!)

cat <<MSG

Local cloud running (folder $dir). Company accounts:
  practice   login 0practice     cloud password $practice_pw
  laboratory login 1laboratory   cloud password $lab_pw
Program settings (~/.config/Tovik/CHROMALYNE.conf):
  [Cloud]
  productionHost=127.0.0.1
  testHost=127.0.0.1
  port=33306
  sslCa=$dir/ca/ca.crt
  [Internet]
  checkUrl=http://127.0.0.1:38081/
  [mapService]
  scriptUrl=http://127.0.0.1:38090/maps/api/js
  ownMarkerPictureUrl=http://127.0.0.1:38090/Moi.png
  webServiceUrl=https://127.0.0.1:38453
  caCertificates=$dir/ca/ca.crt
  scriptKey=local-key_0123456789abcdefghijklmnopqrs
  webServiceKey=local-key_0123456789abcdefghijklmnopqrs
Press Ctrl-C to stop.
MSG
while true; do sleep 3600; done
