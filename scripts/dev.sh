#!/usr/bin/env bash
# One entry point for building, running and testing.
#   scripts/dev.sh run             set up, build and run the program
#   scripts/dev.sh test            set up, build and run every test
#   scripts/dev.sh test-sanitize   the same built with AddressSanitizer and UBSan
#   scripts/dev.sh bench           build and run the benchmarks
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

configure() { # build-dir, extra cmake args...
  local dir=$1; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  fi
}

cmd=${1:-}
case "$cmd" in
  run)
    bash scripts/setup.sh
    configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build --target ostrel
    shift
    exec ./build/client/ostrel "$@"
    ;;
  test)
    bash scripts/setup.sh
    configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
  test-sanitize)
    bash scripts/setup.sh
    configure build-sanitize -DCMAKE_BUILD_TYPE=Debug -DOSTREL_SANITIZE=ON -DOSTREL_BENCH=OFF
    cmake --build build-sanitize
    # Out-of-memory tests drive allocations to failure on purpose.
    ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
  bench)
    bash scripts/setup.sh
    configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build
    for b in build/bench/*_bench; do "$b"; done
    ;;
  *)
    echo "usage: scripts/dev.sh run|test|test-sanitize|bench" >&2
    exit 2
    ;;
esac
