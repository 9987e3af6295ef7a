#!/usr/bin/env bash
# One entry point for building, running and testing.
#   scripts/dev.sh run             set up, build and run the program
#   scripts/dev.sh test            set up, build and run every test
#   scripts/dev.sh test-sanitize   every test built with clang, AddressSanitizer and
#                                  UBSan (the same tree builds the fuzz targets)
#   scripts/dev.sh test-sanitize-outside
#                                  the same tree's libraries that parse outside bytes
#                                  (net/, message/, html/, dkim/, files/, qmerge/) and
#                                  their cases only, without display cases
#   scripts/dev.sh test-thread     the thread, lock and queue tests under ThreadSanitizer
#   scripts/dev.sh fuzz [SECONDS]  run each fuzz target (built in the sanitizer tree)
#   scripts/dev.sh check-layers    check that no include or link goes up the library order
#   scripts/dev.sh bench           build and run the benchmarks
# OSTREL_WERROR=ON in the environment turns warnings into errors (CI sets it).
# Every test has a bound (tests/CMakeLists.txt); --timeout is the one for a
# test registered without its own.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
clang=clang++-14
werror=${OSTREL_WERROR:-OFF}

# Configures a build folder, again whenever its options differ from the
# ones it was configured with (a changed compiler needs a fresh cache).
configure() { # build-dir, cmake args...
  local dir=$1; shift
  local want="$*"
  local stamp="$dir/.dev-options"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$want" ]; then
    rm -f "$dir/CMakeCache.txt"
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    printf '%s' "$want" >"$stamp"
  fi
}

release() { configure build -DCMAKE_BUILD_TYPE=Release -DOSTREL_WERROR="$werror" "$@"; }
sanitizer() {
  configure build-sanitize -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=Debug \
    -DOSTREL_SANITIZE=ON -DOSTREL_WERROR="$werror"
}

# With OSTREL_TIMES naming a file, each step appends its name and seconds
# to it (scripts/ci_times.sh reads them into a table).
step() { # name, command...
  local name=$1; shift
  local start=$SECONDS status=0
  "$@" || status=$?
  [ -n "${OSTREL_TIMES:-}" ] && printf '%s\t%s\t%s\n' "$name" "$((SECONDS - start))" "$status" >>"$OSTREL_TIMES"
  return $status
}

# Out-of-memory tests drive allocations to failure on purpose.
# intercept_tls_get_addr=0: the thread-locals of a library loaded later
# (libgnutls under the ODBC drivers' libpq) live in a block that ld.so
# takes from malloc, and clang 14's runtime (LLVM before 17) takes a block
# that starts 16 bytes into a page for a glibc 2.18 one, reads its range
# from the 16 bytes in front of it (the allocator's chunk header) and the
# leak checker's tracer dies scanning that range at exit, with no leak
# found. Without the interception the checker still reaches those blocks:
# it counts what ld.so allocates as live and scans it.
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan_suppressions.txt

# The suite of a build folder: the display cases (label "display") after
# the rest, with nothing else running beside them; both parts run, and
# either failing fails the suite. Each display case takes an X server of
# its own (the resource file the build writes lists them), so they run
# side by side, at most one per two cores.
display_jobs=$((jobs / 2))
[ "$display_jobs" -lt 1 ] && display_jobs=1
[ "$display_jobs" -gt 4 ] && display_jobs=4
suite() { # build-dir, step name
  local status=0 dir
  dir=$(cd "$1" && pwd)
  step "$2 cases" ctest --test-dir "$1" --output-on-failure --timeout 300 -j "$jobs" -LE '^display$' || status=1
  step "$2 display" ctest --test-dir "$1" --output-on-failure --timeout 300 -L '^display$' \
    --resource-spec-file "$dir/display-resources.json" -j "$display_jobs" || status=1
  return $status
}

# The test programs of the libraries that read bytes from outside: mail
# and the network (net/, message/, html/, dkim/), files and archives, and
# the template language (its cases label their tests by program name).
outside_programs=(mail_tests mail_peer_tests files_tests qmerge_tests qmerge_peer_tests)

cmd=${1:-}
case "$cmd" in
  run)
    bash scripts/setup.sh
    # The program needs none of the test packages: without them the tree
    # is configured without the tests and benchmarks.
    if bash scripts/setup.sh --test --check; then
      release
    else
      release -DOSTREL_TESTS=OFF -DOSTREL_BENCH=OFF
    fi
    cmake --build build --target ostrel
    shift
    exec ./build/client/ostrel "$@"
    ;;
  test)
    step setup bash scripts/setup.sh --test
    step "release configure" release
    step "release build" cmake --build build
    suite build release
    ;;
  test-sanitize)
    bash scripts/setup.sh --test
    step "sanitize configure" sanitizer
    step "sanitize build" cmake --build build-sanitize
    suite build-sanitize sanitize
    ;;
  test-sanitize-outside)
    bash scripts/setup.sh --test
    step "sanitize configure" sanitizer
    step "sanitize outside build" cmake --build build-sanitize --target "${outside_programs[@]}"
    labels=$(IFS='|'; echo "${outside_programs[*]}")
    step "sanitize outside cases" ctest --test-dir build-sanitize --output-on-failure --timeout 300 -j "$jobs" \
      -L "^($labels)\$"
    ;;
  test-thread)
    bash scripts/setup.sh --test
    step "thread configure" configure build-tsan -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_BUILD_TYPE=Debug \
      -DOSTREL_TSAN=ON -DOSTREL_WERROR="$werror"
    step "thread build" cmake --build build-tsan
    TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
      step "thread cases" ctest --test-dir build-tsan --output-on-failure --timeout 300 -j "$jobs"
    ;;
  fuzz)
    bash scripts/setup.sh --test
    seconds=${2:-10}
    sanitizer
    step "fuzz build" cmake --build build-sanitize --target fuzz_targets
    fuzz_start=$SECONDS
    # Each target runs its seconds on one core: they run side by side, as
    # many at once as there are cores.
    fuzz_one() { # target
      local target=$1 name corpus seeds=()
      name=$(basename "$target")
      corpus=build-sanitize/corpus/$name
      mkdir -p "$corpus"
      [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
      echo "fuzz: $name for ${seconds}s"
      # A finding is written beside its log, not into the checkout.
      "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
        -artifact_prefix="build-sanitize/$name-" "$corpus" "${seeds[@]}" 2>"build-sanitize/$name.log" \
        || { echo "fuzz: $name failed; its log's end:" >&2; tail -50 "build-sanitize/$name.log" >&2; return 1; }
    }
    failed=0
    running=0
    for target in build-sanitize/fuzz/*_fuzz; do
      [ -x "$target" ] || continue
      fuzz_one "$target" &
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
      fi
    done
    while [ "$running" -gt 0 ]; do
      wait -n || failed=1
      running=$((running - 1))
    done
    [ -n "${OSTREL_TIMES:-}" ] && printf 'fuzz runs\t%s\t%s\n' "$((SECONDS - fuzz_start))" "$failed" >>"$OSTREL_TIMES"
    exit $failed
    ;;
  check-layers)
    /usr/bin/python3 scripts/check_layers.py
    ;;
  bench)
    bash scripts/setup.sh --test
    release
    cmake --build build --target benchmarks
    for b in build/bench/*_bench; do "$b"; done
    ;;
  *)
    echo "usage: scripts/dev.sh run|test|test-sanitize|test-sanitize-outside|test-thread|fuzz|check-layers|bench" >&2
    exit 2
    ;;
esac
