// Loading the corpus of real dumps: every dump through the importer and the library's load on the
// emulated machine, one after the other in this process (one core). Prints each refusal, then the
// dumps loaded and refused, the median and slowest load of one dump, and the whole corpus's time
// (wall and CPU).
//
// Usage: corpus_bench [-v] [DIR]
//   -v: also a line per dump (processors, the library's count, vendor, milliseconds)
//   DIR: an unpacked corpus; without it ../shared/corpus/real-dumps.tar.xz beside the source folder
//   is unpacked into a temporary folder (not counted).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/corpus_dumps.h"

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<torvek::test::UnpackedCorpus> corpus;
    std::vector<std::filesystem::path> files;
    const bool verbose = argc > 1 && std::string(argv[1]) == "-v";
    if (verbose) {
        --argc;
        ++argv;
    }
    if (argc > 1) {
        files = torvek::test::DumpFiles(argv[1]);
    } else {
        corpus = std::make_unique<torvek::test::UnpackedCorpus>(
            torvek::test::UnpackedCorpus::besideSource(TORVEK_SOURCE_DIR));
        if (!corpus->ok()) {
            std::fprintf(stderr, "corpus_bench: no corpus beside the source folder\n");
            return 2;
        }
        files = corpus->files();
    }
    std::vector<double> times;
    size_t refused = 0, over64 = 0;
    std::string slowest;
    double slowestTime = 0;
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (const auto& file : files) {
        const torvek::test::DumpLoad load = torvek::test::LoadDump(file);
        times.push_back(load.seconds);
        if (verbose) {
            std::printf("%s\t%d\t%d\t%s\t%.3f\n", file.string().c_str(), load.processors,
                        load.counted, load.vendor.c_str(), load.seconds * 1e3);
        }
        if (load.seconds > slowestTime) {
            slowestTime = load.seconds;
            slowest = file.filename().string();
        }
        if (!load.error.empty()) {
            ++refused;
            std::printf("refused: %s\n", load.error.c_str());
        }
        if (load.processors > 64) ++over64;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double cpu = CpuSeconds() - cpu0;
    if (times.empty()) return 2;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted[sorted.size() / 2];
    std::printf("dumps %zu, loaded %zu, refused %zu, over 64 processors %zu\n", files.size(),
                files.size() - refused, refused, over64);
    std::printf("per dump: median %.2f ms, slowest %.2f ms (%s)\n", median * 1e3, slowestTime * 1e3,
                slowest.c_str());
    std::printf("whole corpus: %.2f s wall, %.2f s CPU\n", wall, cpu);
    return 0;
}
