// The viewer on the real library, describing emulated machines (profiles shipped in machines/).
#include <gtest/gtest.h>

#include "viewer_support.h"

namespace torvek::viewer::testing {
namespace {

// The Cyrix vendor text "CyrixInstead" in leaf 0 (EBX, EDX, ECX), family 5.
constexpr const char* kCyrix =
    "name a Cyrix 6x86\n"
    "cpu 0\n"
    "leaf 00000000 sub 00000000 : 00000001 69727943 64616574 736e4978\n"
    "leaf 00000001 sub 00000000 : 00000520 00000000 00000000 00000001\n";

TEST(ViewerOnLibrary, Athlon64Venice) {
    auto t = LibraryViewer(ShippedProfile("athlon64-venice.profile"));
    ASSERT_TRUE(t->viewer->StartUp());
    // Leaf 1 EAX 00020ff0: family F, model F, stepping 0.
    EXPECT_EQ(t->value(0), " AuthenticAMD");
    EXPECT_EQ(t->value(7), "F");
    EXPECT_EQ(t->value(8), "F");
    EXPECT_EQ(t->value(9), "0");
    EXPECT_TRUE(t->valueEnabled(12));  // the brand is always shown on an AMD family 15
    EXPECT_EQ(t->caption(24), "Revision:");
    EXPECT_EQ(t->caption(32), "Version:");
    // MMX, MMX+, 3DNow!, 3DNow!+ and LM in 80000001 EDX e3d3fbff; SSE, SSE2 in leaf 1 EDX
    // 078bfbff; SSE3 in leaf 1 ECX 00000001.
    EXPECT_EQ(t->value(13), " MMX (Ext), 3DNow (Ext), SSE, SSE2, SSE3, x64");
    EXPECT_EQ(t->selectorEntries(), std::vector<std::string>{"Processor #1"});
    EXPECT_FALSE(t->main().selector()->isEnabled());
    EXPECT_EQ(t->value(25), "7");  // the APIC row keeps its design text
    EXPECT_TRUE(t->boxes.boxes.empty());
    ExpectTidy(t->main());
}

TEST(ViewerOnLibrary, Pentium4NorthwoodGetsIntelCaptionsAndNoApicId) {
    auto t = LibraryViewer(ShippedProfile("pentium4-northwood.profile"));
    ASSERT_TRUE(t->viewer->StartUp());
    // Leaf 1 EAX 00000f24: family F, model 2, stepping 4.
    EXPECT_EQ(t->value(0), " GenuineIntel");
    EXPECT_EQ(t->value(7), "F");
    EXPECT_EQ(t->value(8), "2");
    EXPECT_EQ(t->value(9), "4");
    EXPECT_EQ(t->caption(24), "Stepping:");
    EXPECT_EQ(t->caption(32), "Platform ID:");
    // RetAPICID is named but not exported: the call fails and the value reads 0.
    EXPECT_EQ(t->value(25), "0");
    EXPECT_EQ(t->value(13), " MMX, SSE, SSE2");
    ExpectTidy(t->main());
}

TEST(ViewerOnLibrary, SelectorOnOneTwoAndFourHyperThreadingProcessors) {
    // The Northwood reports HTT (leaf 1 EDX bit 28 in 3febfbff).
    const std::string p4 = ShippedProfile("pentium4-northwood.profile");
    const std::vector<std::string> four = {"Processor #1", "Processor #2 Virtual", "Processor #3",
                                           "Processor #4 Virtual"};
    for (int count : {1, 2, 4}) {
        auto t = LibraryViewer(RepeatProcessor(p4, count));
        ASSERT_TRUE(t->viewer->StartUp());
        EXPECT_EQ(t->selectorEntries(),
                  std::vector<std::string>(four.begin(), four.begin() + count));
        EXPECT_EQ(t->main().selector()->isEnabled(), count > 1);
        EXPECT_EQ(t->captionEnabled(23), count > 1);
    }
    // Two Opterons: AMD marks no sibling.
    auto t = LibraryViewer(ShippedProfile("opteron-sledgehammer-dual.profile"));
    ASSERT_TRUE(t->viewer->StartUp());
    EXPECT_EQ(t->selectorEntries(), (std::vector<std::string>{"Processor #1", "Processor #2"}));
}

TEST(ViewerOnLibrary, SwitchingProcessorsShowsTheOtherOne) {
    // Processor 0 an Athlon 64 (00020ff0), processor 1 an Opteron (00000f51).
    auto t = LibraryViewer(TwoProcessors(ShippedProfile("athlon64-venice.profile"),
                                         ShippedProfile("opteron-sledgehammer-dual.profile")));
    ASSERT_TRUE(t->viewer->StartUp());
    EXPECT_EQ(t->value(8), "F");
    EXPECT_EQ(t->value(9), "0");
    t->main().selector()->setCurrentIndex(1);
    EXPECT_EQ(t->main().SelectedCpu, 1);
    EXPECT_EQ(t->value(8), "5");
    EXPECT_EQ(t->value(9), "1");
    t->main().selector()->setCurrentIndex(0);
    EXPECT_EQ(t->value(8), "F");
    EXPECT_EQ(t->value(9), "0");
}

TEST(ViewerOnLibrary, RefusesOtherVendorsAndMachinesWithoutCpuid) {
    for (const std::string& profile :
         {std::string(kCyrix), std::string("name a 386\nno-cpuid\ncpu 0\n")}) {
        auto t = LibraryViewer(profile);
        EXPECT_FALSE(t->viewer->StartUp());
        ASSERT_EQ(t->boxes.boxes.size(), 1u);
        EXPECT_EQ(t->boxes.boxes[0].text, "TORVEK does not support this particular CPU");
        EXPECT_EQ(t->terminated, 1);
    }
}

TEST(ViewerOnLibrary, MissingLibraryIsRefusedAndStillEnds) {
    auto t = std::make_unique<TestViewer>();
    ViewerOptions options;
    TestViewer* raw = t.get();
    options.commandLine = [] { return std::string(); };
    options.lockDirectory = t->lockDir.path().toStdString();
    options.terminate = [raw] { ++raw->terminated; };
    t->viewer = std::make_unique<Viewer>(
        std::make_unique<LibraryProbe>(t->lockDir.path().toStdString() + "/libtorvek.so"),
        Machine(""), t->boxes, t->dialogs, options);
    EXPECT_FALSE(t->viewer->StartUp());
    ASSERT_EQ(t->boxes.boxes.size(), 1u);
    EXPECT_EQ(t->boxes.boxes[0].text, "TORVEK does not support this particular CPU");
    EXPECT_EQ(t->boxes.boxes[0].title, "TORVEK");
    EXPECT_TRUE(t->viewer->ended());
    EXPECT_EQ(t->terminated, 1);
}

TEST(ViewerOnLibrary, Windows98FramesAreAllShadow) {
    auto t = LibraryViewer(ShippedProfile("k6-2-win98.profile"));
    ASSERT_TRUE(t->viewer->StartUp());
    EXPECT_FALSE(t->viewer->ntFamily());
    for (const auto& line : t->main().valueFrames.at(0)->lines()) {
        EXPECT_EQ(line.color, QPalette::Dark);
    }
}

}  // namespace
}  // namespace torvek::viewer::testing
