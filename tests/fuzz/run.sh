#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ (clang, AddressSanitizer + UBSan) and runs each
# from its committed seed corpus for the given number of seconds (default 10). New inputs go
# to build-fuzz/corpus/<target>/, a failing input to build-fuzz/crash-* (or leak-*, timeout-*);
# rerun one with  build-fuzz/tests/fuzz/fuzz_<target> build-fuzz/crash-...
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZV_FUZZ=ON -DZV_SANITIZE=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_state fuzz_params fuzz_process fuzz_zhost
for target in state params process zhost; do
  mkdir -p "build-fuzz/corpus/$target"
  # zhost reads files whose headers may claim any length: no allocation may grow with it.
  limits=()
  [ "$target" = zhost ] && limits=(-malloc_limit_mb=64 -rss_limit_mb=1024)
  log="build-fuzz/fuzz_$target.log"
  if ! build-fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -seed=1 -timeout=30 "${limits[@]}" \
      -artifact_prefix=build-fuzz/ "build-fuzz/corpus/$target" "tests/fuzz/corpus/$target" \
      >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target failed; its input is in build-fuzz/" >&2
    exit 1
  fi
  echo "fuzz_$target: $(grep -m1 -o 'DONE.*' "$log" || tail -n 1 "$log")"
done
