# Cloud database server on 127.0.0.1 (port clouddb of ../ports.sh) with the cloud schema in
# "hueward" and TLS from the test CA, plus one provisioned practice account and one laboratory
# account. Each test program makes a database of its own beside "hueward" (fixtures/dbfixture).
# Exports CHROMALYNE_TEST_CLOUD_HOST/PORT/SOCKET, CHROMALYNE_TEST_CLOUD_LOGIN/PASSWORD (practice)
# and CHROMALYNE_TEST_CLOUD_LAB_LOGIN/PASSWORD (laboratory).
start_clouddb() {
  local d="$CHROMALYNE_TESTENV/clouddb" port
  port=$(chromalyne_port clouddb) || return 1
  CHROMALYNE_CLOUD_TLS_CERT=${CHROMALYNE_TEST_SERVER_CERT:-} \
  CHROMALYNE_CLOUD_TLS_KEY=${CHROMALYNE_TEST_SERVER_KEY:-} \
  CHROMALYNE_CLOUD_TLS_CA=${CHROMALYNE_TEST_CA_CERT:-} \
    "$CHROMALYNE_SOURCE_DIR/tools/cloud/start.sh" "$d" "$port" || return 1
  export CHROMALYNE_TEST_CLOUD_DIR="$d"
  export CHROMALYNE_TEST_CLOUD_HOST=127.0.0.1
  export CHROMALYNE_TEST_CLOUD_PORT=$port
  export CHROMALYNE_TEST_CLOUD_SOCKET="$d/mysqld.sock"
  export CHROMALYNE_TEST_CLOUD_LOGIN=0testpractice
  export CHROMALYNE_TEST_CLOUD_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  export CHROMALYNE_TEST_CLOUD_LAB_LOGIN=1testlab
  export CHROMALYNE_TEST_CLOUD_LAB_PASSWORD=$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')
  printf '%s\n' "$CHROMALYNE_TEST_CLOUD_PASSWORD" |
    "$CHROMALYNE_SOURCE_DIR/tools/cloud/provision.sh" "$d" "$CHROMALYNE_TEST_CLOUD_LOGIN" >/dev/null || return 1
  printf '%s\n' "$CHROMALYNE_TEST_CLOUD_LAB_PASSWORD" |
    "$CHROMALYNE_SOURCE_DIR/tools/cloud/provision.sh" "$d" "$CHROMALYNE_TEST_CLOUD_LAB_LOGIN" >/dev/null || return 1
}
stop_clouddb() {
  [ -n "${CHROMALYNE_TEST_CLOUD_DIR:-}" ] && "$CHROMALYNE_SOURCE_DIR/tools/cloud/stop.sh" "$CHROMALYNE_TEST_CLOUD_DIR"
}
