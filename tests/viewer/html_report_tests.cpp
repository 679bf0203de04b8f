// The HTML pages: the whole report of the Save HTML dialog, the one-window pages, the dialog's
// check boxes, the shared file dialog and the escaping of outside texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "viewer/windows/cache_window.h"
#include "viewer/windows/flags_window.h"
#include "viewer/windows/html_report.h"
#include "viewer/windows/save_html_window.h"
#include "viewer/windows/sysinfo_window.h"
#include "window_test_support.h"

namespace {

using namespace windowtest;
using torvek::viewer::testing::ShippedProfile;

CacheEntryInfo Entry(const char* text, const char* assoc, int16_t count) {
    return {text, assoc, count};
}

// Athlon 64 3200+ Venice, 2000 MHz (10 x 200): leaf 1 EDX 078BFBFF, ECX 00000001; leaf 80000001
// EDX E3D3FBFF; caches of leaves 80000005 and 80000006.
FakeProcessor Athlon64() {
    FakeProcessor p;
    p.cpu.Vendor = "AuthenticAMD";
    p.cpu.Name = "AMD Athlon 64 3200+ (Venice)";
    p.cpu.BrandString = "AMD Athlon(tm) 64 Processor 3200+";
    p.cpu.Type = "Original OEM processor";
    p.cpu.Package = "Socket 939";
    p.cpu.RevisionMajor = 3;
    p.cpu.RevisionMinor = 2;
    p.step.Family = 15;
    p.step.Model = 15;
    p.step.ExtModel = 2;
    p.step.Process = "90nm";
    p.step.Revision = "E3";
    p.speed.CoreClock = 2000;
    p.speed.BusClock = 200;
    p.speed.Multiplier = 10;
    p.speed.MinMultiplier = 4;
    p.speed.MaxMultiplier = 10;
    p.speed.BusText = " 1000MHz HyperTransport";
    for (CacheInfo* l1 : {&p.l1}) {
        l1->CodeSize = l1->DataSize = "64KBytes";
        l1->Entries[0].Assoc = l1->Entries[3].Assoc = "2-way set associative";
        l1->CodeLineSize = l1->DataLineSize = 64;
        l1->CodeLinesPerTag = l1->DataLinesPerTag = 1;
        l1->Entries[1] = l1->Entries[4] = Entry("2M or 4MByte pages", "Fully associative", 8);
        l1->Entries[2] = l1->Entries[5] = Entry("4KByte pages", "Fully associative", 32);
    }
    p.l2.DataSize = "512KBytes";
    p.l2.Entries[3].Assoc = "16-way set associative";
    p.l2.DataLineSize = 64;
    p.l2.DataLinesPerTag = 1;
    p.l2.Entries[1] = p.l2.Entries[4] = Entry("2M or 4MByte pages", "Off", 0);
    p.l2.Entries[2] = p.l2.Entries[5] = Entry("4KByte pages", "4-way set associative", 512);
    p.l2.Ratio = "1/1 (100%)";
    StdFlagsRecord& s = p.std;
    for (int16_t* flag : {&s.FPU,   &s.VME,   &s.DE,  &s.PSE,  &s.TSC, &s.MSR,  &s.PAE,  &s.MCE,
                          &s.CX8,   &s.APIC,  &s.SEP, &s.MTRR, &s.PGE, &s.MCA,  &s.CMOV, &s.PAT,
                          &s.PSE36, &s.CLFSH, &s.MMX, &s.FXSR, &s.SSE, &s.SSE2, &s.SSE3}) {
        *flag = kTrue;
    }
    ExtFlagsRecord& e = p.ext;
    for (int16_t* flag : {&e.SYSCALL, &e.MMX, &e.MMXExt, &e.ThreeDNow, &e.ThreeDNowExt, &e.LM}) {
        *flag = kTrue;
    }
    return p;
}

// Pentium 4 Northwood, 1600 MHz (16 x 100): leaf 1 EAX 00000F24, EBX brand 09, EDX 3FEBFBFF,
// ECX 0; leaf 2 665B5001 00000000 00000000 007B7040; no extended flags.
FakeProcessor Pentium4() {
    FakeProcessor p;
    p.cpu.Vendor = "GenuineIntel";
    p.cpu.Name = "Intel Pentium 4 (Northwood)";
    p.cpu.BrandString = "Intel(R) Pentium(R) 4 CPU 1.60GHz";
    p.cpu.Type = "Original OEM processor";
    p.cpu.Package = "Socket 478";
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
    p.ext.MMX = kTrue;  // the library mirrors the standard MMX flag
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
    StdFlagsRecord& s = p.std;
    for (int16_t* flag :
         {&s.FPU,   &s.VME, &s.DE,   &s.PSE, &s.TSC,  &s.MSR, &s.PAE,  &s.MCE, &s.CX8,
          &s.APIC,  &s.SEP, &s.MTRR, &s.PGE, &s.TM,   &s.MCA, &s.CMOV, &s.PAT, &s.PSE36,
          &s.CLFSH, &s.DS,  &s.ACPI, &s.MMX, &s.FXSR, &s.SSE, &s.SSE2, &s.SS,  &s.HTT}) {
        *flag = kTrue;
    }
    return p;
}

// A K6-2 style processor without a second-level cache and without TLB texts.
FakeProcessor WithoutL2() {
    FakeProcessor p;
    p.cpu.Vendor = "AuthenticAMD";
    p.step.Family = 5;
    p.l1.CodeSize = p.l1.DataSize = "32KBytes";
    p.l1.Entries[0].Assoc = p.l1.Entries[3].Assoc = "2-way set associative";
    p.l1.CodeLineSize = p.l1.DataLineSize = 32;
    p.l1.CodeLinesPerTag = p.l1.DataLinesPerTag = 2;
    p.l2.DataSize = "0KBytes";
    return p;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An expected page of tests/fixtures/html (see its README): the first two lines end with CR LF,
// all further lines are joined.
std::string ExpectedPage(const std::string& name) {
    std::ifstream in(std::string(TORVEK_FIXTURES) + "/html/" + name);
    EXPECT_TRUE(in.good()) << name;
    std::string page, line;
    for (int n = 0; std::getline(in, line); ++n) page += line + (n < 2 ? "\r\n" : "");
    return page;
}

// The lines of a fixture from the one beginning with `from` up to the one before `to`, joined.
std::string FixturePart(const std::string& name, const std::string& from, const std::string& to) {
    std::ifstream in(std::string(TORVEK_FIXTURES) + "/html/" + name);
    std::string part, line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind(from, 0) == 0) inside = true;
        if (inside && !to.empty() && line.rfind(to, 0) == 0) break;
        if (inside) part += line;
    }
    EXPECT_FALSE(part.empty()) << from;
    return part;
}

const std::string kHeadEnd =
    "<table border=1 width=100% cellspacing=2 cellpadding=3 bgcolor=#F0F0F0><tr valign=top><td>"
    "<font color=CC0000><b>CPU Processor #1</b></font></td></tr></table><small><br></small>";

// Pieces 1 to 4 of a one-window page of this build (version 1.0.0).
std::string OneWindowHead(const std::string& title) {
    return "<html><head><title>" + title + "</title></head><body bgcolor=FFFFFF>\r\n" +
           "<font face=Courier New color=000000>\r\n" +
           "<center><table><tr align=center valign=top><td><h1><u><hr>" + title +
           "<hr></u></h1></center></td></td><tr align=center valign=top><td><small><center>"
           "Created by ver. 1.0.0</small></center></td></tr></table>" +
           kHeadEnd;
}

SaveHtmlWindow* OpenSaveHtml(TestViewer& t) {
    t.viewer->mainWindow().button(kButtonSaveHtml)->trigger();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<SaveHtmlWindow*>(widget);
        if (window != nullptr && window->isVisible()) return window;
    }
    return nullptr;
}

std::unique_ptr<TestViewer> Started(const FakeProcessor& processor,
                                    const std::string& profile = "") {
    auto probe = std::make_unique<FakeProbe>();
    probe->cpus.at(0) = processor;
    auto t = torvek::viewer::testing::FakeViewer(std::move(probe), profile);
    EXPECT_TRUE(t->viewer->StartUp());
    return t;
}

class WholeReport : public ::testing::TestWithParam<const char*> {};

TEST_P(WholeReport, AllFourSectionsOnAnEmulatedMachine) {
    const std::string which = GetParam();
    const bool amd = which == "athlon64";
    auto t =
        Started(amd ? Athlon64() : Pentium4(),
                ShippedProfile(amd ? "athlon64-venice.profile" : "pentium4-northwood.profile"));
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/report.htm";
    t->dialogs.answers = {file};

    SaveHtmlWindow* dialog = OpenSaveHtml(*t);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(t->main().isEnabled());
    for (int box : {kBoxFlags, kBoxCache, kBoxOs}) dialog->box(box)->click();
    for (int box : {kBoxGeneral, kBoxFlags, kBoxCache, kBoxOs}) {
        EXPECT_TRUE(dialog->box(box)->isChecked());
    }
    dialog->button(kSaveHtmlOk)->trigger();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(t->main().isEnabled());
    ASSERT_EQ(t->dialogs.shown.size(), 1u);
    EXPECT_EQ(t->dialogs.shown[0].filter, "HTML File (*.htm;*.html)|*.htm");

    EXPECT_EQ(ReadFile(file), ExpectedPage(which + "-report.htm"));
}

INSTANTIATE_TEST_SUITE_P(Machines, WholeReport, ::testing::Values("athlon64", "pentium4"));

TEST(WholeReport, OnlyOsInformation) {
    auto t = Started(Athlon64());
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/os.html";
    t->dialogs.answers = {file};
    SaveHtmlWindow* dialog = OpenSaveHtml(*t);
    ASSERT_NE(dialog, nullptr);
    dialog->box(kBoxOs)->click();
    dialog->box(kBoxGeneral)->click();
    dialog->button(kSaveHtmlOk)->trigger();
    const std::string page = ReadFile(file);
    // The title block, the processor line, the heading and one table.
    const std::string whole = ExpectedPage("athlon64-report.htm");
    const std::string head = whole.substr(0, whole.find(kHeadEnd));
    EXPECT_EQ(page.substr(0, head.size()), head);
    const std::string heading =
        "<center><table><tr align=center valign=top><td><h1><u><hr>Operating System<hr></u></h1>"
        "</center></td></td></center></table>";
    EXPECT_EQ(page.find(heading), head.size() + kHeadEnd.size());
    EXPECT_EQ(page.find("Processor Information"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</table></td></tr><small><br></small></font></body></html>"));
    EXPECT_EQ(
        page.substr(head.size() + kHeadEnd.size()),
        heading + FixturePart("athlon64-report.htm",
                              "<tr><td><table border=1 width=100% cellspacing=2 cellpadding=3 "
                              "bgcolor=#F0F0F0><tr valign=top><td width=35%><font "
                              "color=CC0000><b>Windows Information",
                              ""));
}

// The operating-system section from labels as the system information window has them.
TEST(OsSection, ThreeRowsFromTheLabels) {
    QWidget owner;
    ControlArray<TagLabel> captions, values;
    const char* names[] = {"Operating System:", "Windows version:", "Build:"};
    const char* texts[] = {" Windows XP Professional, Service Pack 2", " NT 5.1", " 2600"};
    for (int i = 0; i < 3; ++i) {
        const QString tag = QString::number(i);
        captions.set(i, new TagLabel(QString::fromLatin1(names[i]), tag, &owner));
        values.set(i, new TagLabel(QString::fromLatin1(texts[i]), tag, &owner));
    }
    const std::string page =
        PageHtml(PageKind::OsInfo, "1.0.0", "Processor #1", {OsSection(captions, values, false)});
    EXPECT_EQ(page, OneWindowHead("TORVEK - OS Info") +
                        FixturePart("athlon64-report.htm",
                                    "<tr><td><table border=1 width=100% cellspacing=2 "
                                    "cellpadding=3 bgcolor=#F0F0F0><tr valign=top><td "
                                    "width=35%><font color=CC0000><b>Windows Information",
                                    ""));
}

TEST(OneWindowPages, FlagsPageOfAnIntelProcessor) {
    auto t = Started(Pentium4(), ShippedProfile("pentium4-northwood.profile"));
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/flags.htm";
    t->dialogs.answers = {file};
    auto& flags = static_cast<FlagsWindow&>(t->viewer->flagsWindow());
    flags.toolbar()->button(kDetailSaveHtml)->trigger();
    // No big heading; "Extended Flags" with the relabelled first row.
    const std::string expected =
        OneWindowHead("TORVEK - Flags") +
        FixturePart("pentium4-report.htm",
                    "<tr><td><table border=1 width=100% cellspacing=2 cellpadding=3 "
                    "bgcolor=#F0F0F0><tr valign=top><td width=35%><font color=CC0000><b>Standard",
                    "<center><table><tr align=center valign=top><td><h1><u><hr>Cache") +
        "</font></body></html>";
    const std::string page = ReadFile(file);
    EXPECT_EQ(page, expected);
    EXPECT_NE(page.find("<small>Intel Extended Memory 64 Technology (IEM64T): </small>"),
              std::string::npos);
}

TEST(OneWindowPages, OsPageFromTheSystemInformationWindow) {
    auto t = Started(Pentium4(), ShippedProfile("pentium4-northwood.profile"));
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/os.htm";
    t->dialogs.answers = {file};
    auto& sysInfo = static_cast<SysInfoWindow&>(t->viewer->sysInfoWindow());
    sysInfo.button(2)->trigger();  // "Save HTML"
    EXPECT_EQ(ReadFile(file),
              OneWindowHead("TORVEK - OS Info") +
                  FixturePart("pentium4-report.htm",
                              "<tr><td><table border=1 width=100% cellspacing=2 cellpadding=3 "
                              "bgcolor=#F0F0F0><tr valign=top><td width=35%><font "
                              "color=CC0000><b>Windows Information",
                              ""));
}

TEST(OneWindowPages, CachePageWithoutSecondLevelCache) {
    auto t = Started(WithoutL2());
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/cache.htm";
    t->dialogs.answers = {file};
    auto& cache = static_cast<CacheWindow&>(t->viewer->cacheWindow());
    cache.toolbar()->button(kDetailSaveHtml)->trigger();
    // Both tables; the L2 table holds only the ratio row, which takes the next colour here.
    const std::string open =
        "<tr><td><table border=1 width=100% cellspacing=2 cellpadding=3 bgcolor=#F0F0F0><tr "
        "valign=top><td width=35%><font color=CC0000><b>";
    const std::string close = "</table></td></tr><small><br></small>";
    EXPECT_EQ(ReadFile(file),
              OneWindowHead("TORVEK - Cache") + open +
                  "L1 Cache Information:</b></font></td><td>&nbsp</td></tr>"
                  "<tr valign=top><td width=35% bgcolor=#CCCCCC><b><small>Instruction Cache:"
                  "</small></b></td><td bgcolor=#CCCCCC><small> 32KBytes,  2-way set "
                  "associative,  32 byte line size,  Lines per tag: 2</small></td></tr>"
                  "<tr valign=top><td width=35% bgcolor=#F0F0F0><b><small>Data Cache:"
                  "</small></b></td><td bgcolor=#F0F0F0><small> 32KBytes,  2-way set "
                  "associative,  32 byte line size,  Lines per tag: 2</small></td></tr>" +
                  close + open +
                  "L2 Cache Information:</b></font></td><td>&nbsp</td></tr>"
                  "<tr valign=top><td width=35% bgcolor=#CCCCCC><b><small>L2 Cache Ratio:"
                  "</small></b></td><td bgcolor=#CCCCCC><small>N/A</small></td></tr>" +
                  close + "</font></body></html>");
}

TEST(SavingAPage, ShorterPageLeavesNothingOfALongerFile) {
    auto t = Started(Athlon64());
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/page.htm";
    std::ofstream(file) << std::string(200000, 'x') << "\nend of an earlier file\n";
    t->dialogs.answers = {file};
    SaveCachePage(*t->viewer);
    const std::string page = ReadFile(file);
    EXPECT_EQ(page, BuildCachePage(*t->viewer));
    // Single-byte text without byte-order mark; CR LF only after the first two pieces; no line
    // break at the end.
    EXPECT_TRUE(page.starts_with("<html><head><title>TORVEK - Cache</title>"));
    EXPECT_EQ(page.find("\r\n", page.find("\r\n", page.find("\r\n") + 2) + 2), std::string::npos);
    EXPECT_EQ(page.find('\n', page.find("<center>")), std::string::npos);
    EXPECT_TRUE(page.ends_with("</html>"));
}

TEST(SavingAPage, ADirectoryOfTheNameIsNeitherRemovedNorWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken"));
    const std::string name = dir.path().toStdString() + "/taken";
    EXPECT_EQ(WritePageFile(name, "page"), "cannot write " + name + ": Is a directory");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(name)).isDir());
}

TEST(SavingAPage, ARefusedNameIsToldAndALinkIsFollowed) {
    auto t = Started(Athlon64());
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.htm"));
    std::ofstream(folder + "/target.htm") << "an earlier page";
    ASSERT_TRUE(QFile::link(QStringLiteral("target.htm"), dir.path() + "/link.htm"));
    t->dialogs.answers = {folder + "/taken.htm", folder + "/link.htm"};
    SaveFlagsPage(*t->viewer);
    ASSERT_EQ(t->boxes.boxes.size(), 1u);
    EXPECT_EQ(t->boxes.boxes[0].text, "Cannot write " + folder + "/taken.htm: Is a directory");
    EXPECT_EQ(t->boxes.boxes[0].title, "Save HTML");
    EXPECT_EQ(t->boxes.boxes[0].icon, BoxIcon::Exclamation);
    SaveFlagsPage(*t->viewer);
    EXPECT_EQ(t->boxes.boxes.size(), 1u);
    EXPECT_TRUE(QFileInfo(dir.path() + "/link.htm").isSymLink());
    EXPECT_EQ(ReadFile(folder + "/target.htm"), BuildFlagsPage(*t->viewer));
}

TEST(SavingAPage, CancelWritesNothing) {
    auto t = Started(Athlon64());
    QTemporaryDir dir;
    t->dialogs.answers = {std::nullopt};
    EXPECT_FALSE(SavePage(*t->viewer, "page"));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    ASSERT_EQ(t->dialogs.shown.size(), 1u);
}

TEST(SavingAPage, FileNameAfterScreenShotAndAfterHtmlSave) {
    auto t = Started(Athlon64());
    QTemporaryDir dir;
    const std::string shot = dir.path().toStdString() + "/shot.bmp";
    const std::string html = dir.path().toStdString() + "/page.htm";
    t->dialogs.answers = {shot, html, html, shot};
    t->viewer->ScreenShot();
    SaveFlagsPage(*t->viewer);  // after a screen shot: an empty name
    SaveOsPage(*t->viewer);     // after an HTML save: the last name again
    t->viewer->ScreenShot();    // after an HTML save: the screen shot starts empty
    ASSERT_EQ(t->dialogs.shown.size(), 4u);
    EXPECT_EQ(t->dialogs.shown[1].fileName, "");
    EXPECT_EQ(t->dialogs.shown[1].filter, "HTML File (*.htm;*.html)|*.htm");
    EXPECT_EQ(t->dialogs.shown[2].fileName, html);
    EXPECT_EQ(t->dialogs.shown[2].filter, "HTML File (*.htm;*.html)|*.htm");
    EXPECT_EQ(t->dialogs.shown[3].fileName, "");
    EXPECT_EQ(t->dialogs.shown[3].filter, "Bitmap (*.bmp)|*.bmp");
    // A name typed without extension becomes an HTML file.
    t->dialogs.answers = {dir.path().toStdString() + "/plain"};
    SaveFlagsPage(*t->viewer);
    EXPECT_TRUE(QFile::exists(dir.path() + "/plain.htm"));
}

TEST(Escaping, OutsideTextsCannotInjectMarkup) {
    FakeProcessor p = Athlon64();
    p.cpu.BrandString = "Evil <b>&\" CPU";
    auto t = Started(p);
    const std::string page = BuildReportPage(*t->viewer, ReportSections{});
    EXPECT_NE(page.find("<small>Name String:</small></b></td><td bgcolor=#F0F0F0><small> Evil "
                        "&lt;b&gt;&amp;&quot; CPU</small>"),
              std::string::npos);
    EXPECT_EQ(page.find("<b>&\""), std::string::npos);

    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"<script>", "&lt;script&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapeHtml(c.text), c.escaped) << c.text;
    // The program's own markup stays as written.
    EXPECT_NE(TableOpen("CPU & Bus Speed").find("<b>CPU & Bus Speed</b></font></font>"),
              std::string::npos);
}

TEST(PagePieces, SingleByteTextAndVersion) {
    QWidget owner;
    TagLabel label(QString::fromUtf8("Windows \xC3\xA9 \xE2\x82\xAC"), QStringLiteral("0"), &owner);
    // Latin-1 characters are one byte; characters beyond read "?".
    EXPECT_EQ(LabelText(&label), "Windows \xE9 ?");
    EXPECT_EQ(LabelText(nullptr), "");
    EXPECT_EQ(PageVersion(1, 9, 191), "1.9.191");
    EXPECT_EQ(PageVersion(1, 0, 0), "1.0.0");
    EXPECT_EQ(ThisPageVersion(), "1.0.0");
}

// The check boxes: each case is a series of clicks and the ticks that follow.
TEST(SaveHtmlDialog, CheckBoxInterplay) {
    struct Case {
        std::vector<int> clicks;
        std::array<bool, 5> ticked;
    };
    const Case cases[] = {
        {{}, {true, false, false, false, false}},
        {{1}, {true, true, false, false, false}},
        {{4}, {false, false, false, false, true}},
        {{4, 4}, {false, false, false, false, true}},  // a ticked "Save Text Output" stays
        {{4, 2}, {false, false, true, false, false}},
        {{4, 0}, {true, false, false, false, false}},
        {{0}, {false, false, false, false, false}},
        {{0, 4, 4, 3}, {false, false, false, true, false}},
        {{1, 2, 3, 4}, {false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        SectionChoices choices;
        for (int box : c.clicks) choices.Click(box);
        for (int box = 0; box < 5; ++box) {
            EXPECT_EQ(choices.ticked(box), c.ticked[static_cast<size_t>(box)])
                << "box " << box << " after " << ::testing::PrintToString(c.clicks);
        }
        EXPECT_FALSE(choices.SectionClicked && c.clicks.empty());
    }
}

TEST(SaveHtmlDialog, BoxesOnTheScreenFollowTheInterplay) {
    auto t = Started(Athlon64());
    SaveHtmlWindow* dialog = OpenSaveHtml(*t);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Save HTML");
    const char* texts[] = {"General Information", "Flag Information", "Cache Information",
                           "OS Information", "Save Text Output"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(dialog->box(i)->text(), texts[i]);
    dialog->box(kBoxFlags)->click();
    dialog->box(kBoxTextOutput)->click();
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(dialog->box(i)->isChecked());
    EXPECT_TRUE(dialog->box(kBoxTextOutput)->isChecked());
    // "Ok" hands the work to the library's text report.
    QTemporaryDir dir;
    const QString home = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    t->fake->onSaveTxt = [] { std::ofstream("Output.txt") << "report"; };
    dialog->button(kSaveHtmlOk)->trigger();
    EXPECT_EQ(t->fake->count("SaveTXT"), 1);
    EXPECT_TRUE(t->dialogs.shown.empty());
    EXPECT_TRUE(t->main().isEnabled());
    EXPECT_TRUE(t->boxes.boxes.empty());
    // A report the library could not write (here: it wrote none) is told, not passed over.
    t->fake->onSaveTxt = nullptr;
    for (int time = 0; time < 2; ++time) {  // no file yet, then an earlier file left as it was
        SCOPED_TRACE(time);
        dialog = OpenSaveHtml(*t);
        ASSERT_NE(dialog, nullptr);
        dialog->box(kBoxTextOutput)->click();
        dialog->button(kSaveHtmlOk)->trigger();
        ASSERT_EQ(t->boxes.boxes.size(), static_cast<size_t>(time + 1));
        EXPECT_EQ(t->boxes.boxes.back().text.rfind("Cannot write " + dir.path().toStdString() +
                                                       "/Output.txt: the probe library could not",
                                                   0),
                  0u)
            << t->boxes.boxes.back().text;
        EXPECT_EQ(t->boxes.boxes.back().title, "Save Text Output");
        if (time == 0) std::ofstream("Output.txt") << "an earlier report";
    }
    QDir::setCurrent(home);
}

TEST(SaveHtmlDialog, NothingTickedOrCancelWritesNothing) {
    auto t = Started(Athlon64());
    for (int button : {kSaveHtmlOk, kSaveHtmlCancel}) {
        SaveHtmlWindow* dialog = OpenSaveHtml(*t);
        ASSERT_NE(dialog, nullptr);
        if (button == kSaveHtmlOk) dialog->box(kBoxGeneral)->click();  // nothing ticked
        dialog->button(button)->trigger();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(t->main().isEnabled());
    }
    EXPECT_TRUE(t->dialogs.shown.empty());
    EXPECT_EQ(t->fake->count("SaveTXT"), 0);
    // Cancelling the file dialog also closes the Save HTML dialog.
    t->dialogs.answers = {std::nullopt};
    SaveHtmlWindow* dialog = OpenSaveHtml(*t);
    ASSERT_NE(dialog, nullptr);
    dialog->button(kSaveHtmlOk)->trigger();
    EXPECT_EQ(t->dialogs.shown.size(), 1u);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(t->main().isEnabled());
}

}  // namespace
