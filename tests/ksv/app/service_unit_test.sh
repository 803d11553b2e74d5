#!/usr/bin/env bash
# The service unit talisk-ksv@.service, tested as data, without systemd running it: the
# program it starts when installed into two different prefixes (written for the prefix of
# each install, not the configured one), its settings, systemd's own check of it (systemd-analyze verify, where systemd is installed),
# and its command line, run as systemd would run it for the instance of a real project path
# (escaped as systemd escapes paths) with stdout as the journal's stream: every line is one
# event with its priority, and SIGTERM, the unit's stop signal, ends the run as Stop does.
#   service_unit_test.sh BUILD_DIR
set -euo pipefail
build=$1
bin=$build/bin

source "$(dirname "$0")/../../support/script_helpers.sh" service

for prefix in "$work/first" "$work/second"; do
  cmake --install "$build" --component service --prefix "$prefix" >"$work/install.log" ||
    fail "cmake --install: $(cat "$work/install.log")"
  installed=$(sed -n 's/^ExecStart=//p' "$prefix/lib/systemd/system/talisk-ksv@.service")
  [[ $installed == "$prefix/bin/ksv --headless %f" ]] ||
    fail "installed into '$prefix', the unit runs '$installed'"
done
unit=$work/first/lib/systemd/system/talisk-ksv@.service
setting() { sed -n "s/^$1=//p" "$unit"; }
[[ $(setting User) == talisk ]] || fail "User is '$(setting User)'"
[[ " $(setting SupplementaryGroups) " == *" dialout "* ]] || fail "the user is not in dialout"
[[ $(setting Restart) == on-failure ]] || fail "Restart is '$(setting Restart)'"
[[ $(setting KillSignal) == SIGTERM ]] || fail "KillSignal is '$(setting KillSignal)'"
[[ " $(setting RestartPreventExitStatus) " == *" 3 "* ]] || fail "a project that cannot be read restarts"
exec_start=$(setting ExecStart)
read -ra words <<<"$exec_start"
[[ ${#words[@]} == 3 && ${words[0]} == /*/ksv && ${words[1]} == --headless && ${words[2]} == %f ]] ||
  fail "ExecStart is '$exec_start'"

# The demo plant in a folder whose name systemd must escape.
project_dir="$work/линия 1"
mkdir -p "$project_dir"
"$bin/talisk-demo-plant" --steady "$project_dir" >/dev/null
project=$project_dir/plant.ksv

if command -v systemd-escape >/dev/null && command -v systemd-analyze >/dev/null; then
  instance=$(systemd-escape --path "$project")
  [[ $(systemd-escape --unescape --path "$instance") == "$project" ]] || fail "escaping"
  # systemd checks the unit as installed, with the program where this build has it.
  mkdir "$work/units"
  sed "s|^ExecStart=[^ ]*|ExecStart=$bin/ksv|" "$unit" >"$work/units/talisk-ksv@.service"
  if ! verdict=$(cd "$work/units" && SYSTEMD_LOG_LEVEL=warning \
    systemd-analyze verify --man=no "./talisk-ksv@$instance.service" 2>&1); then
    fail "systemd-analyze verify: $verdict"
  fi
  # What systemd makes of %f for this instance: the unescaped path.
  path=$(systemd-escape --unescape --path "$instance")
else
  echo "systemd-escape or systemd-analyze not installed: the unit's check by systemd skipped"
  path=$project
fi

start_simulator "$bin/talisk-sim" "$project_dir/plant.conf"

# The command line as systemd runs it: the program here, %f one argument.
command=("$bin/ksv" "${words[1]}" "$path")
journal=$work/journal
: >"$journal"
JOURNAL_STREAM=$(stat -c '%d:%i' "$journal") TALISK_PORTS=$project_dir/ports.conf \
  "${command[@]}" >>"$journal" 2>"$work/stderr" &
ksv_pid=$!
started "$ksv_pid"
for _ in $(seq 300); do
  grep -q '^<6>Прибор' "$journal" && break
  kill -0 "$ksv_pid" 2>/dev/null || fail "ksv ended: $(cat "$work/stderr" "$journal")"
  sleep 0.1
done
kill -TERM "$ksv_pid"
status=0
finished "$ksv_pid" || status=$?
[[ $status == 0 ]] || fail "ksv ended with $status after SIGTERM: $(cat "$work/stderr")"

# One event per line, each with its priority, no time of its own.
while IFS= read -r line; do
  [[ $line =~ ^\<[3-6]\>[^\<0-9] ]] || fail "not a journal line: '$line'"
done <"$journal"
for expected in "<5>Проект: $path" "<5>Процесс запущен" "<5>Получен сигнал SIGTERM: процесс завершается" \
  "<6>Состояние: Процесс остановлен"; do
  grep -qxF "$expected" "$journal" || fail "no line '$expected' in: $(cat "$journal")"
done
[[ ! -s $work/stderr ]] || fail "stderr: $(cat "$work/stderr")"
last=$(sqlite3 -readonly "$project_dir"/plant/*.ksl "SELECT Event FROM Protocol ORDER BY rowid DESC LIMIT 1")
[[ $last == "Завершение процесса" ]] || fail "the protocol ends with '$last'"
echo "the unit's command line ran the project at '$path' and stopped on SIGTERM"
