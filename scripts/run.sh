#!/usr/bin/env bash
# Builds what is needed and runs Tracewell with live traffic: the replay engine replays the real
# captures of ../shared/data/har in a loop at a believable rate into the traffic channel.
# Until the desktop program lands, the console reader shows the feed. Ctrl+C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tw_replay tw_console

data=${TW_HAR_DIR:-../shared/data/har}
args=()
for f in "$data"/*.har; do args+=(--har "$f"); done
settings=${TW_SETTINGS_DIR:-$PWD/build/demo-settings}

./build/tools/engine/tw_replay "${args[@]}" --loop --rate 8 --settings-dir "$settings" &
engine=$!
trap 'kill $engine 2>/dev/null; wait $engine 2>/dev/null' EXIT
sleep 0.5
reader=./build/tools/engine/tw_console
if [ -x ./build/ui/TracewellUI ]; then reader=./build/ui/TracewellUI; fi
"$reader"
