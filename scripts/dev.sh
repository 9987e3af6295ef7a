#!/usr/bin/env bash
# One entry point for building, running and testing.
#   scripts/dev.sh run             set up, build and run the program
#   scripts/dev.sh test            set up, build and run every test
#   scripts/dev.sh test-sanitize   the same built with AddressSanitizer and UBSan
#   scripts/dev.sh bench           build and run the benchmarks
#   scripts/dev.sh fuzz [SECONDS]  build the fuzz targets with clang and run each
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
  fuzz)
    bash scripts/setup.sh
    seconds=${2:-10}
    configure build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_FUZZ=ON \
      -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF
    cmake --build build-fuzz
    for target in build-fuzz/fuzz/*_fuzz; do
      [ -x "$target" ] || continue
      name=$(basename "$target")
      corpus=build-fuzz/corpus/$name
      mkdir -p "$corpus"
      seeds=()
      [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
      echo "fuzz: $name for ${seconds}s"
      ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
        "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
        "$corpus" "${seeds[@]}" 2>"build-fuzz/$name.log" \
        || { tail -50 "build-fuzz/$name.log" >&2; exit 1; }
    done
    ;;
  bench)
    bash scripts/setup.sh
    configure build -DCMAKE_BUILD_TYPE=Release
    cmake --build build
    for b in build/bench/*_bench; do "$b"; done
    ;;
  *)
    echo "usage: scripts/dev.sh run|test|test-sanitize|fuzz|bench" >&2
    exit 2
    ;;
esac
