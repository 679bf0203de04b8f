#!/usr/bin/env bash
# Builds everything and runs every test, with warnings as errors: the native Release build (what
# users build), the 32-bit probe library build, the whole suite (library and viewer) under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc)
run_build() {  # DIR, cmake options...
  local dir=$1; shift
  cmake -G Ninja -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" --output-on-failure -j"$jobs"
}

echo "== native build (Release, as users build it)"
run_build build -DCMAKE_BUILD_TYPE=Release -DTORVEK_WERROR=ON
if command -v xvfb-run >/dev/null; then
  echo "== windows rendered under Xvfb into build/screenshots"
  SCREENSHOT_DIR=build/screenshots scripts/screenshots.sh build
fi
echo "== 32-bit probe library"
run_build build-m32 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVEK_M32=ON -DTORVEK_WERROR=ON
echo "== library and viewer under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 run_build build-asan -DCMAKE_BUILD_TYPE=Debug -DTORVEK_SANITIZE=ON \
  -DTORVEK_WERROR=ON
echo "== fuzz targets (bounded runs over tests/fuzz/corpus)"
scripts/fuzz.sh 10
