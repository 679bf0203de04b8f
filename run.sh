#!/usr/bin/env bash
# Builds TORVEK if needed and runs the viewer with the given options (for example --json,
# --machine machines/athlon64-venice.profile).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
if [ $# -eq 0 ]; then
  set -- --json
fi
exec build/bin/torvek "$@"
