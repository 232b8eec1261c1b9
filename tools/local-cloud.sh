#!/usr/bin/env bash
# Starts a complete local cloud on 127.0.0.1 for trying the program by hand: a throwaway
# certificate authority, the cloud database (TLS) with a practice and a laboratory account and
# the build's demonstration shade guide, the object store (HTTP and HTTPS), the mail server
# (implicit TLS and STARTTLS, AUTH) with the notification mailbox, the internet-check page and
# the map service stand-in (any place typed gets an answer). Prints the program's settings for
# all of them (or writes them into a settings file), then runs until Ctrl-C, SIGTERM or SIGHUP,
# which stop every process it started and free every port.
#
# Usage: tools/local-cloud.sh [--settings FILE] [--port-offset N] [folder]
#   folder         where the servers keep their state (a temporary folder, removed at the end,
#                  by default; kept when given)
#   --settings     also writes the settings into FILE (the program's own file is
#                  ~/.config/Tovik/CHROMALYNE.conf); other settings in it are kept; may be
#                  given more than once (one file per installation); the file holds
#                  passwords: it is made readable by its owner only before they go in
#   --port-offset  shifts every port by N (default 0), to run beside the test servers
# Ports (before the offset; tools/testenv/ports.sh, the test servers' own, below the system's
# range for outgoing connections): cloud database 23306, object store 28080 (HTTP) and 28443
# (HTTPS), mail 28465 (implicit TLS), 28587 (STARTTLS), 28466 (an untrusted certificate),
# internet-check page 28081, map service 28090 (HTTP: script library, marker) and 28091 (HTTPS:
# web service). CHROMALYNE_TEST_PORT_BASE (20000) moves them all.
# A server that does not start within CHROMALYNE_SERVER_START_TIMEOUT seconds (180) stops the
# start; the folder is then kept, with the log that tells why.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=testenv/ports.sh
. "$src/tools/testenv/ports.sh"

settings_files=() offset=0 dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --settings) settings_files+=("${2:?--settings needs a file}"); shift 2 ;;
    --port-offset) offset=${2:?--port-offset needs a number}; shift 2 ;;
    -h|--help) sed -n '2,/^[^#]/{/^#/!q;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "unknown option $1 (see --help)" >&2; exit 2 ;;
    *) dir=$1; shift ;;
  esac
done
case "$offset" in ''|*[!0-9]*) echo "--port-offset takes a whole number" >&2; exit 2 ;; esac
limit=${CHROMALYNE_SERVER_START_TIMEOUT:-180}
case "$limit" in ''|*[!0-9]*) echo "CHROMALYNE_SERVER_START_TIMEOUT takes a whole number of seconds" >&2; exit 2 ;; esac

chromalyne_ports_check "$offset" || exit 2
cloud_port=$(chromalyne_port clouddb "$offset")
store_http=$(chromalyne_port store_http "$offset") store_https=$(chromalyne_port store_https "$offset")
smtp_tls=$(chromalyne_port smtp_tls "$offset") smtp_starttls=$(chromalyne_port smtp_starttls "$offset")
smtp_untrusted=$(chromalyne_port smtp_untrusted "$offset")
internet_port=$(chromalyne_port internetcheck "$offset")
map_http=$(chromalyne_port map_http "$offset") map_https=$(chromalyne_port map_https "$offset")
ports=("$cloud_port" "$store_http" "$store_https" "$smtp_tls" "$smtp_starttls" "$smtp_untrusted" "$internet_port"
       "$map_http" "$map_https")

# One local cloud per set of ports: a second start says so instead of failing on busy ports.
# The lock is this user's own, in the runtime folder or under a name with the user id in the
# temporary folder, and goes when the cloud stops: no other user's run blocks a start. A file of
# that name this user does not own (someone else made it there) gives way to one in the home.
lock=""
home_cache=${HOME:+$HOME/.cache}
for folder in ${XDG_RUNTIME_DIR:+"$XDG_RUNTIME_DIR"} "${TMPDIR:-/tmp}" ${home_cache:+"$home_cache"}; do
  [ "$folder" != "$home_cache" ] || mkdir -p "$folder" 2>/dev/null || true
  [ -d "$folder" ] && [ -w "$folder" ] || continue
  candidate=$folder/chromalyne-local-cloud-$(id -u)-$offset.lock
  if [ -e "$candidate" ] || [ -L "$candidate" ]; then
    [ -f "$candidate" ] && [ ! -L "$candidate" ] && [ -O "$candidate" ] && [ -w "$candidate" ] || continue
  fi
  lock=$candidate
  break
done
[ -n "$lock" ] || { echo "No folder of this user can hold the local cloud's lock." >&2; exit 1; }
while :; do
  exec 9>>"$lock"
  if ! flock -n 9; then
    running=$(sed -n 1p "$lock" 2>/dev/null || true)
    echo "A local cloud is already running on these ports (${running:-lock $lock})." >&2
    echo "Stop it first (Ctrl-C in its terminal), or start this one with another --port-offset." >&2
    exit 1
  fi
  # The cloud that held it stopped meanwhile and removed the file opened here: open it again.
  [ "$lock" -ef "/proc/$$/fd/9" ] && break
  exec 9>&-
done
trap 'rm -f "$lock"' EXIT
port_busy() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
for p in "${ports[@]}"; do
  if port_busy "$p"; then
    echo "Port $p on 127.0.0.1 is used by another program; start with another --port-offset." >&2
    exit 1
  fi
done

keep=1
if [ -z "$dir" ]; then dir=$(mktemp -d -t chromalyne-cloud.XXXXXX); keep=0; fi
mkdir -p "$dir"; dir=$(cd "$dir" && pwd)
# What a second start names, kept in the lock itself.
: >"$lock"
echo "pid $$, folder $dir" >&9

pids=()        # servers started here, by their own process ids
cloud_started=0
ready=0
sleeper=""
stopping=0
stop_all() {
  local status=$?
  [ "$stopping" = 1 ] && return
  stopping=1
  trap '' INT TERM HUP
  if [ "$cloud_started" = 1 ]; then
    "$src/tools/cloud/stop.sh" "$dir/clouddb" || true
  fi
  local p
  [ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  local i
  for p in "${pids[@]}"; do
    for i in $(seq 1 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$p" 2>/dev/null || true
  done
  if [ "$ready" = 0 ] && [ "$status" != 0 ]; then
    # The logs say why a server did not start.
    echo "The local cloud did not start; its files are kept in $dir" >&2
  elif [ "$keep" = 0 ]; then
    rm -rf "$dir"
  fi
  # Removed while still held: a start that opened it meanwhile sees it gone and opens a new one.
  rm -f "$lock"
}
trap stop_all EXIT
trap 'echo; echo "Stopping the local cloud."; exit 0' INT TERM HUP

# A file that is to hold a secret is made owner-only, or narrowed to it, before anything goes in.
private_file() {
  (umask 077 && : >>"$1")
  chmod 600 "$1"
}

wait_for() { # <what> <pid> <log> <command...>: polls until the command succeeds
  local what=$1 pid=$2 log=$3 deadline=$((SECONDS + limit)); shift 3
  until "$@" >/dev/null 2>&1; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$what stopped while starting, see $log" >&2
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "$what did not start within $limit s (CHROMALYNE_SERVER_START_TIMEOUT), see $log" >&2
      return 1
    fi
    sleep 0.1
  done
}

# Certificates: one authority for every TLS server, an untrusted pair for the refusal tests.
[ -s "$dir/ca/ca.crt" ] || "$src/tools/make-test-ca.sh" "$dir/ca" >/dev/null 2>&1
ca=$dir/ca/ca.crt

# Cloud database with its two company accounts.
CHROMALYNE_CLOUD_TLS_CERT="$dir/ca/server.crt" CHROMALYNE_CLOUD_TLS_KEY="$dir/ca/server.key" \
CHROMALYNE_CLOUD_TLS_CA="$ca" "$src/tools/cloud/start.sh" "$dir/clouddb" "$cloud_port" >/dev/null 9>&-
cloud_started=1
newpw() { head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n'; }
# The first-start dialog takes a login of fourteen letters or digits shown as XXXX-XX-XXXXXXXX
# (the first one, 0 or 1, makes a practice or a laboratory) and a password of twenty capital
# letters or digits: the accounts are made in that form.
practice_login=0CAB-IN-ETDUPARC lab_login=1LAB-OR-ATOIRE01
company_pw() { head -c 10 /dev/urandom | od -An -tx1 | tr -d ' \n' | tr a-f A-F; }
practice_pw=$(company_pw); lab_pw=$(company_pw)
printf '%s\n' "$practice_pw" | "$src/tools/cloud/provision.sh" "$dir/clouddb" "$practice_login" >/dev/null
printf '%s\n' "$lab_pw" | "$src/tools/cloud/provision.sh" "$dir/clouddb" "$lab_login" >/dev/null

# The cloud's shade guides: the demonstration guide the build installs beside the program and a
# newer copy of it, from the build's guide tool, so that the start-up of a fresh installation
# brings its guide up to date once and says so in its message panel.
guides_tool=""
for b in "${CHROMALYNE_BINARY_DIR:-}" "$src/build" "$src/build-tests"; do
  if [ -n "$b" ] && [ -x "$b/bin/chromalyne-shadeguides" ]; then guides_tool="$b/bin/chromalyne-shadeguides"; break; fi
done
guides_published="none: build the program first (./tools/run-app.sh), then start the local cloud again"
if [ -n "$guides_tool" ] &&
   ASAN_OPTIONS=detect_leaks=0 "$guides_tool" --cloud-sql |
     mariadb --no-defaults --default-character-set=utf8mb4 --socket="$dir/clouddb/mysqld.sock" -u "$(id -un)" hueward; then
  guides_published="the demonstration guide of the build ($guides_tool), and a newer copy of it"
fi

# Internet-check page.
python3 "$src/tools/cloud/internetcheck.py" "$internet_port" >"$dir/internetcheck.log" 2>&1 9>&- &
pids+=($!)
wait_for "the internet-check page" "${pids[-1]}" "$dir/internetcheck.log" grep -q "internet-check stub" "$dir/internetcheck.log"

# Object store: keys of the service account and of the update signature, HTTP and HTTPS.
store=$dir/objectstore
mkdir -p "$store"
"$src/tools/objectstore/make-keys.sh" "$store/keys" >/dev/null
CHROMALYNE_TEST_SERVER_CERT="$dir/ca/server.crt" CHROMALYNE_TEST_SERVER_KEY="$dir/ca/server.key" \
CHROMALYNE_STORE_HTTP_PORT=$store_http CHROMALYNE_STORE_HTTPS_PORT=$store_https \
  "$src/tools/objectstore/run-store.sh" "$store/keys" "$store/data" "$store/store.log" "$store/store.pid" 9>&-
pids+=("$(cat "$store/store.pid")")

# Mail server with the notification mailbox (also usable as any user's mail account).
mail=$dir/smtp
mkdir -p "$mail/maildir"
mail_user=notification@chromalyne.test
mail_pw=$(newpw)
private_file "$mail/password"
printf '%s\n' "$mail_pw" > "$mail/password"
/usr/bin/python3 "$src/tools/smtp/smtp_test_server.py" \
  --port-tls "$smtp_tls" --port-starttls "$smtp_starttls" --port-untrusted "$smtp_untrusted" \
  --cert "$dir/ca/server.crt" --key "$dir/ca/server.key" \
  --untrusted-cert "$dir/ca/untrusted.crt" --untrusted-key "$dir/ca/untrusted.key" \
  --maildir "$mail/maildir" --user "$mail_user" --password-file "$mail/password" >"$mail/server.log" 2>&1 9>&- &
pids+=($!)
wait_for "the mail server" "${pids[-1]}" "$mail/server.log" grep -q '^ready' "$mail/server.log"

# Map service stand-in: the script library and the marker over HTTP, the web service over HTTPS.
python3 "$src/tools/mapservice/mapservice.py" --any-place --http "$map_http" --https "$map_https" \
  --cert "$dir/ca/server.crt" --key "$dir/ca/server.key" >"$dir/mapservice.log" 2>&1 9>&- &
pids+=($!)
wait_for "the map service" "${pids[-1]}" "$dir/mapservice.log" grep -q "mapservice ready" "$dir/mapservice.log"
newkey() { head -c 60 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 39; }
map_script_key=$(newkey) map_web_key=$(newkey)

# The settings, in the form of the program's settings file.
settings_block() {
  cat <<INI
[Cloud]
productionHost=127.0.0.1
testHost=127.0.0.1
port=$cloud_port
sslCa=$ca

[objectStore]
host=127.0.0.1:$store_https
serviceAccount=$(cat "$store/keys/access-id")
keyFile=$store/keys/certif.p12
keyPassphrase=$(cat "$store/keys/passphrase")
caCertificates=$ca
updatePublicKey=$store/keys/update.pub.pem

[SMTP]
portTls=$smtp_tls
portStartTls=$smtp_starttls
caCertificates=$ca

[NotificationMail]
server=127.0.0.1
address=$mail_user
password=$mail_pw

[Internet]
checkUrl=http://127.0.0.1:$internet_port/

[mapService]
scriptUrl=http://127.0.0.1:$map_http/maps/api/js
webServiceUrl=https://127.0.0.1:$map_https
scriptKey=$map_script_key
webServiceKey=$map_web_key
ownMarkerPictureUrl=http://127.0.0.1:$map_http/Moi.png
caCertificates=$ca
INI
}

private_file "$dir/settings.ini"
settings_block > "$dir/settings.ini"
for settings_file in "${settings_files[@]}"; do
  mkdir -p "$(dirname "$settings_file")"
  private_file "$settings_file"
  # Merged into the file: the sections above replace their keys, everything else is kept.
  python3 - "$settings_file" "$dir/settings.ini" <<'PY'
import configparser, sys
target, block = sys.argv[1], sys.argv[2]
def parser():
    p = configparser.RawConfigParser(interpolation=None, strict=False)
    p.optionxform = str
    return p
merged = parser()
merged.read(target, encoding="utf-8")
new = parser()
new.read(block, encoding="utf-8")
for section in new.sections():
    if not merged.has_section(section):
        merged.add_section(section)
    for key, value in new.items(section):
        merged.set(section, key, value)
with open(target, "w", encoding="utf-8") as f:
    merged.write(f, space_around_delimiters=False)
PY
done

ready=1
cat <<MSG

Local cloud running on 127.0.0.1 (folder $dir).
Company accounts (first start of the program, then the cloud registration):
  practice    login $practice_login   cloud password $practice_pw
  laboratory  login $lab_login   cloud password $lab_pw
  (the dialog shows the dashes itself: type the fourteen letters and digits)
Shade guides published: $guides_published
Map service: answers any country, city or street typed (made-up addresses and positions)
Mail account (notification mailbox; also usable as a user's mail account):
  $mail_user  password $mail_pw  server 127.0.0.1; mails land in $mail/maildir
Program settings (~/.config/Tovik/CHROMALYNE.conf${settings_files[*]:+; written into ${settings_files[*]}}):

$(settings_block)

Press Ctrl-C to stop.
MSG

# Waiting in the background lets the signal traps run at once.
while true; do
  sleep 3600 9>&- &
  sleeper=$!
  wait "$sleeper" || true
done
