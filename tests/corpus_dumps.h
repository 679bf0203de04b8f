// The corpus of real dumps kept beside the project (../shared/corpus/real-dumps.tar.xz), unpacked
// into a temporary folder, and the load of one dump as `torvek --machine` does it: the importer,
// then the library's load on the emulated machine. Used by the corpus test and benchmark.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "platform/profile.h"
#include "probe/core/state.h"
#include "probe/core/system.h"
#include "probe/identify/passes.h"

namespace torvek::test {

struct DumpLoad {
    std::string error;      // the refusal; empty when the dump loaded
    int processors = 0;     // logical processors of the machine
    int counted = 0;        // the library's processor count (RetCPUCount)
    std::string vendor;     // the library's vendor text
    double seconds = 0;     // wall time of import and load
    double cpuSeconds = 0;  // the same in processor time of this thread (what a busy machine
                            // does not inflate)
};

inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline DumpLoad LoadDump(const std::filesystem::path& file) {
    DumpLoad out;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    platform::ParsedProfile parsed = platform::loadProfile(file.string());
    if (parsed.error) {
        out.error = parsed.error->text();
    } else {
        probe::ProbeState s(platform::createEmulatedPlatform(std::move(*parsed.profile)));
        probe::RunLoadSequence(s);
        out.processors = s.platform->processorCount();
        out.counted = probe::ProcessorCount(s);
        out.vendor = s.cpu.Vendor != nullptr ? s.cpu.Vendor : "";
    }
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.cpuSeconds = ThreadCpuSeconds() - cpuStart;
    return out;
}

// Every dump under a folder (README files aside), in name order.
inline std::vector<std::filesystem::path> DumpFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && it->path().extension() != ".md") out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

class UnpackedCorpus {
  public:
    // Unpacks the archive (only the folder `part` of it when given); ok() says whether it worked.
    explicit UnpackedCorpus(const std::filesystem::path& archive, const std::string& part = "") {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(archive, ec)) return;
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/torvek-corpus-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        root_ = pattern;
        std::vector<std::string> args = {"tar", "-xJf", archive.string(), "-C", root_.string()};
        if (!part.empty()) args.push_back(part);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        ok_ = posix_spawnp(&pid, "tar", nullptr, nullptr, argv.data(), environ) == 0 &&
              waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~UnpackedCorpus() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    UnpackedCorpus(const UnpackedCorpus&) = delete;
    UnpackedCorpus& operator=(const UnpackedCorpus&) = delete;

    bool ok() const { return ok_; }
    const std::filesystem::path& root() const { return root_; }

    // Every dump (the archive's README files aside), in name order.
    std::vector<std::filesystem::path> files() const { return DumpFiles(root_); }

    // The archive beside a source folder: SOURCE/../shared/corpus/real-dumps.tar.xz.
    static std::filesystem::path besideSource(const std::string& sourceDir) {
        return std::filesystem::path(sourceDir).parent_path() / "shared" / "corpus" /
               "real-dumps.tar.xz";
    }

  private:
    std::filesystem::path root_;
    bool ok_ = false;
};

}  // namespace torvek::test
