#!/bin/sh
# Creates (or resets) the cloud database account of a company, as the service does: the
# account is the company's login and its password is derived from the company's cloud
# password by the program's rule (derive_password.py). The cloud password is read from
# standard input so that it never shows in a process list.
# Usage: echo "<cloud password>" | tools/cloud/provision.sh <folder of start.sh> <login>
set -eu
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:?usage: provision.sh <folder> <login>}
login=${2:?usage: provision.sh <folder> <login>}
case "$login" in
  *[!A-Za-z0-9_.@-]*|"") echo "provision: invalid login" >&2; exit 2 ;;
esac
[ ${#login} -le 64 ] || { echo "provision: login too long" >&2; exit 2; }
derived=$(python3 "$here/derive_password.py")
me=$(id -un)
mariadb --no-defaults --socket="$dir/mysqld.sock" -u "$me" <<SQL
CREATE OR REPLACE USER '$login'@'%' IDENTIFIED BY '$derived';
GRANT SELECT, INSERT, UPDATE, DELETE ON hueward.* TO '$login'@'%';
SQL
echo "cloud account $login ready"
