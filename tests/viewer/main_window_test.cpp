// The main window filled by the refresh, on records set by hand.
#include <gtest/gtest.h>

#include "viewer/core/instance.h"
#include "viewer_support.h"

namespace torvek::viewer::testing {
namespace {

FakeProcessor Athlon64() {
    FakeProcessor p;
    p.cpu.Vendor = "AuthenticAMD\x01";  // stray control characters are cleaned away
    p.cpu.Name = "AMD Athlon 64 3200+ (Venice)";
    p.cpu.BrandString = "AMD Athlon(tm) 64 Processor 3200+";
    p.cpu.Type = "Original OEM processor";
    p.cpu.Package = "Socket 939";
    p.cpu.RevisionMajor = 3;
    p.cpu.RevisionMinor = 2;
    p.cpu.PlatformId = -1;
    p.step.Family = 15;
    p.step.Model = 15;
    p.step.Stepping = 0;
    p.step.ExtFamily = 0;
    p.step.ExtModel = 2;
    p.step.BrandId = 0;
    p.step.Process = "90nm";
    p.step.Revision = "E3";
    p.speed.CoreClock = 2009.87f;
    p.speed.BusClock = 200;
    p.speed.Multiplier = 10;
    p.speed.MinMultiplier = 4;
    p.speed.MaxMultiplier = 10;
    p.speed.BusText = " 1000MHz HyperTransport";
    p.l1.CodeSize = "64KBytes";
    p.l1.DataSize = "64KBytes";
    p.l2.DataSize = "512KBytes";
    p.ext.MMX = p.ext.MMXExt = p.ext.ThreeDNow = p.ext.ThreeDNowExt = p.ext.LM = kTrue;
    p.std.SSE = p.std.SSE2 = p.std.SSE3 = kTrue;
    p.std.FidControl = kTrue;
    return p;
}

FakeProcessor Pentium4() {
    FakeProcessor p;
    p.cpu.Vendor = "GenuineIntel";
    p.cpu.Name = "Intel Pentium 4 (Northwood)";
    p.cpu.BrandString = "              Intel(R) Pentium(R) 4 CPU 1.60GHz";
    p.cpu.Type = "Original OEM processor";
    p.cpu.Package = "Socket 478";
    p.cpu.RevisionMajor = -1;
    p.cpu.PlatformId = 2;
    p.step.Family = 15;
    p.step.Model = 2;
    p.step.Stepping = 4;
    p.step.BrandId = 9;
    p.step.Process = "130nm";
    p.step.Revision = "B0";
    p.speed.CoreClock = 1600;
    p.speed.BusClock = 100;
    p.speed.Multiplier = 16;
    p.speed.BusText = " 400MHz";
    p.l1.CodeSize = "12KuOps";
    p.l1.DataSize = "8KBytes";
    p.l2.DataSize = "512KBytes";
    p.ext.MMX = kTrue;
    p.std.SSE = p.std.SSE2 = p.std.HTT = kTrue;
    return p;
}

std::unique_ptr<TestViewer> Started(std::vector<FakeProcessor> cpus) {
    auto probe = std::make_unique<FakeProbe>();
    probe->cpus = std::move(cpus);
    auto t = FakeViewer(std::move(probe));
    EXPECT_TRUE(t->viewer->StartUp());
    return t;
}

TEST(MainWindowFill, Athlon64ShowsSourceAndHttSpeeds) {
    auto t = Started({Athlon64()});
    struct Row {
        int value;
        const char* text;
    };
    const Row rows[] = {
        {27, " 2009.87MHz"},
        {28, "x 10.0 (4 - 10)"},
        {29, " 200.00MHz"},
        {26, " 1000MHz HyperTransport"},
        {0, " AuthenticAMD"},
        {24, " Socket 939"},
        {1, " AMD Athlon 64 3200+ (Venice)"},
        {31, " 3.2"},
        {3, " Original OEM processor"},
        {2, " AMD Athlon(tm) 64 Processor 3200+"},
        {13, " MMX (Ext), 3DNow (Ext), SSE, SSE2, SSE3, x64"},
        {7, "F"},
        {8, "F"},
        {9, "0"},
        {10, "0"},
        {11, "2"},
        {12, "0"},
        {22, "90nm"},
        {21, "E3"},
        {4, "64KBytes"},
        {5, "64KBytes"},
        {6, "512KBytes"},
        {20, "N/A"},
        {25, "7"},
    };
    for (const Row& row : rows) EXPECT_EQ(t->value(row.value), row.text) << "value " << row.value;
    EXPECT_EQ(t->caption(30), "Source Speed:");
    EXPECT_EQ(t->caption(8), "HTT Speed:");
    EXPECT_TRUE(t->captionEnabled(8));
    ExpectTidy(t->main());
    EXPECT_EQ(t->caption(24), "Revision:");
    EXPECT_EQ(t->caption(32), "Version:");
    EXPECT_EQ(t->caption(4), "L1 Instr. Cache size:");
    EXPECT_TRUE(t->valueEnabled(12));     // brand 0 is shown on family 15
    EXPECT_FALSE(t->captionEnabled(22));  // no L3
    EXPECT_EQ(t->fake->count("RetAPICID"), 0);
    // The vendor in the state is the cleaned text.
    EXPECT_EQ(t->viewer->state.Cpu.Vendor, "AuthenticAMD");
    // FID control shows the FID/VID button and its separator.
    EXPECT_TRUE(t->main().button(kButtonFidVidSeparator)->isVisible());
    EXPECT_TRUE(t->main().button(kButtonFidVid)->isVisible());
}

TEST(MainWindowFill, K8WithoutBusTextGreysTheHttCaption) {
    FakeProcessor cpu = Athlon64();
    cpu.speed.BusText.clear();
    auto t = Started({cpu});
    EXPECT_EQ(t->caption(30), "Source Speed:");
    EXPECT_EQ(t->value(29), " 200.00MHz");
    EXPECT_EQ(t->caption(8), "HTT Speed:");
    EXPECT_EQ(t->value(26), " N/A");
    EXPECT_FALSE(t->captionEnabled(8));
}

TEST(MainWindowFill, Pentium4GetsIntelCaptionsAndTraceCache) {
    auto t = Started({Pentium4()});
    EXPECT_EQ(t->value(27), " 1600.00MHz");
    EXPECT_EQ(t->value(28), "x 16.0");  // no range without a lowest multiplier
    EXPECT_EQ(t->value(29), " 100.00MHz");
    EXPECT_EQ(t->caption(30), "CPU FSB Speed:");
    EXPECT_EQ(t->caption(8), "Bus Speed:");
    EXPECT_EQ(t->value(26), " 400MHz");
    EXPECT_EQ(t->value(2), "               Intel(R) Pentium(R) 4 CPU 1.60GHz");
    EXPECT_EQ(t->value(13), " MMX, SSE, SSE2");
    EXPECT_EQ(t->value(7), "F");
    EXPECT_EQ(t->value(8), "2");
    EXPECT_EQ(t->value(9), "4");
    EXPECT_EQ(t->value(12), "9");

    // Intel names "Revision:" and "Version:" differently and narrows the platform ID.
    EXPECT_EQ(t->caption(24), "Stepping:");
    EXPECT_EQ(t->caption(32), "Platform ID:");
    EXPECT_EQ(t->value(31), " 2");
    EXPECT_EQ(t->main().captions.at(32)->x(), 4710 / 15);
    EXPECT_EQ(t->main().values.at(31)->geometry().x(), 5595 / 15);
    EXPECT_EQ(t->main().values.at(31)->width(), 330 / 15);
    EXPECT_EQ(t->main().valueFrames.at(31)->x(), 5595 / 15);
    EXPECT_EQ(t->main().valueFrames.at(31)->width(), 330 / 15);

    // The trace cache renames the main window's row and the cache window's first rows.
    EXPECT_EQ(t->caption(4), "Trace Cahe:");
    EXPECT_EQ(t->value(4), "12KuOps");
    ExpectTidy(t->main());
    EXPECT_EQ(t->viewer->cacheWindow().captions.at(0)->text(), "Trace Cache:");
    EXPECT_EQ(t->viewer->cacheWindow().captions.at(1)->text(), "Trace TLB:");

    // The hidden APIC row: the call fails, the record stays zero.
    EXPECT_EQ(t->fake->count("RetAPICID"), 1);
    EXPECT_EQ(t->value(25), "0");
    EXPECT_FALSE(t->main().values.at(25)->isVisibleTo(&t->main()));

    // No FID control: the FID/VID button stays hidden.
    EXPECT_FALSE(t->main().button(kButtonFidVid)->isVisible());

    // An instruction cache switches the captions back on the next refresh.
    t->fake->cpu().l1.CodeSize = "16KBytes";
    t->viewer->RefreshAll(false);
    EXPECT_EQ(t->caption(4), "L1 Instr. Cache size:");
    EXPECT_EQ(t->value(4), "16KBytes");
    EXPECT_EQ(t->viewer->cacheWindow().captions.at(0)->text(), "Instruction Cache:");
    EXPECT_EQ(t->viewer->cacheWindow().captions.at(1)->text(), "Instruction TLB:");
}

TEST(MainWindowFill, MultiplierZeroGreysThreeRowsForGood) {
    FakeProcessor cpu = Pentium4();
    cpu.speed = SpeedInfo{};
    cpu.speed.CoreClock = 450;
    auto t = Started({cpu});
    for (auto [caption, value] : {std::pair{29, 28}, {30, 29}, {8, 26}}) {
        EXPECT_EQ(t->value(value), " N/A");
        EXPECT_FALSE(t->captionEnabled(caption));
        EXPECT_FALSE(t->valueEnabled(value));
    }
    EXPECT_TRUE(t->captionEnabled(28));
    EXPECT_EQ(t->value(27), " 450.00MHz");

    // A later refresh that finds a multiplier writes into the greyed rows; they stay greyed.
    t->fake->cpu().speed.Multiplier = 4.5f;
    t->fake->cpu().speed.BusClock = 100;
    t->fake->cpu().speed.BusText = " 400MHz";
    t->viewer->Refresh();
    EXPECT_EQ(t->value(28), "x 4.5");
    EXPECT_EQ(t->value(29), " 100.00MHz");
    EXPECT_EQ(t->value(26), " 400MHz");
    EXPECT_FALSE(t->valueEnabled(28));
    EXPECT_FALSE(t->captionEnabled(30));

    // No clock at all.
    t->fake->cpu().speed.CoreClock = 0;
    t->viewer->RefreshAll(false);
    EXPECT_EQ(t->value(27), " N/A");
    EXPECT_FALSE(t->captionEnabled(28));
}

TEST(MainWindowFill, L3RowFollowsItsRule) {
    struct Step {
        const char* l3;
        bool enabled;
        const char* value;
    };
    // Each step refreshes the same window; the row changes only for a real size.
    const Step steps[] = {
        {"0KBytes", false, "N/A"},    {"2", false, "N/A"},          {"", false, "N/A"},
        {"2MBytes", true, "2MBytes"}, {"0KBytes", true, "2MBytes"},
    };
    auto t = Started({Pentium4()});
    for (const Step& step : steps) {
        t->fake->cpu().l3 = step.l3;
        t->viewer->RefreshAll(false);
        EXPECT_EQ(t->captionEnabled(22), step.enabled) << step.l3;
        EXPECT_EQ(t->valueEnabled(20), step.enabled) << step.l3;
        EXPECT_EQ(t->value(20), step.value) << step.l3;
    }
}

TEST(MainWindowFill, RowsWithoutDataReadNA) {
    FakeProcessor amd = Athlon64();
    amd.cpu.RevisionMajor = -1;
    amd.cpu.BrandString.clear();
    amd.l1 = CacheInfo{};
    amd.l2.DataSize = "0KBytes";
    auto t = Started({amd});
    EXPECT_EQ(t->value(31), " N/A");
    EXPECT_FALSE(t->captionEnabled(32));
    EXPECT_EQ(t->value(2), " N/A");
    EXPECT_FALSE(t->captionEnabled(2));
    EXPECT_EQ(t->value(4), "N/A");
    EXPECT_EQ(t->value(5), "N/A");
    EXPECT_EQ(t->value(6), "N/A");
    EXPECT_FALSE(t->valueEnabled(6));

    FakeProcessor intel = Pentium4();
    intel.cpu.PlatformId = -1;
    intel.step.BrandId = 0;
    auto u = Started({intel});
    EXPECT_EQ(u->value(31), " N/A");
    EXPECT_EQ(u->caption(32), "Platform ID:");
    EXPECT_FALSE(u->captionEnabled(32));
    EXPECT_EQ(u->value(12), "N/A");
    EXPECT_FALSE(u->captionEnabled(13));
}

TEST(InstructionList, FollowsTheFlagsInOrder) {
    StdFlagsRecord std{};
    ExtFlagsRecord ext{};
    EXPECT_EQ(InstructionList(std, ext), " ");
    ext.MMX = kTrue;
    EXPECT_EQ(InstructionList(std, ext), " MMX");
    ext.ThreeDNow = kTrue;
    EXPECT_EQ(InstructionList(std, ext), " MMX, 3DNow");
    std.SSE3 = kTrue;
    EXPECT_EQ(InstructionList(std, ext), " MMX, 3DNow, SSE3");
    ext.LM = kTrue;
    EXPECT_EQ(InstructionList(std, ext), " MMX, 3DNow, SSE3, x64");
    // Only -1 counts.
    ext.MMX = 1;
    EXPECT_EQ(InstructionList(std, ext), " 3DNow, SSE3, x64");
}

TEST(ProcessorSelector, MarksHyperThreadingSiblingsOnIntelOnly) {
    struct Case {
        FakeProcessor cpu;
        int count;
        std::vector<std::string> entries;
        bool enabled;
    };
    FakeProcessor noHtt = Pentium4();
    noHtt.std.HTT = kFalse;
    FakeProcessor amdHtt = Athlon64();
    amdHtt.std.HTT = kTrue;
    const Case cases[] = {
        {Pentium4(), 1, {"Processor #1"}, false},
        {Pentium4(), 2, {"Processor #1", "Processor #2 Virtual"}, true},
        {Pentium4(),
         4,
         {"Processor #1", "Processor #2 Virtual", "Processor #3", "Processor #4 Virtual"},
         true},
        {noHtt, 2, {"Processor #1", "Processor #2"}, true},
        {amdHtt, 4, {"Processor #1", "Processor #2", "Processor #3", "Processor #4"}, true},
    };
    for (const Case& c : cases) {
        auto t = Started(std::vector<FakeProcessor>(static_cast<size_t>(c.count), c.cpu));
        EXPECT_EQ(t->selectorEntries(), c.entries);
        EXPECT_EQ(t->main().selector()->isEnabled(), c.enabled);
        EXPECT_EQ(t->captionEnabled(23), c.count > 1);  // "Select CPU:"
        EXPECT_EQ(t->main().selector()->currentIndex(), 0);
        EXPECT_EQ(t->fake->count("SetCPU(0)"), 0);  // selecting the first entry switches nothing
    }
}

TEST(ProcessorSelector, ChoosingAnotherProcessorReMeasuresAndRefreshes) {
    FakeProcessor first = Athlon64();
    FakeProcessor second = Athlon64();
    second.cpu.Name = "AMD Opteron 244";
    second.step.Model = 5;
    second.speed.CoreClock = 1800;
    auto t = Started({first, second});
    EXPECT_EQ(t->value(1), " AMD Athlon 64 3200+ (Venice)");

    t->main().selector()->setCurrentIndex(1);
    EXPECT_EQ(t->fake->count("SetCPU(1)"), 1);
    EXPECT_EQ(t->fake->count("RetSpeed(1)"), 1);
    EXPECT_EQ(t->main().SelectedCpu, 1);
    EXPECT_TRUE(t->main().selector()->isEnabled());
    EXPECT_EQ(t->value(1), " AMD Opteron 244");
    EXPECT_EQ(t->value(8), "5");
    EXPECT_EQ(t->value(27), " 1800.00MHz");

    // The entry that is already current does nothing.
    t->viewer->SelectProcessor(1);
    EXPECT_EQ(t->fake->count("SetCPU(1)"), 1);

    t->main().selector()->setCurrentIndex(0);
    EXPECT_EQ(t->fake->count("SetCPU(0)"), 1);
    EXPECT_EQ(t->value(27), " 2009.87MHz");
    // The FID/VID button stays once shown, also on a processor without FID control.
    t->fake->cpus[1].std.FidControl = kFalse;
    t->main().selector()->setCurrentIndex(1);
    EXPECT_TRUE(t->main().button(kButtonFidVid)->isVisible());
}

TEST(StartUp, RefusesProcessorsItDoesNotSupport) {
    struct Case {
        const char* name;
        std::string vendor;
        std::optional<int32_t> cpuid;
        bool missing;
    };
    const Case cases[] = {
        {"other vendor", "CyrixInstead", -1, false},
        {"vendor Centaur", "CentaurHauls", -1, false},
        {"no CPUID", "GenuineIntel", 0, false},
        {"no answer to the CPUID test", "GenuineIntel", std::nullopt, false},
        {"library missing", "GenuineIntel", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto probe = std::make_unique<FakeProbe>();
        probe->cpus[0] = Pentium4();
        probe->cpus[0].cpu.Vendor = c.vendor;
        probe->cpuidSupported = c.cpuid;
        probe->missing = c.missing;
        auto t = FakeViewer(std::move(probe));
        EXPECT_FALSE(t->viewer->StartUp());
        ASSERT_EQ(t->boxes.boxes.size(), 1u);
        EXPECT_EQ(t->boxes.boxes[0].text, "TORVEK does not support this particular CPU");
        EXPECT_EQ(t->boxes.boxes[0].title, "TORVEK");
        EXPECT_EQ(t->boxes.boxes[0].icon, BoxIcon::None);
        EXPECT_TRUE(t->viewer->ended());
        EXPECT_EQ(t->terminated, 1);
        EXPECT_EQ(t->fake->count("DrvUnload"), 1);
        EXPECT_EQ(t->fake->count("RetSpeed(0)"), 0);  // nothing after the check
        EXPECT_EQ(t->value(0), "");
    }
}

TEST(StartUp, SecondInstanceIsToldAndEndsBeforeAnyRefresh) {
    auto probe = std::make_unique<FakeProbe>();
    probe->cpus[0] = Pentium4();
    auto t = FakeViewer(std::move(probe));
    auto first = InstanceLock::Acquire(t->lockDir.path().toStdString());
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(t->viewer->StartUp());
    ASSERT_EQ(t->boxes.boxes.size(), 1u);
    EXPECT_EQ(t->boxes.boxes[0].text, "You have TORVEK 1.0 alredy running!");
    EXPECT_EQ(t->boxes.boxes[0].title, "TORVEK");
    EXPECT_EQ(t->boxes.boxes[0].icon, BoxIcon::Critical);
    EXPECT_EQ(t->fake->calls, std::vector<std::string>{"DrvUnload"});
    EXPECT_EQ(t->terminated, 1);

    // Once the first instance has gone, the program starts.
    first.reset();
    auto probe2 = std::make_unique<FakeProbe>();
    probe2->cpus[0] = Pentium4();
    auto u = FakeViewer(std::move(probe2));
    EXPECT_TRUE(u->viewer->StartUp());
}

TEST(StartUp, TitleCarriesTheVersion) {
    auto t = Started({Athlon64()});
    EXPECT_EQ(t->main().windowTitle(), "TORVEK - Version 1.0.0000");
    EXPECT_EQ(VersionText(1, 9, 191), "Version 1.9.0191");
    EXPECT_EQ(ZeroFill("0"), "0000");
    EXPECT_EQ(ZeroFill("7"), "0007");
    EXPECT_EQ(ZeroFill("1234"), "1234");
    // The refresh calls in their order.
    const std::vector<std::string> order = {"RetCPU",         "RetCPUIDSup",    "RetWinType",
                                            "RetSpeed(0)",    "RetStep",        "RetL1CacheStat",
                                            "RetL2CacheStat", "RetL3CacheStat", "RetStdFlags",
                                            "RetExtFlags",    "RetCPUCount"};
    EXPECT_EQ(t->fake->calls, order);
}

TEST(StartUp, GhostEndsAfterGatheringWithoutFillingWindows) {
    for (const char* line : {"-ghost", "-GHOST", "-mult(9) -volt(1.35) -GhOsT"}) {
        auto probe = std::make_unique<FakeProbe>();
        probe->cpus[0] = Athlon64();
        auto t = FakeViewer(std::move(probe));
        t->commandLine = line;
        EXPECT_FALSE(t->viewer->StartUp()) << line;
        EXPECT_EQ(t->fake->count("RetExtFlags"), 1);
        EXPECT_EQ(t->fake->count("DrvUnload"), 1);
        EXPECT_EQ(t->terminated, 1);
        EXPECT_TRUE(t->boxes.boxes.empty());
        EXPECT_EQ(t->value(0), "");  // the window was never filled
        EXPECT_FALSE(t->main().isVisible());
    }
}

TEST(StartUp, WindowsTypeFailureCountsAs64Bit) {
    for (auto [answer, expected] : {std::pair<std::optional<uint8_t>, Bool16>{0, kFalse},
                                    {1, kTrue},
                                    {std::nullopt, kTrue}}) {
        auto probe = std::make_unique<FakeProbe>();
        probe->cpus[0] = Athlon64();
        probe->winType = answer;
        auto t = FakeViewer(std::move(probe));
        ASSERT_TRUE(t->viewer->StartUp());
        EXPECT_EQ(t->viewer->state.Is64BitWindows, expected);
    }
}

TEST(MainWindowToolbar, ButtonsRefreshOpenAndExit) {
    auto t = Started({Athlon64()});
    t->main().show();
    t->main().button(kButtonRefresh)->trigger();
    EXPECT_EQ(t->fake->count("RetSpeed(1)"), 1);
    EXPECT_EQ(t->fake->count("RetSpeed(0)"), 2);

    // A detail window takes the main window's place and gives it back when closed.
    t->main().button(kButtonFlags)->trigger();
    EXPECT_FALSE(t->main().isVisible());
    EXPECT_TRUE(t->viewer->flagsWindow().isVisible());
    t->viewer->flagsWindow().close();
    EXPECT_FALSE(t->viewer->flagsWindow().isVisible());
    EXPECT_TRUE(t->main().isVisible());

    // The tool tips.
    const std::pair<int, const char*> tips[] = {{1, "Flags"},
                                                {2, "Cache"},
                                                {3, "Refresh"},
                                                {4, "System Information"},
                                                {5, "Copy to clipboard"},
                                                {6, "Save HTML"},
                                                {7, "Save screenshot"},
                                                {8, "About"},
                                                {10, "K7 & K8 FID/VID Control"},
                                                {12, "Exit"}};
    for (auto [index, tip] : tips) EXPECT_EQ(t->main().button(index)->toolTip(), tip);
    EXPECT_TRUE(t->main().button(9)->isSeparator());
    EXPECT_TRUE(t->main().button(11)->isSeparator());

    t->main().button(kButtonExit)->trigger();
    EXPECT_EQ(t->fake->count("DrvUnload"), 1);
    EXPECT_EQ(t->terminated, 1);
    EXPECT_FALSE(t->main().isVisible());
    // Closing again runs nothing twice.
    t->main().close();
    EXPECT_EQ(t->fake->count("DrvUnload"), 1);
}

TEST(MainWindowToolbar, ClosingTheWindowRunsTheExitRoutine) {
    auto t = Started({Athlon64()});
    t->main().show();
    t->main().close();
    EXPECT_TRUE(t->viewer->ended());
    EXPECT_EQ(t->fake->count("DrvUnload"), 1);
    EXPECT_EQ(t->terminated, 1);
}

}  // namespace
}  // namespace torvek::viewer::testing
