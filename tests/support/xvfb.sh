# Sourced by the tests that open the program's window: a virtual display of
# their own. start_xvfb DIR LIMIT starts Xvfb, which picks a free display
# number and writes it to DIR/display, and sets xvfb (the server's process)
# and display (":N"); without Xvfb, or when it does not start, it prints a
# FAIL line and exits 1. Should the test itself be killed, the server still
# ends within LIMIT seconds.
start_xvfb() {
  local dir="$1" limit="$2"
  command -v Xvfb >/dev/null || { echo "FAIL: no Xvfb: scripts/setup.sh installs it (Debian's xvfb)"; exit 1; }
  timeout "$limit" Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$dir/display" 2>"$dir/xvfb.err" &
  xvfb=$!
  for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    sleep 0.05
  done
  [ -s "$dir/display" ] || { echo "FAIL: Xvfb did not start: $(cat "$dir/xvfb.err")"; exit 1; }
  display=":$(head -1 "$dir/display")"
}
