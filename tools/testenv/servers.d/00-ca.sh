# A throwaway certificate authority and a server certificate for 127.0.0.1 / localhost,
# shared by every TLS test server (SMTP, object store, cloud database).
# Exports CHROMALYNE_TEST_CA_CERT, CHROMALYNE_TEST_SERVER_CERT, CHROMALYNE_TEST_SERVER_KEY,
# and an untrusted pair (self-signed, not from the CA) CHROMALYNE_TEST_UNTRUSTED_CERT/KEY.
start_ca() {
  local d="$CHROMALYNE_TESTENV/ca"
  mkdir -p "$d"
  "$CHROMALYNE_SOURCE_DIR/tools/make-test-ca.sh" "$d" >/dev/null 2>&1 || return 1
  export CHROMALYNE_TEST_CA_CERT="$d/ca.crt"
  export CHROMALYNE_TEST_SERVER_CERT="$d/server.crt"
  export CHROMALYNE_TEST_SERVER_KEY="$d/server.key"
  export CHROMALYNE_TEST_UNTRUSTED_CERT="$d/untrusted.crt"
  export CHROMALYNE_TEST_UNTRUSTED_KEY="$d/untrusted.key"
}
stop_ca() { :; }
