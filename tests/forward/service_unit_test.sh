#!/usr/bin/env bash
# The forwarder as installed: `cmake --install --prefix P` of its component puts the program,
# its man page and the unit talisk-forward@.service under P, the unit naming the program in P
# (made at install time, not when the build was configured); the unit's settings, systemd's
# own check of it where systemd is installed, and the installed program's help.
#   service_unit_test.sh BUILD_DIR
set -euo pipefail
build=$1

source "$(dirname "$0")/../support/script_helpers.sh" forward-unit

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component forward >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
}
[[ -x $prefix/bin/talisk-forward ]] || fail "no talisk-forward in $prefix/bin"
[[ -f $prefix/share/man/man1/talisk-forward.1 ]] || fail "no man page"
unit=$prefix/lib/systemd/system/talisk-forward@.service
[[ -f $unit ]] || fail "no $unit"

setting() { sed -n "s/^$1=//p" "$unit"; }
[[ $(setting ExecStart) == "$prefix/bin/talisk-forward %f" ]] || fail "ExecStart is '$(setting ExecStart)'"
[[ $(setting User) == talisk ]] || fail "User is '$(setting User)'"
[[ " $(setting RestartPreventExitStatus) " == *" 2 "* ]] || fail "a bad command line restarts"
[[ $(setting KillSignal) == SIGTERM ]] || fail "KillSignal is '$(setting KillSignal)'"
setting Environment | grep -qx 'PGPASSFILE=/etc/talisk/pgpass' || fail "no password file set"
if grep -qi 'password=' "$unit"; then fail "a password in the unit"; fi

# A second install elsewhere names its own place.
cmake --install "$build" --prefix "$work/other" --component forward >/dev/null
grep -qx "ExecStart=$work/other/bin/talisk-forward %f" "$work/other/lib/systemd/system/talisk-forward@.service" ||
  fail "the unit of the second prefix names another program"

if command -v systemd-escape >/dev/null && command -v systemd-analyze >/dev/null; then
  folder="$work/линия 1"
  mkdir -p "$folder"
  instance=$(systemd-escape --path "$folder")
  if ! verdict=$(cd "$prefix/lib/systemd/system" && SYSTEMD_LOG_LEVEL=warning \
    systemd-analyze verify --man=no "./talisk-forward@$instance.service" 2>&1); then
    fail "systemd-analyze verify: $verdict"
  fi
else
  echo "systemd-escape or systemd-analyze not installed: the unit's check by systemd skipped"
fi

"$prefix/bin/talisk-forward" --help | grep -q -- '--take-over' || fail "--help"
status=0
"$prefix/bin/talisk-forward" --once 2>"$work/err" || status=$?
[[ $status == 2 ]] || fail "no folder: exit $status"
echo "ok"
