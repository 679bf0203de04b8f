#!/usr/bin/env bash
# Renders the viewer's windows under a virtual X server to PNG files in docs/screenshots/: every
# window on this machine and on the Athlon 64, Pentium 4 and mobile Athlon XP profiles (with its
# FID/VID window; the About and Save HTML dialogs, the same everywhere, on this machine only), once
# at the screen's own scale and once at QT_SCALE_FACTOR=2 (names with -x2); and, under the openbox
# window manager, the whole screen with the About window and the Save HTML dialog over the main
# window (names with -desktop).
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
screen="-screen 0 1024x768x24 -dpi 96"
machine() {  # PROFILE: the environment naming the machine ("" for this one)
  if [ -n "$1" ]; then echo "TORVEK_MACHINE=$PWD/$1"; else echo "TORVEK_MACHINE="; fi
}
shoot() {  # NAME [PROFILE [dialogs]]: the About and Save HTML dialogs are kept once
  local name=$1 profile=${2:-} dialogs=${3:-}
  env "$(machine "$profile")" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "$screen" "$tool" "$out/$name"
  env "$(machine "$profile")" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 \
    xvfb-run -a -s "-screen 0 2048x1536x24 -dpi 96" "$tool" "$out/$name-x2"
  if [ -z "$dialogs" ]; then
    rm -f "$out/$name"-about.png "$out/$name"-savehtml.png "$out/$name"-x2-about.png \
      "$out/$name"-x2-savehtml.png
  fi
  ls "$out/$name"-*.png | grep -v -- -desktop- | sed 's/^/screenshots: /'
}
desktop() {  # NAME [PROFILE]: the whole screen under a window manager
  local name=$1 profile=${2:-}
  if ! command -v openbox >/dev/null; then
    echo "screenshots: openbox not found, no desktop pictures (Debian package openbox)" >&2
    return 0
  fi
  env "$(machine "$profile")" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 800x600x24 -dpi 96" \
    sh -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 1; "$0" --desktop "$1"; s=$?; kill $wm; exit $s' \
    "$tool" "$out/$name"
  ls "$out/$name"-desktop-*.png | sed 's/^/screenshots: /'
}
shoot this-machine "" dialogs
shoot athlon64-venice machines/athlon64-venice.profile
shoot pentium4-northwood machines/pentium4-northwood.profile
shoot athlonxp-mobile-palomino machines/athlonxp-mobile-palomino-fidvid.profile
desktop athlon64-venice machines/athlon64-venice.profile
