#!/usr/bin/env bash
# run_all_fails_on_ubsan.sh RUN_ALL PROBE_BUILD_DIR: the runner, given only a target with
# undefined behaviour, must fail and show the report.
set -u
out=$(FUZZ_SECONDS=5 "$1" "$2" 2>&1)
rc=$?
printf '%s\n' "$out"
rm -rf "$2/fuzz/artifacts"
if [ $rc -eq 0 ]; then
  echo "the runner passed a target with undefined behaviour"
  exit 1
fi
if ! grep -q 'runtime error: signed integer overflow' <<<"$out"; then
  echo "the runner failed but did not show the report"
  exit 1
fi
exit 0
