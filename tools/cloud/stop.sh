#!/bin/sh
# Stops the cloud database server started by tools/cloud/start.sh in <folder>.
set -u
dir=${1:?usage: stop.sh <folder>}
me=$(id -un)
admin=$(command -v mariadb-admin || echo /usr/bin/mariadb-admin)
"$admin" --no-defaults --socket="$dir/mysqld.sock" -u "$me" shutdown >/dev/null 2>&1 && exit 0
if [ -s "$dir/mysqld.pid" ]; then
  pid=$(cat "$dir/mysqld.pid")
  kill "$pid" 2>/dev/null || true
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
  kill -9 "$pid" 2>/dev/null || true
fi
exit 0
