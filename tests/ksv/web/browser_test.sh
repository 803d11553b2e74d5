#!/usr/bin/env bash
# The web view end to end in a real browser: the demo plant on the simulator's
# pseudo-terminals, ksv --headless --web on a loopback port, and Debian's chromium (headless)
# driven by puppeteer-core (browser_check.js): refusals without a login, the login, the
# scheme, a value that changes, an alarm message and the alarm list, values going stale when the simulator
# stops, a silent server noticed, the page's reconnect after a restart of ksv, the logout. Screenshots stay in
# BUILD_DIR/web-e2e/shots.
#   browser_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
here=$2/tests/ksv/web
bin=$build/bin

source "$2/tests/support/script_helpers.sh" web-browser

if ! command -v node >/dev/null || [[ ! -x /usr/bin/chromium ]]; then
  echo "SKIP: node or /usr/bin/chromium missing (scripts/setup installs them)"
  exit 77
fi
modules=$build/web-e2e
if [[ ! -d $modules/node_modules/puppeteer-core ]]; then
  mkdir -p "$modules"
  cp "$here/package.json" "$here/package-lock.json" "$modules/"
  if ! (cd "$modules" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null 2>&1); then
    echo "SKIP: puppeteer-core could not be installed from npm"
    exit 77
  fi
fi
shots=$modules/shots
mkdir -p "$shots"

"$bin/talisk-demo-plant" "$work" >/dev/null
# The boiler's temperature swings past its range (14..26, warnings 12..28) within seconds.
sed -i 's/shape=sine mid=20 amp=7 period=120/shape=sine mid=20 amp=12 period=8/' "$work/plant.conf"
grep -q 'amp=12 period=8' "$work/plant.conf" || fail "the demo plant's boiler line changed"
start_simulator "$bin/talisk-sim" "$work/plant.conf"

password='a long test password'
printf '%s\n' "$password" | "$bin/ksv" --web-user add operator --file "$work/users" >/dev/null
[[ $(stat -c %a "$work/users") == 600 ]] || fail "users file mode $(stat -c %a "$work/users")"

start_ksv() {
  XDG_STATE_HOME=$work/state TALISK_PORTS=$work/ports.conf \
    "$bin/ksv" --headless --web "127.0.0.1:$1" --web-users "$work/users" "$work/plant.ksv" \
    >>"$work/ksv.out" 2>>"$work/ksv.err" &
  ksv_pid=$!
  started "$ksv_pid"
  local before=$2
  for _ in $(seq 100); do
    (($(grep -c 'Веб-просмотр: ' "$work/ksv.out" 2>/dev/null || true) > before)) && return 0
    kill -0 "$ksv_pid" 2>/dev/null || fail "ksv ended: $(cat "$work/ksv.err")"
    sleep 0.1
  done
  fail "ksv did not start its web view"
}
: >"$work/ksv.out"
start_ksv 0 0
url=$(sed -n 's|.*Веб-просмотр: \(http://[^/]*\)/.*|\1|p' "$work/ksv.out" | head -1)
port=${url##*:}
[[ $(stat -c %a "$work/state/talisk/web-sessions" 2>/dev/null || echo 600) == 600 ]] ||
  fail "sessions file mode"

control=$work/control
mkdir "$control"
NODE_PATH=$modules/node_modules node "$here/browser_check.js" "$url" operator "$password" "$shots" "$control" \
  >"$work/browser.out" 2>&1 &
node_pid=$!
started "$node_pid"
while kill -0 "$node_pid" 2>/dev/null; do
  for request in "$control"/*.request; do
    [[ -e $request ]] || continue
    name=$(basename "$request" .request)
    case $name in
    stop-simulator) kill -TERM "$sim_pid"; finished "$sim_pid" || true ;;
    freeze-ksv) kill -STOP "$ksv_pid" ;;
    thaw-ksv) kill -CONT "$ksv_pid" ;;
    stop-ksv) kill -TERM "$ksv_pid"; finished "$ksv_pid" || true ;;
    start-ksv) start_ksv "$port" 1 ;;
    esac
    rm "$request"
    : >"$control/$name.done"
  done
  sleep 0.1
done
status=0
finished "$node_pid" || status=$?
cat "$work/browser.out"
[[ $status == 0 ]] || fail "browser check ($status); ksv said: $(cat "$work/ksv.out" "$work/ksv.err")"
grep -q 'веб: неудачный вход: пользователь «operator», адрес 127.0.0.1' "$work/ksv.out" ||
  fail "the failed login was not logged: $(cat "$work/ksv.out")"
if grep -qF "$password" "$work/ksv.out" "$work/ksv.err"; then
  fail "the password reached the log"
fi
[[ $(stat -c %a "$work/state/talisk/web-sessions") == 600 ]] || fail "sessions file mode"

# Beside the window (under a virtual display): the pages show the project the window opened
# and runs.
if command -v Xvfb >/dev/null; then
  start_simulator "$bin/talisk-sim" "$work/plant.conf"
  # A private X server of its own, ended with the test by its pid (xvfb-run, ended, leaves
  # its server running); it writes the display it picked to the file.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  started $!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
  done
  [[ -s $work/display ]] || fail "Xvfb did not start"
  DISPLAY=:$(tr -d '[:space:]' <"$work/display") XDG_STATE_HOME=$work/state \
    TALISK_PORTS=$work/ports.conf QT_QPA_PLATFORM=xcb \
    "$bin/ksv" --web 127.0.0.1:0 --web-users "$work/users" /RUN "$work/plant.ksv" \
    >"$work/window.out" 2>"$work/window.err" &
  window_pid=$!
  started "$window_pid"
  for _ in $(seq 100); do
    grep -q 'Веб-просмотр: ' "$work/window.out" && break
    kill -0 "$window_pid" 2>/dev/null || fail "the window ended: $(cat "$work/window.err")"
    sleep 0.1
  done
  window_url=$(sed -n 's|.*Веб-просмотр: \(http://[^/]*\)/.*|\1|p' "$work/window.out" | head -1)
  [[ -n $window_url ]] || fail "the window did not start its web view: $(cat "$work/window.err")"
  NODE_PATH=$modules/node_modules node "$here/window_check.js" "$window_url" operator \
    "$password" "$shots/window.png" || fail "window check; it said: $(cat "$work/window.err")"
fi
