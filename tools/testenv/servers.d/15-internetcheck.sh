# Stub of the internet-check page on 127.0.0.1, port internetcheck of ../ports.sh ("/" answers,
# "/error" fails, "/slow" answers after 5 s). Exports CHROMALYNE_TEST_INTERNET_URL (the base
# address, ending in "/").
start_internetcheck() {
  local log="$CHROMALYNE_TESTENV/internetcheck.log" port
  port=$(chromalyne_port internetcheck) || return 1
  python3 "$CHROMALYNE_SOURCE_DIR/tools/cloud/internetcheck.py" "$port" >"$log" 2>&1 &
  INTERNETCHECK_PID=$!
  local deadline=$((SECONDS + ${CHROMALYNE_SERVER_START_TIMEOUT:-180}))
  until grep -q "internet-check stub" "$log" 2>/dev/null; do
    if [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$INTERNETCHECK_PID" 2>/dev/null; then
      echo "internet-check stub did not start, see $log:" >&2; cat "$log" >&2; return 1
    fi
    sleep 0.1
  done
  export CHROMALYNE_TEST_INTERNET_URL=http://127.0.0.1:$port/
}
stop_internetcheck() {
  [ -n "${INTERNETCHECK_PID:-}" ] && kill "$INTERNETCHECK_PID" 2>/dev/null
  return 0
}
