// Binds the built library by name, as the viewer does, over an emulated dual-processor machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "torvek.h"
#include "viewer/core/library.h"

namespace {

using torvek::viewer::Library;
using torvek::viewer::Routine;

Library& Lib() {
    static Library library(TORVEK_LIBRARY);
    return library;
}

TEST(Exports, AllEighteenAreBoundByName) {
    for (const char* name :
         {"RetStep", "RetL1CacheStat", "RetL2CacheStat", "RetL3CacheStat", "RetCPU", "RetStdFlags",
          "RetExtFlags", "MyName", "RetSpeed", "RetCPUCount", "SetCPU", "DrvUnload", "RetCPUIDSup",
          "RetFIDVID", "SetFID", "SetVID", "RetWinType", "SaveTXT"}) {
        EXPECT_NE(Lib().routine(name), nullptr) << name;
    }
}

// The routines torvek.h declares: every line "TORVEK_API ... name(" of the header.
std::set<std::string> DeclaredRoutines() {
    std::ifstream in(TORVEK_HEADER);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    const std::regex declaration(R"(\nTORVEK_API [^;(]*?\b(\w+)\()");
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// The symbols the library file defines for other objects (nm -D --defined-only), without their
// version and without the version definition itself.
std::set<std::string> DynamicSymbols() {
    const std::string command =
        std::string(TORVEK_NM) + " -D --defined-only --format=posix '" TORVEK_LIBRARY "'";
    std::set<std::string> names;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string name, type;
        fields >> name >> type;
        if (type == "A") continue;  // the version node TORVEK_1
        names.insert(name.substr(0, name.find('@')));
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return names;
}

TEST(Exports, DynamicSymbolTableIsExactlyTheInterface) {
    const std::set<std::string> declared = DeclaredRoutines();
    const std::set<std::string> exported = DynamicSymbols();
    EXPECT_EQ(exported, declared);
    const auto record = std::count_if(declared.begin(), declared.end(), [](const std::string& n) {
        return n.rfind("torvek_", 0) != 0;
    });
    EXPECT_EQ(record, 18);
    EXPECT_TRUE(declared.count("torvek_interface_version"));
}

TEST(Exports, MissingRoutineFailsOnlyAtItsOwnCall) {
    const Routine<uint64_t (*)()> retApicId{"RetAPICID"};  // named by the viewer, not exported
    EXPECT_FALSE(Lib().call(retApicId).has_value());
    EXPECT_NE(Lib().lastError().find("RetAPICID"), std::string::npos);
    // The library is still there for every other routine.
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(RetCPUIDSup)), -1);
    EXPECT_FALSE(Lib().call(retApicId).has_value());
}

TEST(Exports, MissingLibraryFailsAtTheFirstCall) {
    Library none("libtorvek-does-not-exist.so");
    EXPECT_FALSE(none.loaded());
    EXPECT_FALSE(none.call(TORVEK_ROUTINE(RetCPUIDSup)).has_value());
    EXPECT_FALSE(none.lastError().empty());
}

TEST(Exports, RecordExportsCopyAndReturnTheBlock) {
    CpuRecord cpu{};
    auto returned = Lib().call(TORVEK_ROUTINE(RetCPU), &cpu);
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(*returned, &cpu);
    EXPECT_STREQ(cpu.Vendor, "AuthenticAMD");
    StepRecord step{};
    ASSERT_TRUE(Lib().copy(TORVEK_ROUTINE(RetStep), step));
    EXPECT_EQ(step.Family, 15);
    EXPECT_EQ(step.Model, 5);
    StdFlagsRecord std{};
    ExtFlagsRecord ext{};
    ASSERT_TRUE(Lib().copy(TORVEK_ROUTINE(RetStdFlags), std));
    ASSERT_TRUE(Lib().copy(TORVEK_ROUTINE(RetExtFlags), ext));
    EXPECT_EQ(std.MMX, -1);
    EXPECT_EQ(ext.MMX, -1);
    EXPECT_EQ(ext.LM, -1);
    CacheStatRecord l1{}, l2{};
    EXPECT_TRUE(Lib().copy(TORVEK_ROUTINE(RetL1CacheStat), l1));
    EXPECT_TRUE(Lib().copy(TORVEK_ROUTINE(RetL2CacheStat), l2));
    EXPECT_NE(l1.DataSize, nullptr);
    FidVidRecord fidvid{};
    EXPECT_TRUE(Lib().copy(TORVEK_ROUTINE(RetFIDVID), fidvid));
    // Not Intel: no level-3 text at all.
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(RetL3CacheStat)), nullptr);
}

TEST(Exports, SpeedWithoutRequestOnlyCopies) {
    SpeedRecord a{}, b{};
    ASSERT_TRUE(Lib().copy(TORVEK_ROUTINE(RetSpeed), a, int32_t{0}));
    ASSERT_TRUE(Lib().copy(TORVEK_ROUTINE(RetSpeed), b, int32_t{0}));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    SpeedRecord c{};
    ASSERT_TRUE(Lib().copy(TORVEK_ROUTINE(RetSpeed), c, int32_t{1}));
}

TEST(Exports, CountSystemAndNotice) {
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(RetCPUCount)), 2);
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(RetWinType)), 0);
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(RetCPUIDSup)), -1);
    const char* a = *Lib().call(TORVEK_ROUTINE(MyName));
    const char* b = *Lib().call(TORVEK_ROUTINE(MyName));
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, b);
    EXPECT_EQ(std::strlen(a), 62u);
}

TEST(Exports, SetCpuMovesTheRecordsToTheOtherProcessor) {
    // Both processors of the profile are alike; processor 1 answers its own leaves all the same.
    ASSERT_TRUE(Lib().call(TORVEK_ROUTINE(SetCPU), int32_t{1}));
    StepRecord step{};
    ASSERT_TRUE(Lib().copy(TORVEK_ROUTINE(RetStep), step));
    EXPECT_EQ(step.Family, 15);
    ASSERT_TRUE(Lib().call(TORVEK_ROUTINE(SetCPU), int32_t{40}));  // refused, stays
    ASSERT_TRUE(Lib().call(TORVEK_ROUTINE(SetCPU), int32_t{0}));
}

TEST(Exports, ChangesAndUnloadReturnTheirFixedResults) {
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(SetFID), int32_t{0}), 0);
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(SetVID), int32_t{0}), 0);
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(DrvUnload)), -1);
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(DrvUnload)), -1);
}

// --- the extension interface ------------------------------------------------------------------

TEST(Extensions, VersionAndTheMachineChosenTooLate) {
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(torvek_interface_version)), TORVEK_INTERFACE_VERSION);
    EXPECT_EQ(TORVEK_INTERFACE_VERSION, 1u);
    // This library describes its machine already.
    ASSERT_TRUE(Lib().call(TORVEK_ROUTINE(RetCPUIDSup)).has_value());
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(torvek_use_machine), "/nonexistent.profile"),
              TORVEK_ESTATE);
    CpuRecord cpu{};
    ASSERT_TRUE(Lib().copy(TORVEK_ROUTINE(RetCPU), cpu));
    EXPECT_STREQ(cpu.Vendor, "AuthenticAMD");
}

TEST(Extensions, ProcessorInfoFillsWhatTheCallerAsksFor) {
    // The Opteron 240: leaf 1 EAX 00000f51, brand "AMD Opteron(tm) Processor 240 HE", two of them.
    torvek_processor_info info{};
    info.size = sizeof info;
    ASSERT_EQ(Lib().call(TORVEK_ROUTINE(torvek_get_processor_info), &info), TORVEK_OK);
    EXPECT_EQ(info.size, sizeof info);
    EXPECT_EQ(info.logical_processors, 2u);
    EXPECT_EQ(info.signature, 0xF51u);
    EXPECT_EQ(info.family, 15u);
    EXPECT_EQ(info.model, 5u);
    EXPECT_EQ(info.stepping, 1u);
    EXPECT_STREQ(info.vendor, "AuthenticAMD");
    EXPECT_STREQ(info.brand, "AMD Opteron(tm) Processor 240 HE");

    // A caller that knows fewer fields gets only those; the rest of its block stays untouched.
    unsigned char block[sizeof info];
    std::memset(block, 0xAB, sizeof block);
    const uint32_t small = offsetof(torvek_processor_info, family);
    std::memcpy(block, &small, sizeof small);
    auto* partial = reinterpret_cast<torvek_processor_info*>(block);
    ASSERT_EQ(Lib().call(TORVEK_ROUTINE(torvek_get_processor_info), partial), TORVEK_OK);
    EXPECT_EQ(partial->size, small);
    EXPECT_EQ(partial->signature, 0xF51u);
    for (size_t i = small; i < sizeof block; ++i) ASSERT_EQ(block[i], 0xAB) << i;

    // A caller with a larger (newer) structure learns how much this library filled.
    struct Newer {
        torvek_processor_info known;
        uint32_t later;
    } newer{};
    newer.known.size = sizeof newer;
    newer.later = 7;
    ASSERT_EQ(Lib().call(TORVEK_ROUTINE(torvek_get_processor_info), &newer.known), TORVEK_OK);
    EXPECT_EQ(newer.known.size, sizeof(torvek_processor_info));
    EXPECT_EQ(newer.later, 7u);

    // No block, or one too small for its own size field.
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(torvek_get_processor_info), nullptr), TORVEK_EINVAL);
    torvek_processor_info none{};
    none.size = 3;
    EXPECT_EQ(Lib().call(TORVEK_ROUTINE(torvek_get_processor_info), &none), TORVEK_EINVAL);
}

// A fresh copy of the library, told its machine before its first call.
std::string CopyOfLibrary(const std::string& name) {
    const std::string copy = ::testing::TempDir() + "/" + name + "-" + std::to_string(getpid());
    std::ifstream in(TORVEK_LIBRARY, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    return copy;
}

TEST(Extensions, ProcessorInfoNumbersFamilyAndModelAsTheVendorsDo) {
    struct Case {
        const char* fixture;
        uint32_t family, model, stepping;
        const char* brand;
    } const cases[] = {
        // Leaf 1 EAX 00800f11: family 0xF + extended 0x08 = 0x17, model 1.
        {"amd-f17-m1-s1-ryzen7-summit-ridge.cpuid", 0x17, 0x01, 1,
         "AMD Ryzen 7 1700X Eight-Core Processor"},
        // Leaf 1 EAX 000506e3: family 6, model 0xE + extended 0x5 x 16 = 0x5E.
        {"intel-f6-m5e-s3-core-i5-skylake.cpuid", 6, 0x5E, 3,
         "Intel(R) Core(TM) i5-6400T CPU @ 2.20GHz"},
        // Leaf 1 EAX 00000f24: no extended values on family 15 model 2.
        {"intel-ff-m2-s4-pentium4-northwood.cpuid", 15, 2, 4, "Intel(R) Pentium(R) 4 CPU 1.60GHz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        Library library(CopyOfLibrary(c.fixture), std::string(TORVEK_FIXTURES) + "/" + c.fixture);
        torvek_processor_info info{};
        info.size = sizeof info;
        ASSERT_EQ(library.call(TORVEK_ROUTINE(torvek_get_processor_info), &info), TORVEK_OK)
            << library.lastError();
        EXPECT_EQ(info.family, c.family);
        EXPECT_EQ(info.model, c.model);
        EXPECT_EQ(info.stepping, c.stepping);
        EXPECT_STREQ(info.brand, c.brand);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The library describes the machine named here when it loads (at the first call).
    setenv("TORVEK_MACHINE", TORVEK_MACHINES "/opteron-sledgehammer-dual.profile", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
