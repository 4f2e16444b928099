#!/usr/bin/env bash
# Runs one of the screenshot programs once, as a smoke test: in a folder of its own, with the
# replay engine feeding it traffic when asked, and passes when the program ended well and every
# picture it was asked for is a PNG file.
# Usage: run_screenshot.sh [--engine REPLAY HAR] [--out FILE]... -- PROGRAM ARGS...
# FILE and the program's own paths are relative to that folder.
set -u
engine=()
outs=()
while [ $# -gt 0 ]; do
  case $1 in
    --engine) engine=("$2" --har "$3" --loop --rate 200); shift 3 ;;
    --out) outs+=("$2"); shift 2 ;;
    --) shift; break ;;
    *) echo "run_screenshot.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tw-screenshot-XXXXXX")
engine_pid=
cleanup() {
  if [ -n "$engine_pid" ]; then
    kill -TERM "$engine_pid" 2>/dev/null
    wait "$engine_pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
export PROGRAMDATA="$work"
# The account's folders too: the program keeps its bodies cache and data there.
mkdir -p "$work/home" "$work/config" "$work/data" "$work/cache"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache"

if [ ${#engine[@]} -gt 0 ]; then
  # Killed with this script, however it ends (a test timing out is killed without a trap).
  setpriv --pdeathsig KILL "${engine[@]}" --settings-dir "$work/engine" >engine.log 2>&1 &
  engine_pid=$!
  # The engine says when its channels are open.
  for _ in $(seq 300); do
    grep -q "^engine: ready" engine.log && break
    kill -0 "$engine_pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q "^engine: ready" engine.log; then
    echo "the replay engine did not start:" >&2
    cat engine.log >&2
    exit 1
  fi
fi

setpriv --pdeathsig KILL "$@"
status=$?
if [ $status -ne 0 ]; then
  echo "$1 ended with status $status" >&2
  exit 1
fi
failed=0
for out in "${outs[@]}"; do
  if [ "$(head -c 8 "$out" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
    echo "no picture written to $out" >&2
    failed=1
  else
    echo "wrote $out ($(stat -c %s "$out") bytes)"
  fi
done
exit $failed
