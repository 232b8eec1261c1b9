# Test SMTP servers (tools/smtp/smtp_test_server.py over python3-aiosmtpd) on 127.0.0.1:
# implicit TLS, STARTTLS, and implicit TLS with an untrusted certificate. Needs 00-ca.sh.
# Exports CHROMALYNE_TEST_SMTP_PORT_TLS, _PORT_STARTTLS, _PORT_UNTRUSTED, _MAILDIR,
# CHROMALYNE_TEST_SMTP_USER and CHROMALYNE_TEST_SMTP_PASSWORD (generated for this run). The
# account's "sender+<tag>@chromalyne.test" logs in with the same password and has a mailbox
# of its own, <maildir>/<tag>: the database fixture gives one to each test program.
start_smtp() {
  local d="$CHROMALYNE_TESTENV/smtp"
  mkdir -p "$d/maildir"
  CHROMALYNE_TEST_SMTP_PORT_TLS=$(chromalyne_port smtp_tls) || return 1
  CHROMALYNE_TEST_SMTP_PORT_STARTTLS=$(chromalyne_port smtp_starttls) || return 1
  CHROMALYNE_TEST_SMTP_PORT_UNTRUSTED=$(chromalyne_port smtp_untrusted) || return 1
  export CHROMALYNE_TEST_SMTP_PORT_TLS CHROMALYNE_TEST_SMTP_PORT_STARTTLS CHROMALYNE_TEST_SMTP_PORT_UNTRUSTED
  export CHROMALYNE_TEST_SMTP_MAILDIR="$d/maildir"
  export CHROMALYNE_TEST_SMTP_USER="sender@chromalyne.test"
  CHROMALYNE_TEST_SMTP_PASSWORD=$(openssl rand -hex 16)
  export CHROMALYNE_TEST_SMTP_PASSWORD
  (umask 077; printf '%s\n' "$CHROMALYNE_TEST_SMTP_PASSWORD" > "$d/password")
  /usr/bin/python3 "$CHROMALYNE_SOURCE_DIR/tools/smtp/smtp_test_server.py" \
    --port-tls "$CHROMALYNE_TEST_SMTP_PORT_TLS" \
    --port-starttls "$CHROMALYNE_TEST_SMTP_PORT_STARTTLS" \
    --port-untrusted "$CHROMALYNE_TEST_SMTP_PORT_UNTRUSTED" \
    --cert "$CHROMALYNE_TEST_SERVER_CERT" --key "$CHROMALYNE_TEST_SERVER_KEY" \
    --untrusted-cert "$CHROMALYNE_TEST_UNTRUSTED_CERT" --untrusted-key "$CHROMALYNE_TEST_UNTRUSTED_KEY" \
    --maildir "$CHROMALYNE_TEST_SMTP_MAILDIR" --user "$CHROMALYNE_TEST_SMTP_USER" \
    --password-file "$d/password" >"$d/server.log" 2>&1 &
  echo $! > "$d/pid"
  local deadline=$((SECONDS + ${CHROMALYNE_SERVER_START_TIMEOUT:-180}))
  while [ "$SECONDS" -lt "$deadline" ]; do
    if grep -q '^ready' "$d/server.log" 2>/dev/null; then return 0; fi
    if ! kill -0 "$(cat "$d/pid")" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "SMTP test server did not start, see $d/server.log:" >&2
  cat "$d/server.log" >&2
  return 1
}

stop_smtp() {
  local f="$CHROMALYNE_TESTENV/smtp/pid"
  [ -f "$f" ] || return 0
  kill "$(cat "$f")" 2>/dev/null || true
  rm -f "$f"
}
