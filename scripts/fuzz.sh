#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time over its seed corpus.
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
build=build-fuzz
CXX=clang++-14 cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEK_FUZZ=ON \
  -DTORVEK_VIEWER=OFF -DTORVEK_BENCH=OFF -DTORVEK_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
status=0
for target in "$build"/bin/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$(mktemp -d)
  echo "== fuzzing $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -print_final_stats=0 \
      -artifact_prefix="$work/" "$work" "tests/fuzz/corpus/$name" >"$work/log" 2>&1; then
    echo "fuzz target $name failed; the input that failed is kept in $work:"
    tail -n 30 "$work/log"
    status=1
  else
    grep -E '^#[0-9]+.*(DONE|pulse)' "$work/log" | tail -n 1 || true
    rm -rf "$work"
  fi
done
exit $status
