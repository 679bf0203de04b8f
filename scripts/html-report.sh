#!/usr/bin/env bash
# Writes the whole HTML report of this machine and of the Athlon 64 profile into docs/html/ and
# renders each page with headless Chromium to a PNG beside it; also pictures the About window
# (docs/html/about.png).
# Usage: scripts/html-report.sh [BUILD_DIR]   (default: build; the build must exist)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/viewer_html_page"
if [ ! -x "$tool" ]; then
  echo "html-report: $tool not built" >&2
  exit 1
fi
browser=$(command -v chromium || command -v chromium-browser || true)
out=${HTML_REPORT_DIR:-docs/html}
mkdir -p "$out"
page() {  # NAME [PROFILE]
  local name=$1 profile=${2:-}
  if [ -n "$profile" ]; then
    TORVEK_MACHINE="$PWD/$profile" QT_QPA_PLATFORM=offscreen "$tool" "$out/$name-report.htm"
  else
    env -u TORVEK_MACHINE QT_QPA_PLATFORM=offscreen "$tool" "$out/$name-report.htm" \
      "$out/about.png"
  fi
  echo "html-report: $out/$name-report.htm"
  if [ -n "$browser" ]; then
    "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars --window-size=1000,3000 \
      --screenshot="$PWD/$out/$name-report.png" "file://$PWD/$out/$name-report.htm" \
      >/dev/null 2>&1
    echo "html-report: $out/$name-report.png"
  else
    echo "html-report: no chromium found; pages not rendered" >&2
  fi
}
page this-machine
page athlon64-venice machines/athlon64-venice.profile
