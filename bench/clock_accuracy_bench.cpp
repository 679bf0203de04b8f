// Accuracy of the measured core clock against the kernel's own TSC frequency: tsc_khz where the
// kernel exposes it, else the "cpu MHz" of /proc/cpuinfo (a constant-TSC machine). Twenty
// measurements; median error and spread (largest minus smallest) in parts per million.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "probe/core/clock.h"
#include "probe/core/state.h"

namespace {

double kernelTscMhz() {
    for (const char* path :
         {"/sys/devices/system/cpu/cpu0/tsc_freq_khz", "/sys/module/tsc/parameters/tsc_khz"}) {
        std::ifstream f(path);
        double khz = 0;
        if (f >> khz && khz > 0) return khz / 1000.0;
    }
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("cpu MHz", 0) == 0) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos) return std::stod(line.substr(colon + 1));
        }
    }
    return 0;
}

void ClockAccuracy(benchmark::State& state) {
    const double reference = kernelTscMhz();
    if (reference <= 0) {
        state.SkipWithError("the kernel reports no TSC frequency");
        return;
    }
    torvek::probe::ProbeState s(torvek::platform::createNativePlatform());
    s.platform->setAffinityMask(1);
    s.step.Family = 6;
    std::vector<double> ppm;
    for (auto _ : state) {
        ppm.clear();
        for (int i = 0; i < 20; ++i) {
            torvek::probe::MeasureClock(s);
            ppm.push_back((s.speed.CoreClock - reference) / reference * 1e6);
        }
    }
    std::vector<double> sorted = ppm;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> absolute;
    for (double v : ppm) absolute.push_back(std::fabs(v));
    std::sort(absolute.begin(), absolute.end());
    state.counters["referenceMHz"] = reference;
    state.counters["medianErrorPpm"] = (absolute[9] + absolute[10]) / 2;
    state.counters["medianSignedPpm"] = (sorted[9] + sorted[10]) / 2;
    state.counters["spreadPpm"] = sorted.back() - sorted.front();
}

}  // namespace

BENCHMARK(ClockAccuracy)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
