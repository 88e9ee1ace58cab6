#!/usr/bin/env bash
# The sanitizer and fuzzing stages of the test command, in clang builds of their own
# next to the main build (run that first: these take its page and manual):
#
#   build-asan  AddressSanitizer + UndefinedBehaviorSanitizer, compiled for libFuzzer
#               too: the C++ unit tests, the renderer over a short recorded track,
#               and each fuzz target from its seed corpus (tests/fuzz/corpus/).
#   build-tsan  ThreadSanitizer: the stress tests (tests/stress/).
#
# Only the targets each stage needs are built. Any sanitizer report, fuzz finding or
# failing test fails the run. Knobs: BRONK_FUZZ_SECONDS (each fuzzer, default 60),
# BRONK_STRESS_SECONDS (default 5), BRONK_SANITIZER_JOBS (default 2).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
main=${BRONK_BUILD_DIR:-$here/build}
asan=$here/build-asan
tsan=$here/build-tsan
jobs=${BRONK_SANITIZER_JOBS:-2}
fuzzSeconds=${BRONK_FUZZ_SECONDS:-60}
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
export BRONK_STRESS_SECONDS=${BRONK_STRESS_SECONDS:-5}
export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer-14
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

status=0
stage() { echo "sanitize: $*"; }
elapsed() { echo "sanitize: $1 took $(( SECONDS - $2 )) s"; }

with_display() {
  if [ -z "${DISPLAY:-}" ]; then xvfb-run -a -s "-screen 0 1280x800x24" "$@"; else "$@"; fi
}

configure() {
  local dir=$1; shift
  local resources=()
  [ -f "$main/resources/BRONK_embed.html" ] && resources=(-DBRONK_PREBUILT_RESOURCES="$main/resources")
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRONK_JUCE_DIR="${BRONK_CACHE:-$HOME/.cache/bronk}/juce" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    "-DCMAKE_C_FLAGS_RELEASE=-O1 -g1" "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1" \
    -DBRONK_BUILD_BENCHMARKS=OFF "${resources[@]}" "$@" >/dev/null
}

# --- AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzzers ----------------
start=$SECONDS
stage "ASan+UBSan build"
configure "$asan" -DBRONK_SANITIZE=address,undefined -DBRONK_FUZZ=ON
cmake --build "$asan" -j "$jobs" --target bronk_tests bronk-render bronk_fuzz_state bronk_fuzz_page bronk_fuzz_settings
elapsed "ASan+UBSan build" $start

start=$SECONDS
stage "unit tests under ASan+UBSan"
with_display "$asan/tests/bronk_tests" --gtest_brief=1 || status=1
elapsed "unit tests under ASan+UBSan" $start

start=$SECONDS
stage "renderer under ASan+UBSan"
kit=/usr/share/hydrogen/data/drumkits/ColomboAcousticDrumkit
track=$asan/render/drums.wav
mkdir -p "$asan/render"
sox -m "$kit/bassdrum-4mics-br-stereo-normal3.flac" \
       "|sox $kit/tom-low-1.flac -p pad 0.5" \
       "|sox $kit/bassdrum-4mics-br-stereo-soft2.flac -p pad 1.0" "$track" gain -n -1
"$asan/bin/bronk-render" "$track" "$asan/render/default.wav" || status=1
"$asan/bin/bronk-render" "$track" "$asan/render/track-add.wav" --set track=on --set source=ADD --block 37 || status=1
"$asan/bin/bronk-render" "$kit/tom-low-1.flac" "$asan/render/tom.wav" --set freq=E1 --no-tail || status=1
elapsed "renderer under ASan+UBSan" $start

start=$SECONDS
for name in state page settings; do
  stage "fuzzing $name for $fuzzSeconds s"
  work=$asan/fuzz/$name
  rm -rf "$work" && mkdir -p "$work/corpus" "$work/artifacts"
  cp "$here/tests/fuzz/corpus/$name/"* "$work/corpus/"
  if ! "$asan/tests/fuzz/bronk_fuzz_$name" "$work/corpus" -max_total_time="$fuzzSeconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/artifacts/" > "$work/log.txt" 2>&1; then
    status=1
    tail -n 60 "$work/log.txt"
    echo "sanitize: bronk_fuzz_$name found a fault; the input is in $work/artifacts/"
  fi
  grep -E "stat::number_of_executed_units|stat::new_units_added" "$work/log.txt" | sed "s/^/sanitize: $name /" || true
done
elapsed "fuzzing" $start

# --- ThreadSanitizer -----------------------------------------------------------------
start=$SECONDS
stage "TSan build"
configure "$tsan" -DBRONK_SANITIZE=thread
cmake --build "$tsan" -j "$jobs" --target bronk_stress_tests
elapsed "TSan build" $start

start=$SECONDS
stage "stress tests under TSan (${BRONK_STRESS_SECONDS} s of audio against changes)"
with_display "$tsan/tests/stress/bronk_stress_tests" || status=1
elapsed "stress tests under TSan" $start

exit $status
