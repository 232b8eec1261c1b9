# The ports of the test servers and of the local cloud, sourced by tools/testenv/servers.d/*.sh,
# tools/local-cloud.sh and the local cloud's test. Every port is one base plus the server's place
# plus the offset (CHROMALYNE_TEST_PORT_OFFSET, or the offset given), so several checkouts run
# their servers side by side.
#
# The base (CHROMALYNE_TEST_PORT_BASE, 20000 by default) keeps every port below the range the
# system hands out for outgoing connections (/proc/sys/net/ipv4/ip_local_port_range, from 32768
# on Debian): a port in that range may be held by any program's connection when a server starts.
# It also stays clear of the program's own defaults (30569, 65000-65002, 7777/7778).

CHROMALYNE_PORT_NAMES="clouddb store_http internetcheck map_http map_https store_https smtp_tls smtp_untrusted smtp_starttls"

# chromalyne_port <name> [offset]: prints the port.
chromalyne_port() {
  local base=${CHROMALYNE_TEST_PORT_BASE:-20000} offset=${2:-${CHROMALYNE_TEST_PORT_OFFSET:-0}} place
  case "$1" in
    clouddb) place=3306 ;;
    store_http) place=8080 ;;
    internetcheck) place=8081 ;;
    map_http) place=8090 ;;
    map_https) place=8091 ;;
    store_https) place=8443 ;;
    smtp_tls) place=8465 ;;
    smtp_untrusted) place=8466 ;;
    smtp_starttls) place=8587 ;;
    *) echo "unknown test server \"$1\"" >&2; return 1 ;;
  esac
  case "$base$offset" in *[!0-9]*) echo "port base and offset must be whole numbers" >&2; return 1 ;; esac
  echo $((base + place + offset))
}

# chromalyne_ports_check [offset]: fails, saying which, when a port is out of range or inside the
# system's range for outgoing connections.
chromalyne_ports_check() {
  local low=0 high=-1 name port
  if [ -r /proc/sys/net/ipv4/ip_local_port_range ]; then
    read -r low high < /proc/sys/net/ipv4/ip_local_port_range || true
  fi
  for name in $CHROMALYNE_PORT_NAMES; do
    port=$(chromalyne_port "$name" "${1:-}") || return 1
    if [ "$port" -lt 1024 ] || [ "$port" -gt 65535 ]; then
      echo "port $port ($name) is not a port a user's server can take" >&2
      return 1
    fi
    if [ "$port" -ge "$low" ] && [ "$port" -le "$high" ]; then
      echo "port $port ($name) lies in the range for outgoing connections ($low-$high," \
        "/proc/sys/net/ipv4/ip_local_port_range): choose a smaller CHROMALYNE_TEST_PORT_BASE or offset" >&2
      return 1
    fi
  done
}
