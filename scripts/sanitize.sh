#!/usr/bin/env bash
# Builds the C++ test program with a sanitizer and runs it, stopping at the
# first report.
#   scripts/sanitize.sh asan   AddressSanitizer + UndefinedBehaviorSanitizer, every C++ test (build-asan/)
#   scripts/sanitize.sh tsan   ThreadSanitizer, the tests that run threads side by side (build-tsan/)
# Extra arguments go to the test program (e.g. --gtest_filter=...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode="${1:-}"
shift || true

case "$mode" in
  asan)
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
    filter="*"
    ;;
  tsan)
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
    # The suites whose tests run a second thread or process against the first
    # (the batch render runs its jobs in threads of the render tool).
    filter="HostConcurrency*:OsGlobalLink*:SharedPreferences*:RenderBatch*"
    ;;
  *)
    echo "usage: scripts/sanitize.sh asan|tsan [test program arguments]" >&2
    exit 2
    ;;
esac

build="$root/build-$mode"
"$root/scripts/fetch-juce.sh"

# -O1 and line tables only (-g1): the sanitizers' reports keep their file:line
# stacks, and the instrumented framework compiles in half the time of -O2 -g.
optimise="-O1 -g1 -DNDEBUG"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
fi

# Only the test program and the helper programs it starts.
cmake --build "$build" --parallel "${FERROTONE_SANITIZE_JOBS:-$(nproc)}" --target ferrotone_tests

# The tests find their scratch folders and helper programs through the build.
cd "$build"
"$build/bin/ferrotone_tests" --gtest_filter="$filter" "$@"
