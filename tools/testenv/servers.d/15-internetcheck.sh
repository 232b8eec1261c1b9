# Stub of the internet-check page on 127.0.0.1:38081 ("/" answers, "/error" fails, "/slow"
# answers after 5 s). Exports CHROMALYNE_TEST_INTERNET_URL (the base address, ending in "/").
start_internetcheck() {
  local log="$CHROMALYNE_TESTENV/internetcheck.log"
  python3 "$CHROMALYNE_SOURCE_DIR/tools/cloud/internetcheck.py" $((38081 + ${CHROMALYNE_TEST_PORT_OFFSET:-0})) >"$log" 2>&1 &
  INTERNETCHECK_PID=$!
  local i=0
  until grep -q "internet-check stub" "$log" 2>/dev/null; do
    i=$((i+1))
    if [ $i -gt 100 ] || ! kill -0 "$INTERNETCHECK_PID" 2>/dev/null; then
      echo "internet-check stub did not start:"; cat "$log"; return 1
    fi
    sleep 0.1
  done
  export CHROMALYNE_TEST_INTERNET_URL=http://127.0.0.1:$((38081 + ${CHROMALYNE_TEST_PORT_OFFSET:-0}))/
}
stop_internetcheck() {
  [ -n "${INTERNETCHECK_PID:-}" ] && kill "$INTERNETCHECK_PID" 2>/dev/null
  return 0
}
