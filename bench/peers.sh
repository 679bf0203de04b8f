#!/usr/bin/env bash
# TORVEK side by side with the peers on this machine (run by hand; not part of ./test.sh).
# Usage: bench/peers.sh [BUILD_DIR]   (default: build, a RelWithDebInfo build of this tree)
#
# Prints, in one run:
#  - wall time of `torvek --json` against `cpuid_tool --report --clock` (cpuidtool, which also
#    measures the clock), `cpuid -1` and `x86info`: medians over repeated runs and ratios;
#  - clock accuracy of CoreClock and of cpuid_tool's RDTSC clock against the kernel's own TSC
#    frequency: median error in ppm over 20 runs;
#  - the library's load natively and on an emulated K8 (TORVEK_MACHINE), split into the parts
#    outside and inside the measuring window;
#  - the text report (SaveTXT) on an emulated two-processor machine;
#  - the viewer's start to its first painted main window and its peak memory (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${RUNS:-15}

missing=()
command -v cpuid >/dev/null || missing+=(cpuid)
command -v cpuid_tool >/dev/null || missing+=(cpuidtool)
command -v x86info >/dev/null || missing+=(x86info)
if ((${#missing[@]})); then
  echo "installing ${missing[*]}" >&2
  if [[ $(id -u) -eq 0 ]]; then
    apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || true
  else
    sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null || true
  fi
fi

if [[ ! -x $build/bin/torvek || ! -f $build/bin/libtorvek.so ]]; then
  echo "no build in $build: cmake -G Ninja -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build $build" >&2
  exit 1
fi

exec python3 - "$build" "$runs" <<'PY'
import json, os, re, resource, shutil, statistics, subprocess, sys, tempfile, time

build, runs = sys.argv[1], int(sys.argv[2])
torvek = os.path.join(build, "bin", "torvek")
library = os.path.abspath(os.path.join(build, "bin", "libtorvek.so"))
k8 = os.path.abspath("machines/athlon64-venice.profile")
dual = os.path.abspath("machines/opteron-sledgehammer-dual.profile")
env = dict(os.environ)
env.pop("TORVEK_MACHINE", None)

def ms(ns):
    return ns / 1e6

def wall(cmd, extra_env=None, n=runs):
    """Medians (ms) of wall time and of CPU time (user + system) of a command over n runs."""
    e = dict(env, **(extra_env or {}))
    walls, cpus = [], []
    for _ in range(n):
        t = time.perf_counter_ns()
        p = subprocess.Popen(cmd, env=e, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        walls.append(ms(time.perf_counter_ns() - t))
        cpus.append((usage.ru_utime + usage.ru_stime) * 1e3)
        if status != 0:
            return None
    return statistics.median(walls), statistics.median(cpus)

def kernel_tsc_mhz():
    """The kernel's TSC frequency: its refined calibration when it logged one, else the
    /proc/cpuinfo clock of a constant-TSC processor (the kernel's tsc_khz there)."""
    try:
        log = subprocess.run(["dmesg"], capture_output=True, text=True).stdout
        m = re.findall(r"tsc: Refined TSC clocksource calibration: ([0-9.]+) MHz", log)
        if m:
            return float(m[-1]), "dmesg: Refined TSC clocksource calibration"
        m = re.findall(r"tsc: Detected ([0-9.]+) MHz processor", log)
        detected = float(m[-1]) if m else None
    except OSError:
        detected = None
    info = open("/proc/cpuinfo").read()
    if "constant_tsc" in info:
        mhz = float(re.search(r"cpu MHz\s*:\s*([0-9.]+)", info).group(1))
        return mhz, "/proc/cpuinfo cpu MHz (constant_tsc)"
    if detected:
        return detected, "dmesg: tsc: Detected"
    return None, "none"

print(f"TORVEK beside its peers on this machine")
model = re.search(r"model name\s*:\s*(.*)", open("/proc/cpuinfo").read()).group(1)
print(f"processor: {model}")
print(f"logical processors: {os.cpu_count()}, load average: {os.getloadavg()[0]:.2f}, runs per median: {runs}")
print()

# --- wall time --------------------------------------------------------------------------------
print("== wall time of one run (median, ms)")
rows = [("torvek --json", [torvek, "--json"]),
        ("cpuid_tool --report --clock", ["cpuid_tool", "--report", "--clock"]),
        ("cpuid -1", ["cpuid", "-1"]),
        ("x86info", ["x86info"])]
times = {}
print(f"  {'':32} {'wall':>8} {'CPU':>8}")
for name, cmd in rows:
    if shutil.which(cmd[0]) is None and not os.path.exists(cmd[0]):
        print(f"  {name:32} not installed")
        continue
    times[name] = wall(cmd)
    if times[name] is None:
        print(f"  {name:32} failed")
    else:
        print(f"  {name:32} {times[name][0]:8.1f} {times[name][1]:8.1f}")
base = times.get("torvek --json")
if base:
    for name, t in times.items():
        if name != "torvek --json" and t:
            print(f"  torvek / {name:23} {base[0] / t[0]:8.2f} {base[1] / max(t[1], 0.001):8.2f}")
print()

# --- clock accuracy ---------------------------------------------------------------------------
ref, source = kernel_tsc_mhz()
print(f"== clock accuracy against the kernel's TSC frequency {ref} MHz ({source}), 20 runs")
def torvek_clock():
    out = subprocess.run([torvek, "--json"], env=env, capture_output=True, text=True).stdout
    return float(json.loads(out)["SpeedRecord"]["CoreClock"])
def cpuidtool_clock():
    out = subprocess.run(["cpuid_tool", "--clock-rdtsc"], capture_output=True, text=True).stdout
    return float(out.split()[-1])
for name, fn in (("torvek CoreClock", torvek_clock), ("cpuid_tool --clock-rdtsc", cpuidtool_clock)):
    try:
        values = [fn() for _ in range(20)]
    except Exception as e:  # a peer that is missing or prints nothing
        print(f"  {name:32} not measured ({e})")
        continue
    errors = [abs(v - ref) / ref * 1e6 for v in values]
    print(f"  {name:32} median {statistics.median(values):10.3f} MHz, median error "
          f"{statistics.median(errors):8.1f} ppm (max {max(errors):.1f})")
print()

# --- library load, emulated and native --------------------------------------------------------
# A small C++ host times, in a fresh process per sample: dlopen and the first call (the whole
# load), then RetSpeed(1) (one more clock measurement alone), RetSpeed(0) (a copy) and SaveTXT.
# Wall time and the process's CPU time of each step; load - RetSpeed(1) is the load outside the
# window.
host_source = r"""
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
static int64_t now(clockid_t c) { timespec t{}; clock_gettime(c, &t); return t.tv_sec * 1000000000LL + t.tv_nsec; }
int main(int, char** argv) {
    int64_t w[5], c[5];
    auto mark = [&](int i) { w[i] = now(CLOCK_MONOTONIC); c[i] = now(CLOCK_PROCESS_CPUTIME_ID); };
    mark(0);
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 1; }
    reinterpret_cast<int32_t (*)()>(dlsym(lib, "RetCPUIDSup"))();  // the first call loads
    mark(1);
    char speed[64];
    reinterpret_cast<void* (*)(void*, int32_t)>(dlsym(lib, "RetSpeed"))(speed, 1);
    mark(2);
    reinterpret_cast<void* (*)(void*, int32_t)>(dlsym(lib, "RetSpeed"))(speed, 0);
    mark(3);
    if (chdir(argv[2]) != 0) return 1;
    reinterpret_cast<uint8_t (*)(int32_t)>(dlsym(lib, "SaveTXT"))(0);
    mark(4);
    for (int i = 1; i < 5; ++i) printf("%lld %lld ", (long long)(w[i] - w[i - 1]), (long long)(c[i] - c[i - 1]));
    printf("\n");
}
"""
work = tempfile.mkdtemp(prefix="torvek-peers-")
host = os.path.join(work, "host")
with open(host + ".cpp", "w") as f:
    f.write(host_source)
subprocess.run(["c++", "-O2", "-std=c++17", "-o", host, host + ".cpp", "-ldl"], check=True)

def library_samples(machine, n=runs):
    e = dict(env)
    if machine:
        e["TORVEK_MACHINE"] = machine
    out = []
    for _ in range(n):
        r = subprocess.run([host, library, work], env=e, capture_output=True, text=True,
                           check=True)
        out.append([int(x) for x in r.stdout.split()])
    return [statistics.median(col) for col in zip(*out)]

print("== library (median ms, wall/CPU; each sample a fresh process)")
for label, machine in (("native", None), ("emulated K8 (athlon64-venice)", k8),
                       ("emulated two Opterons", dual)):
    lw, lc, sw, sc, cw, cc, rw, rc = library_samples(machine)
    print(f"  {label:30} load {ms(lw):7.2f}/{ms(lc):6.2f}  RetSpeed(1) {ms(sw):7.2f}/{ms(sc):6.2f}  "
          f"outside the window {ms(lw - sw):7.2f}/{ms(lc - sc):6.2f}  RetSpeed(0) {ms(cw):6.3f}  "
          f"SaveTXT {ms(rw):7.2f}/{ms(rc):6.2f}")
shutil.rmtree(work, ignore_errors=True)
print()

# --- viewer start-up and memory -----------------------------------------------------------------
print("== viewer start to first painted main window (offscreen)")
def viewer_once(machine):
    e = dict(env, QT_QPA_PLATFORM="offscreen", TORVEK_EXIT_AFTER_FIRST_PAINT="1")
    if machine:
        e["TORVEK_MACHINE"] = machine
    with tempfile.TemporaryDirectory() as runtime:
        e["XDG_RUNTIME_DIR"] = runtime
        t0 = time.time_ns()
        p = subprocess.Popen([torvek], env=e, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
        err = p.stderr.read()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = status
        m = re.search(r"first paint at (\d+)", err)
        if not m:
            raise RuntimeError("the viewer did not report its first paint: " + err.strip())
        return ms(int(m.group(1)) - t0), usage.ru_maxrss / 1024.0
for label, machine in (("native", None), ("emulated K8", k8)):
    samples = [viewer_once(machine) for _ in range(max(5, runs // 2))]
    print(f"  {label:32} first paint {statistics.median(s[0] for s in samples):8.1f} ms, "
          f"peak memory {statistics.median(s[1] for s in samples):6.1f} MB (max "
          f"{max(s[1] for s in samples):.1f})")
PY
