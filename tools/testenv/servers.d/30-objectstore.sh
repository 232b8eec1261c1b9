# The test object store (tools/objectstore): signed PUT/GET/DELETE on 127.0.0.1,
# ports store_http and store_https of ../ports.sh (HTTPS with the certificate of 00-ca.sh). Exports:
#   CHROMALYNE_TEST_STORE_HOST, _HTTP_PORT, _HTTPS_PORT   where it listens
#   CHROMALYNE_TEST_STORE_DATA                            its object folder (<bucket>/<name>)
#   CHROMALYNE_TEST_STORE_KEY, _LEGACY_KEY                 service-account key (PKCS#12, modern and old style)
#   CHROMALYNE_TEST_STORE_PASSPHRASE, _ACCESS_ID          their pass phrase and the service-account id
#   CHROMALYNE_TEST_STORE_PUBKEY                          the public half the store verifies with
#   CHROMALYNE_TEST_UPDATE_KEY, _UPDATE_PUBKEY            update-signing key pair (PEM)
start_objectstore() {
  local d="$CHROMALYNE_TESTENV/objectstore" http https
  http=$(chromalyne_port store_http) && https=$(chromalyne_port store_https) || return 1
  mkdir -p "$d"
  "$CHROMALYNE_SOURCE_DIR/tools/objectstore/make-keys.sh" "$d/keys" || return 1
  CHROMALYNE_STORE_HTTP_PORT=$http CHROMALYNE_STORE_HTTPS_PORT=$https \
    "$CHROMALYNE_SOURCE_DIR/tools/objectstore/run-store.sh" "$d/keys" "$d/data" "$d/store.log" "$d/store.pid" || return 1
  export CHROMALYNE_TEST_STORE_HOST=127.0.0.1
  export CHROMALYNE_TEST_STORE_HTTP_PORT=$http CHROMALYNE_TEST_STORE_HTTPS_PORT=$https
  export CHROMALYNE_TEST_STORE_DATA="$d/data"
  export CHROMALYNE_TEST_STORE_KEY="$d/keys/certif.p12" CHROMALYNE_TEST_STORE_LEGACY_KEY="$d/keys/certif-legacy.p12"
  export CHROMALYNE_TEST_STORE_PASSPHRASE="$(cat "$d/keys/passphrase")"
  export CHROMALYNE_TEST_STORE_ACCESS_ID="$(cat "$d/keys/access-id")"
  export CHROMALYNE_TEST_STORE_PUBKEY="$d/keys/service-account.pub.pem"
  export CHROMALYNE_TEST_UPDATE_KEY="$d/keys/update.key" CHROMALYNE_TEST_UPDATE_PUBKEY="$d/keys/update.pub.pem"
}
stop_objectstore() {
  local p="$CHROMALYNE_TESTENV/objectstore/store.pid"
  [ -f "$p" ] && kill "$(cat "$p")" 2>/dev/null
  return 0
}
