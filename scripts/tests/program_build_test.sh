#!/usr/bin/env bash
# The run script's build: a tree configured without the test packages builds the program folder
# and nothing of the tests, benchmarks or fuzzers; the run script asks for that target and its
# package list leaves the test packages to the test script.
# Usage: program_build_test.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
cmake -S "$src" -B "$work" -G Ninja -DQV_TESTS=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work.log" 2>&1 ||
  { cat "$work.log"; fail "configure without the test packages"; }

outputs=$(ninja -C "$work" -t query qv_program | sed -n 's/^    //p')
for want in bin/qv30 bin/qv21seq styles/styles resources/qv_namelists resources/qv_manual editor/qv_icons; do
  grep -qx -- "$want" <<<"$outputs" || fail "qv_program lacks $want"
done
[ "$(grep -c '^bin/Conv[0-9]*\.so$' <<<"$outputs")" -eq 16 ] || fail "qv_program has not the sixteen plug-ins"
if ninja -C "$work" -t inputs qv_program | grep -E '/tests?/|bench|fuzz|gtest|gmock|benchmark'; then
  fail "qv_program builds test code"
fi

grep -q -- '--program' "$src/scripts/run" || fail "scripts/run builds more than the program"
run_pkgs=$("$src/scripts/deps" --list)
all_pkgs=$("$src/scripts/deps" --tests --list)
for p in libgtest-dev libbenchmark-dev jackd2 clang xvfb openttd-openmsx mma; do
  grep -qx "$p" <<<"$run_pkgs" && fail "scripts/run installs the test package $p"
  grep -qx "$p" <<<"$all_pkgs" || fail "scripts/test does not install $p"
done
for p in qt6-base-dev libfluidsynth-dev fluid-soundfont-gm; do
  grep -qx "$p" <<<"$run_pkgs" || fail "scripts/run does not install $p"
done
rm -rf "$work" "$work.log"
echo "program build: ok"
