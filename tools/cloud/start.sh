#!/usr/bin/env bash
# Starts a cloud database server for tests and trials: Debian's mariadbd on 127.0.0.1 with the
# cloud schema (database "hueward"), its files in a scratch folder.
# Usage: tools/cloud/start.sh <folder> [port]   (port 33306 by default)
# TLS: when CHROMALYNE_CLOUD_TLS_CERT and CHROMALYNE_CLOUD_TLS_KEY name a server certificate
# and key (and CHROMALYNE_CLOUD_TLS_CA its authority), the server offers TLS with them.
# The administrator is reachable only through <folder>/mysqld.sock by the operating-system
# user; company accounts are created with tools/cloud/provision.sh.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: start.sh <folder> [port]}
port=${2:-33306}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
me=$(id -un)
userarg=
[ "$(id -u)" = 0 ] && userarg=--user=root
socket="$dir/mysqld.sock"

if [ -S "$socket" ] && mariadb-admin --no-defaults --socket="$socket" -u "$me" ping >/dev/null 2>&1; then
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
table_open_cache = 400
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
  mariadb-install-db --no-defaults $userarg --datadir="$dir/data" --tmpdir="$dir" --auth-root-authentication-method=socket \
    --auth-root-socket-user="$me" --skip-test-db >"$dir/install.log" 2>&1 || {
      echo "cloud database: initialisation failed, see $dir/install.log" >&2; exit 1; }
  {
    echo "CREATE DATABASE IF NOT EXISTS hueward CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;"
    echo "USE hueward;"
    cat "$here/schema.sql"
  } > "$dir/init.sql"
  initarg="--init-file=$dir/init.sql"
fi

mariadbd --defaults-file="$dir/my.cnf" $userarg --datadir="$dir/data" --socket="$socket" \
  --pid-file="$dir/mysqld.pid" --log-error="$dir/mysqld.err" --tmpdir="$dir" \
  --secure-file-priv="$dir" $initarg >/dev/null 2>&1 </dev/null &

i=0
until mariadb-admin --no-defaults --socket="$socket" --connect-timeout=1 -u "$me" ping >/dev/null 2>&1; do
  i=$((i+1))
  if [ $i -gt 300 ]; then echo "cloud database did not start, see $dir/mysqld.err" >&2; exit 1; fi
  sleep 0.1
done
# The init file holds the schema only, but it is not needed any more.
rm -f "$dir/init.sql"
if grep -q "^ERROR" "$dir/mysqld.err" 2>/dev/null; then
  echo "cloud database: schema failed, see $dir/mysqld.err" >&2; exit 1
fi
echo "cloud database ready on 127.0.0.1:$port (socket $socket)"
