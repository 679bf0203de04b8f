// What writing a report through OutputFile costs: a text report's size (64 KiB) replacing an
// earlier file (a new file, synced and renamed), against the plain truncating write it replaced;
// and the same bytes into a character device, written in place.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/output_file.h"

namespace {

const std::string kReport(64 << 10, 'r');

// A folder of the benchmark's own, removed when the program ends.
struct BenchFolder {
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "torvek-output-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~BenchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

std::string Folder() {
    static const BenchFolder folder;
    return folder.path;
}

void ReplaceSafely(benchmark::State& state) {
    const std::string path = Folder() + "/Output.txt";
    std::ofstream(path) << "an earlier report";
    for (auto _ : state) {
        if (!torvek::platform::WriteOutput(path, kReport).empty()) state.SkipWithError("failed");
    }
    std::remove(path.c_str());
}
BENCHMARK(ReplaceSafely)->Unit(benchmark::kMicrosecond);

void TruncateInPlace(benchmark::State& state) {
    const std::string path = Folder() + "/plain.txt";
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(kReport.data(), static_cast<std::streamsize>(kReport.size()));
    }
    std::remove(path.c_str());
}
BENCHMARK(TruncateInPlace)->Unit(benchmark::kMicrosecond);

void IntoDevice(benchmark::State& state) {
    for (auto _ : state) {
        if (!torvek::platform::WriteOutput("/dev/null", kReport).empty()) {
            state.SkipWithError("failed");
        }
    }
}
BENCHMARK(IntoDevice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
