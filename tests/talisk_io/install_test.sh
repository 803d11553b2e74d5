#!/usr/bin/env bash
# Installs the build into a staging folder (DESTDIR) and checks what a user of the
# library gets: the versioned library without debug information, its links, header and
# pkg-config file, the programs with their man pages and the example files. Then builds
# the README's C example exactly as the README shows it (its code and its cc command,
# against the staged library through pkg-config, with -Werror) and runs it, and the
# installed talisk-poll, against the installed simulator. Last, what an integrator of the
# process manager gets: ksv with its man page, the help as HTML, the project file's
# reference, the service unit and its user, talisk-demo-plant, els, the desktop entries, icons
# and file types of both windows; and the staged ksv polls the staged demo plant through the
# staged library, found in ../lib beside it.
#   install_test.sh BUILD_DIR README
set -euo pipefail
build=$1
readme=$2

source "$(dirname "$0")/../support/script_helpers.sh" install

stage=$work/stage
DESTDIR=$stage cmake --install "$build" >"$work/install.log" || {
  cat "$work/install.log" >&2
  fail "cmake --install"
}

pc=$(find "$stage" -name talisk_io.pc -path '*/pkgconfig/*')
[[ -n "$pc" ]] || fail "no talisk_io.pc installed"
libdir=$(dirname "$(dirname "$pc")")
header=$(find "$stage" -name talisk_io.h -path '*/include/*')
[[ -n "$header" ]] || fail "no talisk_io.h installed"
root=$(dirname "$(dirname "$header")")
version=$(sed -n 's/^#define TALISK_IO_VERSION "\(.*\)"$/\1/p' "$root/include/talisk_io.h")
[[ -n "$version" ]] || fail "the installed header has no TALISK_IO_VERSION"
major=${version%%.*}

# The library: real file, soname link, development link; no debug information.
[[ -f "$libdir/libtalisk_io.so.$version" && ! -L "$libdir/libtalisk_io.so.$version" ]] ||
  fail "libtalisk_io.so.$version missing"
[[ $(readlink "$libdir/libtalisk_io.so.$major") == "libtalisk_io.so.$version" ]] ||
  fail "libtalisk_io.so.$major does not point at libtalisk_io.so.$version"
[[ $(readlink "$libdir/libtalisk_io.so") == "libtalisk_io.so.$major" ]] ||
  fail "libtalisk_io.so does not point at libtalisk_io.so.$major"
readelf -d "$libdir/libtalisk_io.so.$version" | grep -q "Library soname: \[libtalisk_io.so.$major\]" ||
  fail "soname is not libtalisk_io.so.$major"
if readelf -S "$libdir/libtalisk_io.so.$version" | grep -q '\.debug_'; then
  fail "the installed library carries debug information"
fi
[[ -f "$libdir/.debug/libtalisk_io.so.$version.debug" ]] || fail "the split debug file is missing"

for file in bin/talisk-sim bin/talisk-poll share/man/man1/talisk-sim.1 \
  share/man/man1/talisk-poll.1 share/doc/talisk/examples/ports.conf \
  share/doc/talisk/examples/60-talisk-serial.rules \
  bin/ksv bin/talisk-demo-plant share/man/man1/ksv.1 share/man/man1/talisk-demo-plant.1 \
  share/doc/talisk/help/index.html share/doc/talisk/help/1.html \
  share/doc/talisk/project-file.md lib/systemd/system/talisk-ksv@.service \
  lib/sysusers.d/talisk.conf bin/els share/man/man1/els.1 share/mime/packages/talisk.xml; do
  [[ -e "$root/$file" ]] || fail "$file not installed"
done
for page in talisk-sim talisk-poll ksv talisk-demo-plant els; do
  warnings=$(LANG=C.UTF-8 groff -k -man -Tutf8 -ww -z "$root/share/man/man1/$page.1" 2>&1)
  [[ -z "$warnings" ]] || fail "man page $page: $warnings"
done

# Both windows in the desktop's menus: valid entries that run the installed programs, with
# icons that draw, and the file types that open projects in ksv and protocols in els.
for program in ksv els; do
  entry=$root/share/applications/$program.desktop
  icon=$root/share/icons/hicolor/scalable/apps/$program.svg
  [[ -f $entry && -f $icon ]] || fail "$program has no desktop entry or icon"
  problems=$(desktop-file-validate "$entry" 2>&1) || fail "$program.desktop: $problems"
  [[ $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry") == "$program" ]] || fail "$program.desktop runs another program"
  [[ $(sed -n 's/^Icon=//p' "$entry") == "$program" ]] || fail "$program.desktop shows another icon"
  rsvg-convert -w 48 -h 48 "$icon" -o "$work/$program.png" || fail "the icon $program.svg does not draw"
done
mkdir -p "$work/mime/packages"
cp "$root/share/mime/packages/talisk.xml" "$work/mime/packages/"
# It warns that a staging folder is not among XDG_DATA_DIRS; only its errors count.
update-mime-database "$work/mime" 2>"$work/mime.err" && ! grep -qi error "$work/mime.err" ||
  fail "the file types are not read: $(cat "$work/mime.err")"
grep -q 'application/x-talisk-project:\*\.ksv' "$work/mime/globs2" || fail "*.ksv is no project type"
grep -q 'application/x-talisk-protocol:\*\.ksl' "$work/mime/globs2" || fail "*.ksl is no protocol type"
grep -q '^MimeType=application/x-talisk-project;' "$root/share/applications/ksv.desktop" ||
  fail "ksv does not open projects"
grep -q '^MimeType=application/x-talisk-protocol;' "$root/share/applications/els.desktop" ||
  fail "els does not open protocols"

# The pkg-config file holds wherever the tree lands: it points into the staging folder.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
[[ $(pkg-config --modversion talisk_io) == "$version" ]] || fail "pkg-config version"
[[ $(pkg-config --variable=includedir talisk_io) -ef "$root/include" ]] ||
  fail "pkg-config includedir is $(pkg-config --variable=includedir talisk_io)"

# The README's example, as it stands: the C block and the cc command of its section.
section=$(awk '/^## Using the library from C/{on=1; next} /^## /{on=0} on' "$readme")
awk '/^```c$/{on=1; next} /^```/{if (on) exit} on' <<<"$section" >"$work/poll.c"
command=$(awk '/^```sh$/{on=1; next} /^```/{on=0} on && /^cc /{print; exit}' <<<"$section")
[[ -s "$work/poll.c" && -n "$command" ]] || fail "the README has no C example or cc command"
(cd "$work" && eval "$command") || fail "the README's example does not build: $command"

# Run both against the installed simulator.
cat >"$work/plant.conf" <<'CONF'
port-map = ports.conf
[instrument]
port = COM1
address = 16
param = rEAd float24 value=12.5
CONF
start_simulator "$root/bin/talisk-sim" "$work/plant.conf"
export TALISK_PORTS=$work/ports.conf

output=$(cd "$work" && LD_LIBRARY_PATH=$libdir ./poll) || fail "the README's example failed: $output"
[[ $output == "rEAd = 12.5" ]] || fail "the README's example printed '$output'"

# The installed talisk-poll finds the installed library by itself.
output=$(env -u LD_LIBRARY_PATH "$root/bin/talisk-poll" 1 16 rEAd float24 1) ||
  fail "installed talisk-poll failed: $output"
[[ $output == *"COM1/16 rEAd = 12.5" ]] || fail "installed talisk-poll printed '$output'"
kill "$sim_pid"
finished "$sim_pid" || true

# The service runs the installed program, wherever the tree is installed.
prefix=${root#"$stage"}
exec_start=$(sed -n 's/^ExecStart=//p' "$root/lib/systemd/system/talisk-ksv@.service")
[[ $exec_start == "$prefix/bin/ksv --headless %f" ]] || fail "the unit runs '$exec_start'"
grep -qx 'm talisk dialout' "$root/lib/sysusers.d/talisk.conf" || fail "the user is not in dialout"

# The installed ksv polls the installed demo plant through the library in ../lib.
plant=$work/plant
"$root/bin/talisk-demo-plant" --steady "$plant" >/dev/null || fail "talisk-demo-plant"
start_simulator "$root/bin/talisk-sim" "$plant/plant.conf"
env -u LD_LIBRARY_PATH TALISK_PORTS="$plant/ports.conf" \
  "$root/bin/ksv" --headless "$plant/plant.ksv" >"$work/ksv.out" 2>"$work/ksv.err" &
ksv_pid=$!
started "$ksv_pid"
for _ in $(seq 150); do
  grep -q 'Прибор .*: Котел: 20.5 °C' "$work/ksv.out" && break
  kill -0 "$ksv_pid" 2>/dev/null || fail "installed ksv ended: $(cat "$work/ksv.err" "$work/ksv.out")"
  sleep 0.1
done
loaded=$(grep -o '/[^ ]*libtalisk_io[^ ]*' "/proc/$ksv_pid/maps" | sort -u)
kill -TERM "$ksv_pid"
finished "$ksv_pid" || fail "installed ksv ended with $?: $(cat "$work/ksv.err")"
[[ $loaded == "$libdir/libtalisk_io.so.$version" ]] ||
  fail "the installed ksv loaded '$loaded', not the library in ../lib"
echo "installed $version into $stage, ran the README's example and the demo plant"
