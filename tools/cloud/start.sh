#!/usr/bin/env bash
# Starts a cloud database server for tests and trials: Debian's mariadbd on 127.0.0.1 with the
# cloud schema (database "hueward"), its files in a scratch folder.
# Usage: tools/cloud/start.sh <folder> [port]   (port 23306 by default)
# TLS: when CHROMALYNE_CLOUD_TLS_CERT and CHROMALYNE_CLOUD_TLS_KEY name a server certificate
# and key (and CHROMALYNE_CLOUD_TLS_CA its authority), the server offers TLS with them.
# The administrator is reachable only through <folder>/mysqld.sock by the operating-system
# user; company accounts are created with tools/cloud/provision.sh.
# Waits up to CHROMALYNE_SERVER_START_TIMEOUT seconds (180 by default) for the server; when it
# does not start, stops what it started, keeps the folder and names the log that tells why.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: start.sh <folder> [port]}
port=${2:-23306}
limit=${CHROMALYNE_SERVER_START_TIMEOUT:-180}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
me=$(id -un)
userarg=
[ "$(id -u)" = 0 ] && userarg=--user=root
socket="$dir/mysqld.sock"

# The server lives in /usr/sbin, which is on root's search path only: found the way the
# program's own launcher (src/data/bdd/bin/mysqld) finds it.
server=$(command -v mariadbd || echo /usr/sbin/mariadbd)
admin=$(command -v mariadb-admin || echo /usr/bin/mariadb-admin)
installdb=$(command -v mariadb-install-db || echo /usr/bin/mariadb-install-db)
for p in "$server" "$admin" "$installdb"; do
  [ -x "$p" ] || { echo "cloud database: $p not found (Debian package mariadb-server)" >&2; exit 1; }
done

ping_server() { "$admin" --no-defaults --socket="$socket" --connect-timeout=2 -u "$me" ping >/dev/null 2>&1; }

if [ -S "$socket" ] && ping_server; then
  echo "cloud database already running on port $port"; exit 0
fi
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "cloud database: port $port is already in use" >&2; exit 1
fi

umask 077
cat > "$dir/my.cnf" <<CNF
[mysqld]
port = $port
bind-address = 127.0.0.1
skip-name-resolve
character-set-server = utf8mb4
collation-server = utf8mb4_unicode_ci
default-time-zone = '+00:00'
default-storage-engine = InnoDB
max_allowed_packet = 256M
innodb_buffer_pool_size = 64M
open-files-limit = 4096
table_open_cache = 2000
# Every test program connects at once, each with its pool and watcher connections.
max_connections = 1000
local-infile = 0
CNF
if [ -n "${CHROMALYNE_CLOUD_TLS_CERT:-}" ] && [ -n "${CHROMALYNE_CLOUD_TLS_KEY:-}" ]; then
  {
    echo "ssl-cert = $CHROMALYNE_CLOUD_TLS_CERT"
    echo "ssl-key = $CHROMALYNE_CLOUD_TLS_KEY"
    [ -n "${CHROMALYNE_CLOUD_TLS_CA:-}" ] && echo "ssl-ca = $CHROMALYNE_CLOUD_TLS_CA"
  } >> "$dir/my.cnf"
fi

initarg=
if [ ! -d "$dir/data/mysql" ]; then
  mkdir -p "$dir/data"
  "$installdb" --no-defaults $userarg --datadir="$dir/data" --tmpdir="$dir" --auth-root-authentication-method=socket \
    --auth-root-socket-user="$me" --skip-test-db >"$dir/install.log" 2>&1 || {
      rm -rf "$dir/data"
      echo "cloud database: initialisation failed, see $dir/install.log" >&2; exit 1; }
  {
    echo "CREATE DATABASE IF NOT EXISTS hueward CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
    echo "USE hueward;"
    cat "$here/schema.sql"
  } > "$dir/init.sql"
  initarg="--init-file=$dir/init.sql"
fi

"$server" --defaults-file="$dir/my.cnf" $userarg --datadir="$dir/data" --socket="$socket" \
  --pid-file="$dir/mysqld.pid" --log-error="$dir/mysqld.err" --tmpdir="$dir" \
  --secure-file-priv="$dir" $initarg >/dev/null 2>&1 </dev/null &
pid=$!

deadline=$((SECONDS + limit))
until ping_server; do
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "cloud database: the server stopped while starting, see $dir/mysqld.err" >&2
    exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    kill "$pid" 2>/dev/null || true
    echo "cloud database did not answer within $limit s (CHROMALYNE_SERVER_START_TIMEOUT), see" \
      "$dir/mysqld.err" >&2
    exit 1
  fi
  sleep 0.2
done
# The init file holds the schema only, but it is not needed any more.
rm -f "$dir/init.sql"
if grep -q "^ERROR" "$dir/mysqld.err" 2>/dev/null; then
  "$admin" --no-defaults --socket="$socket" -u "$me" shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
  echo "cloud database: schema failed, see $dir/mysqld.err" >&2; exit 1
fi
echo "cloud database ready on 127.0.0.1:$port (socket $socket)"
