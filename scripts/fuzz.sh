#!/usr/bin/env bash
# Builds the libFuzzer targets with Debian's clang into build-fuzz/ and runs
# each for a bounded time, starting from the committed seed corpus.
#   scripts/fuzz.sh [SECONDS] [state|prefs|processor|bridge]... [-- LIBFUZZER OPTION...]
#   (default: 180 s each, all four; e.g. -- -jobs=4 -workers=4 or -- -max_len=2000000)
# New inputs go to build-fuzz/corpus/NAME (the committed seeds stay as they
# are); a crash leaves its input in build-fuzz/findings/ and stops the script.
# Each target runs with a temporary folder of its own, removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=180
if [ $# -gt 0 ] && [ "$1" != -- ]; then
  seconds=$1
  shift
fi
targets=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  targets+=("$1")
  shift
done
[ $# -eq 0 ] || shift
extra=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state prefs processor bridge)

"$root/scripts/fetch-juce.sh"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

if [ ! -f "$build/build.ninja" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFERROTONE_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags"
fi
cmake --build "$build" --parallel --target "${targets[@]/#/ferrotone_fuzz_}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
mkdir -p "$build/findings"

for name in "${targets[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzz: $name for ${seconds} s"
  # A state may be up to 1 MB long and nested as deep as that allows.
  max_len=4096
  [ "$name" != state ] || max_len=1100000
  status=0
  scratch=$(mktemp -d)
  TMPDIR="$scratch" "$build/bin/ferrotone_fuzz_$name" "$corpus" "$root/fuzz/corpus/$name" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=4096 \
    -artifact_prefix="$build/findings/$name-" -print_final_stats=1 ${extra[@]+"${extra[@]}"} >"$build/fuzz-$name.log" 2>&1 || status=$?
  rm -rf "$scratch"
  # libFuzzer separates the run count from its status with a tab.
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|ferrotone fuzz)' "$build/fuzz-$name.log" || true
  [ "$status" -eq 0 ] || { echo "fuzz: $name found a fault; see $build/fuzz-$name.log" >&2; exit 1; }
done
