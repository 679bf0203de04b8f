// The corpus of real dumps beside the project: every x86 dump loads through the importer and the
// library, saved as --save-machine saves it reads back with the same records, an ARM processor's
// dump is refused with a message that says so, and no dump takes a second to load. Skipped when
// the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>

#include "../probe/probe_test_util.h"
#include "platform/machine_capture.h"
#include "platform/platform.h"
#include "platform/profile.h"
#include "platform/profile_writer.h"
#include "tests/corpus_dumps.h"

namespace torvek::test {
namespace {

// The dump, saved from its emulated machine and read back, gives the library the same records.
void ExpectSavedAlike(const std::filesystem::path& file) {
    auto imported = platform::loadProfile(file.string());
    ASSERT_TRUE(imported.profile);
    auto machine = platform::createEmulatedPlatform(*imported.profile);
    const std::string saved = platform::writeProfile(platform::captureMachine(*machine));
    auto back = platform::parseProfile(saved, "saved");
    ASSERT_TRUE(back.profile) << back.error->text();
    EXPECT_EQ(back.profile->cpus.size(), imported.profile->cpus.size());
    auto direct = LoadedProbe(platform::createEmulatedPlatform(std::move(*imported.profile)));
    auto replay = LoadedProbe(platform::createEmulatedPlatform(std::move(*back.profile)));
    EXPECT_EQ(RecordsText(*direct), RecordsText(*replay));
}

// A share of one of the archive's parts (InstLatx64's text dumps, libcpuid's test files with the
// ARM ones among them): every dump whose place in name order is `share` modulo `shares`. The
// shares run as tests of their own, side by side.
struct Share {
    const char* part;
    size_t share;
    size_t shares;
};

void PrintTo(const Share& s, std::ostream* out) {
    *out << s.part << " " << s.share << "/" << s.shares;
}

class Corpus : public testing::TestWithParam<Share> {};

TEST_P(Corpus, EveryDumpLoads) {
    const Share& p = GetParam();
    const auto archive = UnpackedCorpus::besideSource(TORVEK_SOURCE_DIR);
    if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no corpus at " << archive;
    const UnpackedCorpus corpus(archive, p.part);
    ASSERT_TRUE(corpus.ok()) << "cannot unpack " << archive;
    const auto files = corpus.files();
    ASSERT_GT(files.size(), 100u);
    size_t arm = 0, large = 0;
    for (size_t i = p.share; i < files.size(); i += p.shares) {
        const auto& file = files[i];
        SCOPED_TRACE(file.filename().string());
        const DumpLoad load = LoadDump(file);
        EXPECT_LT(load.cpuSeconds, 1.0);
        if (file.string().find("/arm/") != std::string::npos) {
            ++arm;
            EXPECT_EQ(load.error, "no x86 CPUID values in " + file.string());
            continue;
        }
        ASSERT_EQ(load.error, "");
        EXPECT_GE(load.processors, 1);
        EXPECT_EQ(load.counted, std::min(load.processors, platform::kMaskProcessors));
        EXPECT_NE(load.vendor, "");
        if (load.processors > platform::kMaskProcessors) ++large;
        ExpectSavedAlike(file);
    }
    if (std::string(p.part) == "libcpuid") {
        EXPECT_EQ(arm, 6u);
    } else {
        EXPECT_GT(large, 0u);  // servers with more processors than a mask reaches
    }
}

INSTANTIATE_TEST_SUITE_P(RealDumps, Corpus,
                         testing::Values(Share{"instlatx64", 0, 2}, Share{"instlatx64", 1, 2},
                                         Share{"libcpuid", 0, 1}),
                         [](const testing::TestParamInfo<Share>& info) {
                             return std::string(info.param.part) + "_" +
                                    std::to_string(info.param.share);
                         });

// The profiles of tests/fixtures were converted from dumps of the corpus on their own; each
// dump, imported, answers every leaf its profile lists on every processor.
TEST(CorpusProfiles, ImportedDumpsAnswerAsTheirConvertedProfiles) {
    const auto archive = UnpackedCorpus::besideSource(TORVEK_SOURCE_DIR);
    if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no corpus at " << archive;
    const UnpackedCorpus corpus(archive);
    ASSERT_TRUE(corpus.ok());
    // "# source: REPOSITORY/PATH" names the dump; the archive keeps PATH under its own folders.
    const std::pair<std::string, std::string> folders[] = {
        {"InstLatx64/InstLatx64/", "instlatx64/"}, {"anrieff/libcpuid/", "libcpuid/"}};
    size_t compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TORVEK_FIXTURES)) {
        if (entry.path().extension() != ".cpuid") continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path());
        std::string line, dump;
        while (dump.empty() && std::getline(in, line)) {
            for (const auto& [from, to] : folders) {
                const std::string mark = "# source: " + from;
                if (line.rfind(mark, 0) == 0)
                    dump = corpus.root() / (to + line.substr(mark.size()));
            }
        }
        if (dump.empty() || !std::filesystem::exists(dump)) continue;
        const auto profile = platform::loadProfile(entry.path().string());
        const auto imported = platform::loadProfile(dump);
        ASSERT_TRUE(profile.profile && imported.profile);
        ASSERT_EQ(imported.profile->cpus.size(), profile.profile->cpus.size());
        for (size_t n = 0; n < profile.profile->cpus.size(); ++n) {
            for (const auto& [key, regs] : profile.profile->cpus[n].leaves) {
                const auto& leaves = imported.profile->cpus[n].leaves;
                const auto it = leaves.find(key);
                ASSERT_NE(it, leaves.end()) << "cpu " << n << " leaf " << std::hex << key.first;
                EXPECT_EQ(it->second, regs) << "cpu " << n << " leaf " << std::hex << key.first;
            }
        }
        ++compared;
    }
    EXPECT_GT(compared, 40u);
}

}  // namespace
}  // namespace torvek::test
