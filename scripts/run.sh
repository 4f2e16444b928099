#!/usr/bin/env bash
# Builds what is needed and runs Tracewell with live traffic: the replay engine replays the real
# captures of ../shared/data/har in a loop at a believable rate into the traffic channel, and
# TracewellUI shows it (the console reader stands in when the desktop program is not built).
# The engine and the program share one settings folder, so settings.xml is the same file for
# both. Closing the window (or Ctrl+C) stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(tw_replay tw_console)
if cmake -L -N build 2>/dev/null | grep -q '^TW_BUILD_UI:BOOL=ON'; then targets+=(TracewellUI); fi
cmake --build build -j "$(nproc)" --target "${targets[@]}"

data=${TW_HAR_DIR:-../shared/data/har}
args=()
for f in "$data"/*.har; do args+=(--har "$f"); done
# The program reads settings.xml from $PROGRAMDATA/TracewellPro; keep the demo's apart from the
# machine's.
export PROGRAMDATA=${PROGRAMDATA:-$PWD/build/demo-programdata}
settings=${TW_SETTINGS_DIR:-$PROGRAMDATA/TracewellPro}
mkdir -p "$settings"

./build/tools/engine/tw_replay "${args[@]}" --loop --rate 8 --settings-dir "$settings" &
engine=$!
trap 'kill $engine 2>/dev/null; wait $engine 2>/dev/null' EXIT
sleep 0.5
reader=./build/tools/engine/tw_console
if [ -x ./build/shell/TracewellUI ]; then reader=./build/shell/TracewellUI; fi
"$reader"
