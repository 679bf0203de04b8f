#!/usr/bin/env bash
# Builds TORVEK if needed and runs the viewer with the given options (for example --json,
# --machine machines/athlon64-venice.profile). Without options it opens the viewer window, or,
# when there is no display, prints this machine's records as JSON.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display for the viewer window; printing this machine's records (torvek --json)." >&2
  set -- --json
fi
exec build/bin/torvek "$@"
