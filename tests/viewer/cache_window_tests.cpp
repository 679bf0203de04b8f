// The cache window on records worked out by hand from real dumps.
#include <gtest/gtest.h>

#include "viewer/windows/cache_window.h"
#include "window_test_support.h"

namespace {

using namespace windowtest;

CacheWindow& Cache(std::unique_ptr<TestViewer>& t) {
    return static_cast<CacheWindow&>(t->viewer->cacheWindow());
}

CacheEntryInfo Entry(const char* text, const char* assoc, int16_t count) {
    return {text, assoc, count};
}

// Pentium 4 Northwood, leaf 2 665B5001 00000000 00000000 007B7040: descriptors 50 (instruction
// TLB), 5B (data TLB), 66 (data cache), 70 (trace cache), 7B (level 2); family 15.
FakeProcessor Pentium4() {
    FakeProcessor p;
    p.cpu.Vendor = "GenuineIntel";
    p.step.Family = 15;
    p.step.Model = 2;
    p.step.Stepping = 4;
    p.l1.DataSize = "8KBytes";
    p.l1.Entries[3].Assoc = "4-way set associative";
    p.l1.DataLineSize = 64;
    p.l1.CodeSize = "12KuOps";
    p.l1.Entries[0].Assoc = "8-way set associative";
    p.l1.Entries[1] = Entry("4K, 2M or 4MByte Pages", "fully associative", 64);
    p.l1.Entries[4] = Entry("4K or 4MByte Pages", "fully associative", 64);
    p.l2.DataSize = "512KBytes";
    p.l2.Entries[3].Assoc = "8-way set associative";
    p.l2.DataLineSize = 64;
    p.l2.Ratio = "1/1 (100%)";
    return p;
}

// Pentium III Coppermine, leaf 2 03020101 00000000 00000000 0C040882: 01 and 02 (instruction
// TLBs), 03 and 04 (data TLBs), 08 and 0C (caches), 82 (level 2); family 6 model 8.
FakeProcessor Pentium3() {
    FakeProcessor p;
    p.cpu.Vendor = "GenuineIntel";
    p.step.Family = 6;
    p.step.Model = 8;
    p.l1.DataSize = "16KBytes";
    p.l1.Entries[3].Assoc = "4-way set associative";
    p.l1.DataLineSize = 32;
    p.l1.CodeSize = "16KBytes";
    p.l1.Entries[0].Assoc = "4-way set associative";
    p.l1.CodeLineSize = 32;
    p.l1.Entries[1] = Entry("4KByte Pages", "4-way set associative", 32);
    p.l1.Entries[2] = Entry("4MByte Pages", "fully associative", 2);
    p.l1.Entries[4] = Entry("4KByte Pages", "4-way set associative", 64);
    p.l1.Entries[5] = Entry("4MByte Pages", "4-way set associative", 8);
    p.l2.DataSize = "256KBytes";
    p.l2.Entries[3].Assoc = "8-way set associative";
    p.l2.DataLineSize = 32;
    p.l2.Ratio = "1/1 (100%)";
    return p;
}

// Athlon 64 Venice: leaf 80000005 FF08FF08 FF20FF20 40020140 40020140, leaf 80000006 00000000
// 42004200 02008140; family 15, so the level-2 TLBs are decoded too.
FakeProcessor Athlon64() {
    FakeProcessor p;
    p.cpu.Vendor = "AuthenticAMD";
    p.step.Family = 15;
    p.l1.DataSize = "64KBytes";
    p.l1.Entries[3].Assoc = "2-way set associative";
    p.l1.DataLinesPerTag = 1;
    p.l1.DataLineSize = 64;
    p.l1.Entries[4] = Entry("2M or 4MByte pages", "Fully associative", 8);
    p.l1.Entries[5] = Entry("4KByte pages", "Fully associative", 32);
    p.l1.CodeSize = "64KBytes";
    p.l1.Entries[0].Assoc = "2-way set associative";
    p.l1.CodeLinesPerTag = 1;
    p.l1.CodeLineSize = 64;
    p.l1.Entries[1] = Entry("2M or 4MByte pages", "Fully associative", 8);
    p.l1.Entries[2] = Entry("4KByte pages", "Fully associative", 32);
    p.l2.DataSize = "512KBytes";
    p.l2.Entries[3].Assoc = "16-way set associative";
    p.l2.DataLinesPerTag = 1;
    p.l2.DataLineSize = 64;
    p.l2.Entries[1] = Entry("2M or 4MByte pages", "Off", 0);
    p.l2.Entries[2] = Entry("4KByte pages", "4-way set associative", 512);
    p.l2.Entries[4] = Entry("2M or 4MByte pages", "Off", 0);
    p.l2.Entries[5] = Entry("4KByte pages", "4-way set associative", 512);
    p.l2.Ratio = "1/1 (100%)";
    return p;
}

// K6-2 (family 5 model 8): leaf 80000005 00000000 02800140 20020220 20020220 gives only the 4K
// TLBs (the second of each pair); leaf 80000006 is not there, so level 2 reads "0KBytes".
FakeProcessor K6_2() {
    FakeProcessor p;
    p.cpu.Vendor = "AuthenticAMD";
    p.step.Family = 5;
    p.step.Model = 8;
    p.l1.DataSize = "32KBytes";
    p.l1.Entries[3].Assoc = "2-way set associative";
    p.l1.DataLinesPerTag = 2;
    p.l1.DataLineSize = 32;
    p.l1.Entries[5] = Entry("4KByte pages", "2-way set associative", 128);
    p.l1.CodeSize = "32KBytes";
    p.l1.Entries[0].Assoc = "2-way set associative";
    p.l1.CodeLinesPerTag = 2;
    p.l1.CodeLineSize = 32;
    p.l1.Entries[2] = Entry("4KByte pages", "1-way set associative", 64);
    p.l2.DataSize = "0KBytes";
    p.l2.Entries[3].Assoc = "Off";
    p.l2.Ratio = "1/1 (100%)";
    return p;
}

QString Cell(CacheWindow& w, int index) {
    return w.values.at(index)->text();
}

TEST(CacheWindow, Pentium4ShowsTheTraceCache) {
    auto t = StartedFake(Pentium4());
    ASSERT_FALSE(t->viewer->ended());
    CacheWindow& w = Cache(t);
    EXPECT_EQ(w.captions.at(0)->text(), "Trace Cache:");
    EXPECT_EQ(w.captions.at(1)->text(), "Trace TLB:");
    EXPECT_EQ(Cell(w, 0), " 12KuOps");
    EXPECT_EQ(Cell(w, 1), " 8-way set associative");
    EXPECT_EQ(Cell(w, 2), "");  // line size 0: not written
    EXPECT_EQ(Cell(w, 4), " 4K, 2M or 4MByte Pages");
    EXPECT_EQ(Cell(w, 6), " 64 entries");
    EXPECT_EQ(Cell(w, 7), "");
    EXPECT_EQ(Cell(w, 12), " 64 byte line size");
    EXPECT_EQ(Cell(w, 26), " 1/1 (100%)");
    // No level-2 TLBs: their captions are greyed.
    EXPECT_FALSE(w.captions.at(10)->isEnabled());
    EXPECT_FALSE(w.captions.at(7)->isEnabled());
    EXPECT_TRUE(w.captions.at(11)->isEnabled());

    MarkClipboard();
    w.toolbar()->button(kDetailCopy)->trigger();
    EXPECT_EQ(ClipboardText(),
              "L1 Cache Information: \r\n"
              "Trace Cache: 12KuOps  8-way set associative  \r\n"
              "Trace TLB: 4K, 2M or 4MByte Pages  fully associative  64 entries\r\n"
              "Data Cache: 8KBytes  4-way set associative  64 byte line size \r\n"
              "Data TLB: 4K or 4MByte Pages  fully associative  64 entries\r\n"
              "\r\n"
              "L2 Cache Information: \r\n"
              "Cache: 512KBytes  8-way set associative  64 byte line size \r\n"
              "L2 Cache Ratio: 1/1 (100%)\r\n");
}

TEST(CacheWindow, Pentium3LinesUpTheSecondTlbs) {
    auto t = StartedFake(Pentium3());
    CacheWindow& w = Cache(t);
    EXPECT_EQ(w.captions.at(0)->text(), "Instruction Cache:");
    EXPECT_EQ(w.CacheText(true, true),
              "L1 Cache Information: \r\n"
              "Instruction Cache: 16KBytes  4-way set associative  32 byte line size \r\n"
              "Instruction TLB: 4KByte Pages  4-way set associative  32 entries\r\n"
              "                 4MByte Pages  fully associative  2 entries\r\n"
              "Data Cache: 16KBytes  4-way set associative  32 byte line size \r\n"
              "Data TLB: 4KByte Pages  4-way set associative  64 entries\r\n"
              "          4MByte Pages  4-way set associative  8 entries\r\n"
              "\r\n"
              "L2 Cache Information: \r\n"
              "Cache: 256KBytes  8-way set associative  32 byte line size \r\n"
              "L2 Cache Ratio: 1/1 (100%)\r\n");
}

TEST(CacheWindow, Athlon64FillsBothTlbPairsOfBothLevels) {
    auto t = StartedFake(Athlon64());
    CacheWindow& w = Cache(t);
    EXPECT_EQ(w.CacheText(true, true),
              "L1 Cache Information: \r\n"
              "Instruction Cache: 64KBytes  2-way set associative  64 byte line size  Lines per "
              "tag: 1\r\n"
              "Instruction TLB: 2M or 4MByte pages  Fully associative  8 entries\r\n"
              "                 4KByte pages  Fully associative  32 entries\r\n"
              "Data Cache: 64KBytes  2-way set associative  64 byte line size  Lines per tag: 1\r\n"
              "Data TLB: 2M or 4MByte pages  Fully associative  8 entries\r\n"
              "          4KByte pages  Fully associative  32 entries\r\n"
              "\r\n"
              "L2 Cache Information: \r\n"
              "Cache: 512KBytes  16-way set associative  64 byte line size  Lines per tag: 1\r\n"
              "Instruction TLB: 2M or 4MByte pages  Off  0 entries\r\n"
              "                 4KByte pages  4-way set associative  512 entries\r\n"
              "Data TLB: 2M or 4MByte pages  Off  0 entries\r\n"
              "          4KByte pages  4-way set associative  512 entries\r\n"
              "L2 Cache Ratio: 1/1 (100%)\r\n");

    // The L2 frame alone begins with an empty line.
    DoubleClick(w.frames.at(kFrameL2Cache));
    EXPECT_TRUE(ClipboardText().startsWith("\r\nL2 Cache Information: \r\nCache: 512KBytes"));
    DoubleClick(w.frames.at(kFrameL1Cache));
    EXPECT_TRUE(ClipboardText().startsWith("L1 Cache Information: \r\nInstruction Cache:"));

    // A level-2 row's cells come in index order, right to left on screen.
    DoubleClick(w.values.at(39));
    EXPECT_EQ(ClipboardText(),
              "Cache: Lines per tag: 1  64 byte line size  16-way set associative  512KBytes");
    DoubleClick(w.captions.at(2));
    EXPECT_EQ(ClipboardText(), "L2 Cache Ratio: 1/1 (100%)");
    // A second-TLB row has no caption: its cells alone, the first one's blank included.
    DoubleClick(w.values.at(8));
    EXPECT_EQ(ClipboardText(), " 4KByte pages  Fully associative  32 entries");
}

TEST(CacheWindow, NoLevel2AndOnlySecondTlbs) {
    auto t = StartedFake(K6_2());
    CacheWindow& w = Cache(t);
    // Level 2 absent: greyed frame and captions, "N/A" without a blank.
    EXPECT_FALSE(OwnEnabled(w.frames.at(kFrameL2Cache)));
    for (int caption : {11, 10, 7, 2}) EXPECT_FALSE(OwnEnabled(w.captions.at(caption))) << caption;
    EXPECT_EQ(Cell(w, 26), "N/A");
    EXPECT_FALSE(OwnEnabled(w.values.at(26)));
    EXPECT_EQ(Cell(w, 39), "");

    // Only the second TLB of each pair: it moves to the upper row, in the viewer's copy too.
    EXPECT_EQ(Cell(w, 4), " 4KByte pages");
    EXPECT_EQ(Cell(w, 5), " 1-way set associative");
    EXPECT_EQ(Cell(w, 6), " 64 entries");
    EXPECT_EQ(Cell(w, 7), "");
    EXPECT_EQ(Cell(w, 14), " 4KByte pages");
    EXPECT_EQ(Cell(w, 17), "");
    const CacheInfo& l1 = t->viewer->state.L1Cache;
    EXPECT_EQ(l1.Entries[1].Text, "4KByte pages");
    EXPECT_EQ(l1.Entries[1].Count, 64);
    EXPECT_EQ(l1.Entries[2].Text, "");
    EXPECT_EQ(l1.Entries[5].Text, "");
    EXPECT_EQ(l1.Entries[4].Assoc, "2-way set associative");

    EXPECT_EQ(w.CacheText(true, true),
              "L1 Cache Information: \r\n"
              "Instruction Cache: 32KBytes  2-way set associative  32 byte line size  Lines per "
              "tag: 2\r\n"
              "Instruction TLB: 4KByte pages  1-way set associative  64 entries\r\n"
              "Data Cache: 32KBytes  2-way set associative  32 byte line size  Lines per tag: 2\r\n"
              "Data TLB: 4KByte pages  2-way set associative  128 entries\r\n");
    MarkClipboard();
    w.CopyCache(false, true);
    EXPECT_EQ(ClipboardText(), "marker");
}

TEST(CacheWindow, AbsentLevel1SidesAreGreyed) {
    FakeProcessor p = Pentium3();
    p.l1.CodeSize = "0KBytes";
    auto t = StartedFake(p);
    CacheWindow& w = Cache(t);
    EXPECT_FALSE(OwnEnabled(w.captions.at(0)));
    EXPECT_FALSE(OwnEnabled(w.captions.at(1)));
    EXPECT_EQ(Cell(w, 0), "");
    EXPECT_EQ(Cell(w, 4), "");
    EXPECT_TRUE(OwnEnabled(w.frames.at(kFrameL1Cache)));
    EXPECT_TRUE(w.CacheText(true, false).startsWith("L1 Cache Information: \r\nData Cache:"));

    FakeProcessor none = Pentium3();
    none.l1.CodeSize.clear();
    none.l1.DataSize.clear();
    auto empty = StartedFake(none);
    EXPECT_FALSE(OwnEnabled(Cache(empty).frames.at(kFrameL1Cache)));
    EXPECT_TRUE(Cache(empty).CacheText(true, true).startsWith("\r\nL2 Cache Information: "));
}

TEST(CacheWindow, CaptionsFollowTheTraceCacheAtEveryRefresh) {
    auto t = StartedFake(Pentium4());
    CacheWindow& w = Cache(t);
    t->fake->cpu().l1.CodeSize = "16KBytes";
    t->viewer->RefreshAll(false);
    EXPECT_EQ(w.captions.at(0)->text(), "Instruction Cache:");
    EXPECT_EQ(w.captions.at(1)->text(), "Instruction TLB:");
    // Right-aligned against the cells, inside the frame.
    for (int caption : {0, 1, 3, 4}) {
        EXPECT_GE(w.captions.at(caption)->x(), 0) << caption;
        EXPECT_LE(w.captions.at(caption)->geometry().right(), w.values.at(0)->x()) << caption;
    }
}

}  // namespace
