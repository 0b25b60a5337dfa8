#!/usr/bin/env bash
# Builds and runs every test: the normal build (with the VST3 module when its third-party
# sources are at ../shared/vendor), then the same suite, the VST3 module included, under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the thread stress test under
# ThreadSanitizer and short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

# Editor tests need a display; bring up our own when there is none. -noreset: a
# server that regenerates whenever its last client leaves refuses connections meanwhile.
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :97 -screen 0 1920x1200x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:97
  for _ in $(seq 200); do [ -e /tmp/.X11-unix/X97 ] && break; sleep 0.1; done
fi

suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

# The VST3 module and its tests in both builds (LeakSanitizer on in the second); the SDK's
# validator only in the normal one.
source scripts/vst3.sh
suite build "${vst3_args[@]}"
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  suite build-asan -DZV_SANITIZE=ON "${vst3_args[@]}"

# The thread stress test under ThreadSanitizer; only its binary is built there.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TSAN=ON >/dev/null
cmake --build build-tsan -j"$jobs" --target stress_threads_test
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan -R '^stress\.threads_test$' --output-on-failure

# Ten seconds of fuzzing per target (clang, libFuzzer, ASan + UBSan) from the committed seed
# corpora. Longer on demand, for example an hour per target: tests/fuzz/run.sh 3600
tests/fuzz/run.sh 10
