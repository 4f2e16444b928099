#!/usr/bin/env bash
# Checks what a user gets from an install of a normal build (default: build/): installs it into a
# staging folder as `cmake --install` does, checks that every installed file is in its place and
# nothing else is there, that the programs find their libraries inside the install, validates the
# desktop entry, then starts the installed TracewellUI once (offscreen) with the installed replay
# engine, waits until a few replayed transactions have reached it and ends it with SIGTERM, which
# must end it cleanly. Then runs the installed automation example against the installed replay
# engine and builds a C++ client with the installed header. Last it builds the Debian package and
# checks its files, dependencies and maintainer scripts.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
har=${TW_CHECK_HAR:-../shared/data/har/safari.har}

work=$(mktemp -d /tmp/tw-check-install.XXXXXX)
ns="check-install-$$"
engine=""
ui=""
cleanup() {
  for pid in $ui $engine; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work" "/dev/shm/tracewell-kobj/$ns"
}
trap cleanup EXIT

failures=0
fail() {
  echo "check-install: FAILED: $*" >&2
  failures=$((failures + 1))
}

# The folders come from the build's own configuration, as the install rules take them.
dir_of() { sed -n "s/^$1=//p" "$build/install-dirs.txt"; }
bindir=$(dir_of bindir)
libdir=$(dir_of libdir)
datadir=$(dir_of datadir)
includedir=$(dir_of includedir)
if [ -z "$bindir" ] || [ -z "$libdir" ] || [ -z "$datadir" ] || [ -z "$includedir" ]; then
  echo "check-install: $build/install-dirs.txt does not name the install folders" >&2
  exit 1
fi

expected=(
  "$bindir/TracewellUI" "$bindir/tw_replay" "$bindir/har2log" "$bindir/tw_regtool"
  "$libdir/libTracewellApi.so" "$libdir/libtwplatform.so"
  "$datadir/applications/tracewell.desktop"
  "$datadir/icons/hicolor/scalable/apps/tracewell.svg"
  "$datadir/tracewell/manual.pdf"
  "$datadir/doc/tracewell/copyright" "$datadir/doc/tracewell/changelog.gz"
  "$datadir/doc/tracewell/examples/print_transactions.py"
)
for h in TracewellApi.h tw_com.h tw_comauto.h tw_combase.h tw_comcp.h tw_comtypes.h tw_wintypes.h \
  tw_winuser.h; do
  expected+=("$includedir/tracewell/$h")
done
for p in TracewellUI tw_replay har2log tw_regtool; do expected+=("$datadir/man/man1/$p.1.gz"); done
icon_sizes=(16 22 24 32 48 64 128 256)
for s in "${icon_sizes[@]}"; do expected+=("$datadir/icons/hicolor/${s}x${s}/apps/tracewell.png"); done

prefix="$work/stage/usr"
echo "== install into a staging folder"
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

# Exactly the expected files: one missing breaks the program or its menu entry, one more is an
# install rule that nobody meant.
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/installed.txt"
printf '%s\n' "${expected[@]}" | sort >"$work/expected.txt"
if ! diff -u "$work/expected.txt" "$work/installed.txt" >"$work/files.diff"; then
  fail "the installed files differ from the expected ones (- missing, + unexpected):"
  sed -n '3,$p' "$work/files.diff" | grep '^[-+]' >&2 || true
fi

for f in "$bindir"/TracewellUI "$bindir"/tw_replay "$bindir"/har2log "$bindir"/tw_regtool; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done
# Every program and library resolves its libraries, the project's own from inside the install
# (never from the build folder, which a user does not have).
for f in "$bindir"/* "$libdir"/*.so; do
  [ -f "$prefix/$f" ] || continue
  libs=$(ldd "$prefix/$f" 2>&1) || { fail "$f: ldd failed: $libs"; continue; }
  if grep -q 'not found' <<<"$libs"; then fail "$f: $(grep 'not found' <<<"$libs" | xargs)"; fi
  if grep -q "$(realpath "$build")" <<<"$libs"; then fail "$f loads a library of the build folder"; fi
  if grep -q 'libtwplatform' <<<"$libs" &&
    ! grep -q "libtwplatform.so => $prefix/" <<<"$libs"; then
    fail "$f does not take libtwplatform.so from the install"
  fi
done

# The private libraries stay out of the system's library folder, and every program and library
# finds them through its run-time search path.
case "$libdir" in */tracewell) ;; *) fail "the libraries are not in a folder of their own: $libdir" ;; esac
for f in "$bindir"/* "$libdir"/*.so; do
  [ -f "$prefix/$f" ] || continue
  readelf -d "$prefix/$f" | grep -q 'RUNPATH.*\$ORIGIN' || fail "$f has no RUNPATH from \$ORIGIN"
done
for f in "$datadir"/man/man1/*.1.gz; do
  [ -f "$prefix/$f" ] || continue
  warnings=$(zcat "$prefix/$f" | groff -man -ww -z 2>&1) || fail "$f does not format"
  [ -z "$warnings" ] || fail "$f: $warnings"
done
for f in "$datadir/doc/tracewell/changelog.gz"; do
  [ -f "$prefix/$f" ] && { zcat "$prefix/$f" | head -n 1 | grep -q '^tracewell (' ||
    fail "$f is not a changelog"; }
done

for s in "${icon_sizes[@]}"; do
  f="$datadir/icons/hicolor/${s}x${s}/apps/tracewell.png"
  [ -f "$prefix/$f" ] || continue
  file -b "$prefix/$f" | grep -q "^PNG image data, $s x $s," || fail "$f is not a $s x $s PNG"
done
svg="$prefix/$datadir/icons/hicolor/scalable/apps/tracewell.svg"
[ -f "$svg" ] && { grep -q '<svg' "$svg" || fail "the scalable icon is not an SVG drawing"; }
manual="$prefix/$datadir/tracewell/manual.pdf"
if [ -f "$manual" ]; then
  pages=$(pdfinfo "$manual" 2>/dev/null | sed -n 's/^Pages: *//p')
  [ "${pages:-0}" -ge 1 ] || fail "the manual is not a readable PDF"
  # Read whole first: grep -q would end the pipe early and fail it under pipefail.
  text=$(pdftotext "$manual" -)
  for words in 'replay engine' 'OnResponseContentPacket' 'PREFIX/lib/tracewell'; do
    grep -q "$words" <<<"$text" || fail "the manual lacks its text ($words)"
  done
fi

echo "== desktop entry"
desktop="$prefix/$datadir/applications/tracewell.desktop"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
  [ -x "$prefix/$bindir/$exec_name" ] || fail "the entry starts '$exec_name', which is not installed"
  [ -f "$prefix/$datadir/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
    fail "the entry's icon '$icon_name' is not in the hicolor theme"
fi

echo "== the installed program with the installed replay engine"
# True once the process has ended; false when it still runs after the given seconds.
ends_within() {
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$2" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$2" 2>/dev/null
}
home="$work/home"
mkdir -p "$home/programdata/TracewellPro" "$home/config"
export TW_KOBJ_NAMESPACE="$ns" PROGRAMDATA="$home/programdata" XDG_CONFIG_HOME="$home/config"
export QT_QPA_PLATFORM=offscreen
count=3
# The engine ends once the reader has acknowledged every record of its transactions: its report
# is the proof that they reached the program.
"$prefix/$bindir/tw_replay" --har "$har" --count "$count" \
  --settings-dir "$PROGRAMDATA/TracewellPro" >"$work/engine.log" 2>&1 &
engine=$!
for _ in $(seq 100); do
  grep -q '^engine: ready' "$work/engine.log" && break
  kill -0 "$engine" 2>/dev/null || break
  sleep 0.1
done
grep -q '^engine: ready' "$work/engine.log" || fail "the replay engine did not start"
"$prefix/$bindir/TracewellUI" >"$work/ui.log" 2>&1 &
ui=$!
if ends_within 60 "$engine"; then
  wait "$engine" || fail "the replay engine failed"
else
  fail "the program took no transactions within 60 s"
fi
engine=""
grep -q "^engine: sent $count transactions" "$work/engine.log" ||
  fail "the program did not take the $count transactions: $(tail -n 2 "$work/engine.log" | xargs)"
if kill -0 "$ui" 2>/dev/null; then
  kill -TERM "$ui"
  if ends_within 30 "$ui"; then
    status=0
    wait "$ui" || status=$?
    [ "$status" -eq 0 ] || fail "the program ended with status $status on SIGTERM"
  else
    fail "the program did not end within 30 s of SIGTERM"
  fi
else
  fail "the program ended before it was asked to"
fi
ui=""
# A clean end releases every named object: nothing of the program stays behind. The namespace
# folder itself goes with its last object, so a missing folder is the clean case.
left=0
if [ -d "/dev/shm/tracewell-kobj/$ns" ]; then
  left=$(find "/dev/shm/tracewell-kobj/$ns" -name 'o_*' | wc -l)
fi
[ "$left" -eq 0 ] || fail "$left named objects were left behind"
if [ $failures -ne 0 ]; then
  echo "-- the program's output:" >&2
  tail -n 20 "$work/ui.log" >&2 || true
fi

echo "== the installed automation example with the installed replay engine"
# The example as the documentation shows it: registered for the account, the object made by its
# ProgID, each transaction printed.
example="$prefix/$datadir/doc/tracewell/examples/print_transactions.py"
api="$prefix/$libdir/libTracewellApi.so"
"$prefix/$bindir/tw_regtool" register --user "$api" >"$work/regtool.log" 2>&1 ||
  fail "registering the installed server failed: $(xargs <"$work/regtool.log")"
"$prefix/$bindir/tw_replay" --har "$har" --loop --settings-dir "$PROGRAMDATA/TracewellPro" \
  >"$work/engine2.log" 2>&1 &
engine=$!
for _ in $(seq 100); do
  grep -q '^engine: ready' "$work/engine2.log" && break
  kill -0 "$engine" 2>/dev/null || break
  sleep 0.1
done
grep -q '^engine: ready' "$work/engine2.log" || fail "the replay engine did not start again"
# Bounded by --seconds, so a client that never hears an event still ends.
if python3 "$example" --count 5 --seconds 60 >"$work/example.log" 2>&1; then
  printed=$(grep -cE '^ *[0-9]+  [0-9]{3} ' "$work/example.log" || true)
  if [ "$printed" -ge 5 ]; then
    echo "the example printed $printed transactions, the first: $(head -n 1 "$work/example.log")"
  else
    fail "the example printed $printed transactions, not 5: $(head -n 5 "$work/example.log" | xargs)"
  fi
else
  fail "the example failed: $(tail -n 3 "$work/example.log" | xargs)"
fi
kill -TERM "$engine" 2>/dev/null || true
wait "$engine" 2>/dev/null || true
engine=""

echo "== a C++ client built with the installed header"
cat >"$work/client.cpp" <<'CLIENT'
#include <TracewellApi.h>
#include <cstdio>
int main() {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"" TRACEWELL_API_PROGID, &clsid))) return 2;
    std::printf("%s\n", clsid == CLSID_TracewellApi ? "found" : "another class");
    CoUninitialize();
    return 0;
}
CLIENT
if c++ -std=c++20 -Wall -I"$prefix/$includedir/tracewell" "$work/client.cpp" -o "$work/client" \
  -L"$prefix/$libdir" -ltwplatform -Wl,-rpath,"$prefix/$libdir" >"$work/client.log" 2>&1; then
  [ "$("$work/client" 2>&1)" = found ] || fail "the C++ client did not find the registered class"
else
  fail "a C++ client does not build with the installed header: $(head -n 5 "$work/client.log" | xargs)"
fi

echo "== Debian package"
rm -rf "$work/package"
if cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
  deb=$(ls "$work"/package/tracewell_*.deb)
  (dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||' | sort) >"$work/deb.txt"
  diff -u "$work/expected.txt" "$work/deb.txt" >/dev/null ||
    fail "the package's files differ from the install's: $(diff "$work/expected.txt" "$work/deb.txt" | grep '^[<>]' | xargs)"
  for script in postinst prerm postrm; do
    dpkg-deb -I "$deb" "$script" >/dev/null 2>&1 || fail "the package has no $script"
  done
  dpkg-deb -I "$deb" postinst | grep -q "tw_regtool register /usr/$libdir/libTracewellApi.so" ||
    fail "the package does not register the server where it installs it"
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q 'libqt6widgets6' <<<"$depends" || fail "the package does not depend on Qt: $depends"
  if grep -qE -- '-dev( |,|$)' <<<"$depends"; then fail "the package depends on -dev packages: $depends"; fi
  echo "$(basename "$deb"): $(du -h "$deb" | cut -f1), Depends: $depends"
else
  fail "cpack failed: $(tail -n 5 "$work/cpack.log" | xargs)"
fi

if [ $failures -ne 0 ]; then
  echo "check-install: $failures check(s) failed" >&2
  exit 1
fi
echo "check-install: all checks passed (${#expected[@]} files installed)"
