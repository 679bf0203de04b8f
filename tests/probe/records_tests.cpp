// The records' layouts are part of the library's interface.
#include <gtest/gtest.h>

#include <cstddef>

#include "probe/core/records.h"

namespace {

constexpr size_t P = sizeof(void*);  // a text pointer

TEST(Records, FieldOffsets) {
    struct Case {
        const char* field;
        size_t offset;
        size_t expected32;  // the 32-bit layout
        size_t expected;    // this build's layout
    } cases[] = {
        {"CpuRecord.Package", offsetof(CpuRecord, Package), 16, 4 * P},
        {"CpuRecord.RevisionMajor", offsetof(CpuRecord, RevisionMajor), 20, 5 * P},
        {"CpuRecord.RevisionMinor", offsetof(CpuRecord, RevisionMinor), 24, 5 * P + 4},
        {"CpuRecord.PlatformId", offsetof(CpuRecord, PlatformId), 28, 5 * P + 8},
        {"StepRecord.BrandSub", offsetof(StepRecord, BrandSub), 14, 14},
        {"StepRecord.Revision", offsetof(StepRecord, Revision), 16, 16},
        {"StepRecord.Process", offsetof(StepRecord, Process), 20, 16 + P},
        {"SpeedRecord.MinMultiplier", offsetof(SpeedRecord, MinMultiplier), 20, 20},
        {"SpeedRecord.BusText", offsetof(SpeedRecord, BusText), 24, 24},
        {"CacheStatRecord.Entries", offsetof(CacheStatRecord, Entries), 8, 2 * P},
        {"CacheStatRecord.CodeLineSize", offsetof(CacheStatRecord, CodeLineSize), 80,
         2 * P + 6 * sizeof(CacheEntry)},
        {"CacheStatRecord.DataLinesPerTag", offsetof(CacheStatRecord, DataLinesPerTag), 86,
         2 * P + 6 * sizeof(CacheEntry) + 6},
        {"CacheStatRecord.Ratio", offsetof(CacheStatRecord, Ratio), 88,
         2 * P + 6 * sizeof(CacheEntry) + 8},
        {"CacheEntry.Count", offsetof(CacheEntry, Count), 8, 2 * P},
        {"StdFlagsRecord.FidControl", offsetof(StdFlagsRecord, FidControl), 60, 60},
        {"StdFlagsRecord.XTPR", offsetof(StdFlagsRecord, XTPR), 76, 76},
        {"ExtFlagsRecord.ExtEcx20", offsetof(ExtFlagsRecord, ExtEcx20), 18, 18},
        {"FidVidRecord.StartVid", offsetof(FidVidRecord, StartVid), 20, 20},
        {"PciDeviceRecord.SubsystemVendorId", offsetof(PciDeviceRecord, SubsystemVendorId), 36, 36},
        {"PciDeviceRecord.Config", offsetof(PciDeviceRecord, Config), 40, 40},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.offset, c.expected) << c.field;
        if (P == 4) {
            EXPECT_EQ(c.offset, c.expected32) << c.field;
        }
    }
}

TEST(Records, Sizes) {
    EXPECT_EQ(sizeof(StdFlagsRecord), 78u);
    EXPECT_EQ(sizeof(ExtFlagsRecord), 20u);
    EXPECT_EQ(sizeof(FidVidRecord), 24u);
    EXPECT_EQ(sizeof(PciDeviceRecord), 296u);
    if (P == 4) {
        EXPECT_EQ(sizeof(CpuRecord), 32u);
        EXPECT_EQ(sizeof(StepRecord), 24u);
        EXPECT_EQ(sizeof(SpeedRecord), 28u);
        EXPECT_EQ(sizeof(CacheStatRecord), 92u);
    }
}

}  // namespace
