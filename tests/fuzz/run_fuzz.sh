#!/usr/bin/env bash
# run_fuzz.sh FUZZER SECONDS WORKDIR SEEDDIR...
# Runs one libFuzzer target for SECONDS from the seed folders (read only: what the fuzzer learns
# goes to WORKDIR/corpus), and fails on anything the fuzzer or the sanitizers report; an input
# that takes over 10 s counts as a hang. Inputs that failed are kept under WORKDIR/artifacts.
set -u
fuzzer=$1 seconds=$2 work=$3
shift 3
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
start=$(date +%s)
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
  -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$work/corpus" "$@"
status=$?
echo "fuzz: $(basename "$fuzzer") ran $(($(date +%s) - start)) s, exit status $status"
if ls "$work/artifacts" | grep -q .; then
  echo "fuzz: failing inputs kept in $work/artifacts:"
  ls "$work/artifacts"
  status=1
fi
exit $status
