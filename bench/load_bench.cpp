// Library load (dlopen and the first call, which runs the load sequence) and RetSpeed(1), natively
// and on an emulated profile; and the same load sequence in-process without the measuring window,
// natively.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/profile.h"
#include "probe/core/driver.h"
#include "probe/core/state.h"
#include "torvek.h"

namespace {

std::string benchProfile() {
    const std::string file = __FILE__;
    return file.substr(0, file.find_last_of('/')) + "/athlonxp.profile";
}

void selectMachine(bool emulated) {
    if (emulated) {
        ::setenv("TORVEK_MACHINE", benchProfile().c_str(), 1);
    } else {
        ::unsetenv("TORVEK_MACHINE");
    }
}

// What one fresh process measures: dlopen and the first call, then RetSpeed(1), in seconds.
struct Timings {
    double load = -1;
    double retSpeed = -1;
    float coreClock = 0;
};

double seconds(const timespec& a, const timespec& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) +
           static_cast<double>(b.tv_nsec - a.tv_nsec) / 1e9;
}

// The library runs its whole load once per process, so every sample is taken in a child.
Timings measureInChild(bool emulated) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        selectMachine(emulated);
        Timings t;
        timespec a{}, b{}, c{};
        ::clock_gettime(CLOCK_MONOTONIC, &a);
        void* lib = ::dlopen(TORVEK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        auto first = reinterpret_cast<decltype(&RetCPUIDSup)>(
            lib != nullptr ? ::dlsym(lib, "RetCPUIDSup") : nullptr);
        if (first != nullptr) first();
        ::clock_gettime(CLOCK_MONOTONIC, &b);
        if (first != nullptr) {
            auto retSpeed = reinterpret_cast<decltype(&RetSpeed)>(::dlsym(lib, "RetSpeed"));
            SpeedRecord r{};
            if (retSpeed != nullptr) retSpeed(&r, 1);
            ::clock_gettime(CLOCK_MONOTONIC, &c);
            t.load = seconds(a, b);
            t.retSpeed = seconds(b, c);
            t.coreClock = r.CoreClock;
        }
        const ssize_t n = ::write(fds[1], &t, sizeof t);
        ::_exit(n == static_cast<ssize_t>(sizeof t) ? 0 : 1);
    }
    ::close(fds[1]);
    Timings t;
    if (pid < 0 || ::read(fds[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t = {};
    ::close(fds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return t;
}

void LoadLibrary(benchmark::State& state, bool emulated) {
    Timings t;
    for (auto _ : state) {
        t = measureInChild(emulated);
        if (t.load < 0) {
            state.SkipWithError("the library did not load");
            return;
        }
        state.SetIterationTime(t.load);
    }
    state.counters["CoreClockMHz"] = t.coreClock;
}

void RetSpeedRemeasure(benchmark::State& state, bool emulated) {
    for (auto _ : state) {
        const Timings t = measureInChild(emulated);
        if (t.retSpeed < 0) {
            state.SkipWithError("the library did not load");
            return;
        }
        state.SetIterationTime(t.retSpeed);
    }
}

// The native driver start and PCI scan alone: the load's cost outside the measuring window and
// the CPUID work.
void NativeDriverAndScan(benchmark::State& state) {
    size_t found = 0;
    for (auto _ : state) {
        torvek::probe::ProbeState s(torvek::platform::createNativePlatform());
        torvek::probe::StartDriverAndBus(s);
        found = s.pciDevices.size();
    }
    state.counters["pciFunctions"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK_CAPTURE(LoadLibrary, native, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_CAPTURE(RetSpeedRemeasure, native, false)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(NativeDriverAndScan)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadLibrary, emulated, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(50);
BENCHMARK_CAPTURE(RetSpeedRemeasure, emulated, true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(50);

BENCHMARK_MAIN();
