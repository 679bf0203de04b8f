#!/usr/bin/env bash
# Renders the system information window under a virtual X server to PNG files in
# docs/screenshots/: on the Athlon 64 profile (with memory counts) while torvek-sensors publishes
# the hand-made monitor tree tests/fixtures/hwmon, and on this machine with torvek-sensors reading
# its own /sys/class/hwmon and with no publisher at all.
# Usage: scripts/sysinfo-screenshots.sh [BUILD_DIR]   (default: build; the build must exist)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
tool="$build/bin/viewer_screens"
publisher="$build/bin/torvek-sensors"
for program in "$tool" "$publisher"; do
  if [ ! -x "$program" ]; then
    echo "sysinfo-screenshots: $program not built" >&2
    exit 1
  fi
done
if ! command -v xvfb-run >/dev/null; then
  echo "sysinfo-screenshots: xvfb-run not found (Debian package xvfb)" >&2
  exit 1
fi
out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The Athlon 64 with 1 GB of memory (600 MB free), a 2.3 GB page file and 2 GB of address space.
sed '0,/^cpu 0/s//memory 1073217536 629145600 2466115584 2092249088 2147352576 1912471552\ncpu 0/' \
  machines/athlon64-venice.profile > "$work/athlon64.profile"

publish() {  # [SYSFS]
  "$publisher" ${1:+--sysfs "$1"} &
  pid=$!
  sleep 1.5
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "sysinfo-screenshots: torvek-sensors did not start (is another publisher running?)" >&2
    pid=
    exit 1
  fi
}
unpublish() {
  kill -TERM "$pid"
  wait "$pid" || true
  pid=
}
shoot() {  # NAME [PROFILE]
  local name=$1 profile=${2:-}
  if [ -n "$profile" ]; then
    TORVEK_MACHINE="$profile" QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$tool" "$work/$name"
  else
    env -u TORVEK_MACHINE QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$tool" "$work/$name"
  fi
  cp "$work/$name-sysinfo.png" "$out/"
  echo "sysinfo-screenshots: $out/$name-sysinfo.png"
}

publish tests/fixtures/hwmon
shoot athlon64-fixture-sensors "$work/athlon64.profile"
unpublish
publish
shoot this-machine-publisher
unpublish
shoot this-machine-no-publisher
