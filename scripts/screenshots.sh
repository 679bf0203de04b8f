#!/usr/bin/env bash
# Renders the viewer's windows under a virtual X server to PNG files in docs/screenshots/: the
# main window on this machine and on the Athlon 64, Pentium 4 and mobile Athlon XP profiles, and the
# FID/VID window on the mobile Athlon XP.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; the build must exist)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/viewer_screens"
if [ ! -x "$tool" ]; then
  echo "screenshots: $tool not built" >&2
  exit 1
fi
if ! command -v xvfb-run >/dev/null; then
  echo "screenshots: xvfb-run not found (Debian package xvfb)" >&2
  exit 1
fi
out=${SCREENSHOT_DIR:-docs/screenshots}
mkdir -p "$out"
shoot() {  # NAME [PROFILE]
  local name=$1 profile=${2:-}
  if [ -n "$profile" ]; then
    TORVEK_MACHINE="$PWD/$profile" QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$tool" "$out/$name"
  else
    env -u TORVEK_MACHINE QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$tool" "$out/$name"
  fi
  echo "screenshots: $out/$name-main.png"
  if [ -f "$out/$name-fidvid.png" ]; then echo "screenshots: $out/$name-fidvid.png"; fi
}
shoot this-machine
shoot athlon64-venice machines/athlon64-venice.profile
shoot pentium4-northwood machines/pentium4-northwood.profile
shoot athlonxp-mobile-palomino machines/athlonxp-mobile-palomino-fidvid.profile
