// Binds the built library by name, as the viewer does, over an emulated dual-processor machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "probe/core/records.h"
#include "viewer/core/library.h"

namespace {

using torvek::viewer::Library;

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

TEST(Exports, MissingRoutineFailsOnlyAtItsOwnCall) {
    EXPECT_FALSE(Lib().call<uint64_t>("RetAPICID").has_value());
    EXPECT_NE(Lib().lastError().find("RetAPICID"), std::string::npos);
    // The library is still there for every other routine.
    EXPECT_EQ(Lib().call<int32_t>("RetCPUIDSup"), -1);
    EXPECT_FALSE(Lib().call<int32_t>("RetAPICID").has_value());
}

TEST(Exports, MissingLibraryFailsAtTheFirstCall) {
    Library none("libtorvek-does-not-exist.so");
    EXPECT_FALSE(none.loaded());
    EXPECT_FALSE(none.call<int32_t>("RetCPUIDSup").has_value());
    EXPECT_FALSE(none.lastError().empty());
}

TEST(Exports, RecordExportsCopyAndReturnTheBlock) {
    CpuRecord cpu{};
    auto returned = Lib().call<CpuRecord*>("RetCPU", &cpu);
    ASSERT_TRUE(returned.has_value());
    EXPECT_EQ(*returned, &cpu);
    EXPECT_STREQ(cpu.Vendor, "AuthenticAMD");
    StepRecord step{};
    ASSERT_TRUE(Lib().copy("RetStep", step));
    EXPECT_EQ(step.Family, 15);
    EXPECT_EQ(step.Model, 5);
    StdFlagsRecord std{};
    ExtFlagsRecord ext{};
    ASSERT_TRUE(Lib().copy("RetStdFlags", std));
    ASSERT_TRUE(Lib().copy("RetExtFlags", ext));
    EXPECT_EQ(std.MMX, -1);
    EXPECT_EQ(ext.MMX, -1);
    EXPECT_EQ(ext.LM, -1);
    CacheStatRecord l1{}, l2{};
    EXPECT_TRUE(Lib().copy("RetL1CacheStat", l1));
    EXPECT_TRUE(Lib().copy("RetL2CacheStat", l2));
    EXPECT_NE(l1.DataSize, nullptr);
    FidVidRecord fidvid{};
    EXPECT_TRUE(Lib().copy("RetFIDVID", fidvid));
    // Not Intel: no level-3 text at all.
    EXPECT_EQ(Lib().call<const char*>("RetL3CacheStat"), nullptr);
}

TEST(Exports, SpeedWithoutRequestOnlyCopies) {
    SpeedRecord a{}, b{};
    ASSERT_TRUE(Lib().copy("RetSpeed", a, int32_t{0}));
    ASSERT_TRUE(Lib().copy("RetSpeed", b, int32_t{0}));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    SpeedRecord c{};
    ASSERT_TRUE(Lib().copy("RetSpeed", c, int32_t{1}));
}

TEST(Exports, CountSystemAndNotice) {
    EXPECT_EQ(Lib().call<int32_t>("RetCPUCount"), 2);
    EXPECT_EQ(Lib().call<uint8_t>("RetWinType"), 0);
    EXPECT_EQ(Lib().call<int32_t>("RetCPUIDSup"), -1);
    const char* a = *Lib().call<const char*>("MyName");
    const char* b = *Lib().call<const char*>("MyName");
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, b);
    EXPECT_EQ(std::strlen(a), 62u);
}

TEST(Exports, SetCpuMovesTheRecordsToTheOtherProcessor) {
    // Both processors of the profile are alike; processor 1 answers its own leaves all the same.
    ASSERT_TRUE(Lib().callVoid("SetCPU", int32_t{1}));
    StepRecord step{};
    ASSERT_TRUE(Lib().copy("RetStep", step));
    EXPECT_EQ(step.Family, 15);
    ASSERT_TRUE(Lib().callVoid("SetCPU", int32_t{40}));  // refused, stays
    ASSERT_TRUE(Lib().callVoid("SetCPU", int32_t{0}));
}

TEST(Exports, ChangesAndUnloadReturnTheirFixedResults) {
    EXPECT_EQ(Lib().call<int32_t>("SetFID", int32_t{0}), 0);
    EXPECT_EQ(Lib().call<int32_t>("SetVID", int32_t{0}), 0);
    EXPECT_EQ(Lib().call<int32_t>("DrvUnload"), -1);
    EXPECT_EQ(Lib().call<int32_t>("DrvUnload"), -1);
}

}  // namespace

int main(int argc, char** argv) {
    // The library describes the machine named here when it loads (at the first call).
    setenv("TORVEK_MACHINE", TORVEK_MACHINES "/opteron-sledgehammer-dual.profile", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
