// The system information window filled by the refresh on an emulated machine, with and without a
// published sensor table; its copy texts and its Refresh button.
#include "viewer/windows/sysinfo_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMouseEvent>
#include <cstring>

#include "viewer_support.h"

namespace torvek::viewer::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// An emulated machine whose shared memory holds what the test puts there: the monitor's table
// under its name, nothing under any other.
class MachineWithSegment : public platform::Platform {
  public:
    MachineWithSegment(std::unique_ptr<platform::Platform> inner, std::optional<Bytes>* segment)
        : inner_(std::move(inner)), segment_(segment) {}
    bool isEmulated() const override { return inner_->isEmulated(); }
    bool cpuidSupported() override { return inner_->cpuidSupported(); }
    platform::CpuidRegs cpuid(uint32_t leaf, uint32_t sub) override {
        return inner_->cpuid(leaf, sub);
    }
    uint64_t readTsc() override { return inner_->readTsc(); }
    int64_t performanceCounter() override { return inner_->performanceCounter(); }
    int64_t performanceFrequency() override { return inner_->performanceFrequency(); }
    uint32_t tickCountMs() override { return inner_->tickCountMs(); }
    void sleepMs(uint32_t ms) override { inner_->sleepMs(ms); }
    bool setAffinityMask(uint64_t mask) override { return inner_->setAffinityMask(mask); }
    uint64_t affinityMask() override { return inner_->affinityMask(); }
    int currentProcessor() override { return inner_->currentProcessor(); }
    int processorCount() override { return inner_->processorCount(); }
    void raisePriority() override { inner_->raisePriority(); }
    void restorePriority() override { inner_->restorePriority(); }
    std::optional<platform::VersionInfo> version() override { return inner_->version(); }
    int isWow64() override { return inner_->isWow64(); }
    std::string executablePath() override { return inner_->executablePath(); }
    platform::MemoryStatus memoryStatus() override { return inner_->memoryStatus(); }
    std::unique_ptr<platform::ServiceManager> openServiceManager() override {
        return inner_->openServiceManager();
    }
    std::unique_ptr<platform::Device> openDevice(const std::string& name) override {
        return inner_->openDevice(name);
    }
    bool callGateMsr(bool write, uint32_t index, uint32_t* low, uint32_t* high) override {
        return inner_->callGateMsr(write, index, low, high);
    }
    std::optional<Bytes> readSharedMemory(const std::string& name, size_t size) override {
        if (name != "/$M$B$M$5$S$D$" || !segment_->has_value()) return std::nullopt;
        Bytes copy = **segment_;
        copy.resize(std::min(copy.size(), size));
        return copy;
    }

  private:
    std::unique_ptr<platform::Platform> inner_;
    std::optional<Bytes>* segment_;
};

// The monitor's table laid out by hand: the index at 8, sensor entries of 80 bytes from 88.
struct Table {
    Bytes bytes = Bytes(8484, 0);
    void Index(int entry, uint32_t kind, uint32_t count) {
        Put32(8 + entry * 8, kind);
        Put32(8 + entry * 8 + 4, count);
    }
    void Sensor(int i, uint8_t kind, const char* name, double current, double low, double high) {
        const size_t at = 88 + static_cast<size_t>(i) * 80;
        bytes[at] = kind;
        std::memcpy(&bytes[at + 1], name, std::min<size_t>(std::strlen(name), 12));
        PutDouble(at + 16, current);
        PutDouble(at + 24, low);
        PutDouble(at + 32, high);
    }
    void Put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void PutDouble(size_t at, double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
    }
};

// Two temperatures, a temperature at 255 (no reading), a voltage and a fan (kind 3); one more
// temperature lies beyond the counted entries.
Bytes SensorTable() {
    Table t;
    t.Index(0, 1, 0x00010003);  // only the low 16 bits count: 3 temperatures
    t.Index(1, 2, 2);
    t.Sensor(0, 1, "CPU         ", 45.5, 40, 52.25);
    t.Sensor(1, 1, "Mainboard", 30, 29.5, 31);  // NUL-padded
    t.Sensor(2, 1, "Disk        ", 255, 255, 255);
    t.Sensor(3, 2, "Vcore       ", 1.5, 1.45, 1.55);
    t.Sensor(4, 3, "Fan 1       ", 3000, 2900, 3100);
    t.Sensor(5, 1, "Beyond      ", 20, 20, 20);
    return t.bytes;
}

// Windows XP Professional SP2 (the profile default) with 511.5 MB of memory of which 300 MB are
// free, 1024 MB of address space with 768 MB free, and a page file of 768 MB all free.
constexpr const char* kProfile =
    "name a test machine\n"
    "memory 536346624 314572800 805306368 805306368 1073741824 805306368\n"
    "cpu 0\n";

struct Window {
    std::optional<Bytes> segment;
    std::unique_ptr<TestViewer> t = std::make_unique<TestViewer>();

    explicit Window(std::optional<Bytes> table) : segment(std::move(table)) {
        auto probe = std::make_unique<FakeProbe>();
        probe->cpu().cpu.Vendor = "GenuineIntel";
        t->fake = probe.get();
        ViewerOptions options;
        TestViewer* raw = t.get();
        options.commandLine = [raw] { return raw->commandLine; };
        options.lockDirectory = t->lockDir.path().toStdString();
        options.terminate = [raw] { ++raw->terminated; };
        t->viewer = std::make_unique<Viewer>(
            std::move(probe), std::make_unique<MachineWithSegment>(Machine(kProfile), &segment),
            t->boxes, t->dialogs, options);
        EXPECT_TRUE(t->viewer->StartUp());
    }
    SysInfoWindow& w() { return dynamic_cast<SysInfoWindow&>(t->viewer->sysInfoWindow()); }
    std::vector<std::vector<std::string>> Rows() {
        std::vector<std::vector<std::string>> rows;
        for (int i = 0; i < w().sensors()->topLevelItemCount(); ++i) {
            std::vector<std::string> row;
            for (int c = 0; c < 5; ++c)
                row.push_back(w().sensors()->topLevelItem(i)->text(c).toStdString());
            rows.push_back(row);
        }
        return rows;
    }
    std::string Value(int i) { return w().values.at(i)->text().toStdString(); }
    int Bar(int i) { return w().bars.at(i)->Value(); }
};

std::string Clipboard() {
    return QGuiApplication::clipboard()->text().toStdString();
}
void SetClipboard(const char* text) {
    QGuiApplication::clipboard()->setText(text);
}

void DoubleClick(QWidget* widget) {
    const QPointF at(2, 2);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

const std::string kWindowsSection =
    "Windows Information:\r\n"
    "Operating System: Windows XP Professional, Service Pack 2\r\n"
    "Windows version: NT 5.1\r\n"
    "Build: 2600\r\n";
// Physical: 300 MB free of 511.5 MB, used 100 - 300/5.115 = 41.35% ("41.3%", bar 41).
// Virtual: 768 of 1024 MB free, 25%. Page file: all free, "%" (bar 0).
const std::string kMemorySection =
    "\r\nMemory Information:\r\n"
    "Physical Memory:\r\n"
    "Free: 300 MBytes, Used: 211.5 MBytes, Total: 511.5 MBytes, Used: 41%\r\n"
    "Virtual Memory:\r\n"
    "Free: 768 MBytes, Used: 256 MBytes, Total: 1024 MBytes, Used: 25%\r\n"
    "Page File:\r\n"
    "Free: 768 MBytes, Used: 0 Bytes, Total: 768 MBytes, Used: 0%\r\n";
const std::string kSensorSection =
    "\r\nMBM5 Information:\r\n"
    "Sensor: Current, Low, High\r\n"
    "CPU         : 45.50\xC2\xB0"
    "C, 40.00\xC2\xB0"
    "C, 52.25\xC2\xB0"
    "C\r\n"
    "Mainboard: 30.00\xC2\xB0"
    "C, 29.50\xC2\xB0"
    "C, 31.00\xC2\xB0"
    "C\r\n"
    "Vcore       : 1.50V, 1.45V, 1.55V\r\n";

TEST(SysInfoWindow, LayoutOfFramesRowsAndBars) {
    Window win(std::nullopt);
    SysInfoWindow& w = win.w();
    EXPECT_EQ(w.windowTitle(), QString("Sys Information"));
    EXPECT_EQ(w.size(), QSize(574, 457));  // 8610 x 6855 twips
    EXPECT_EQ(w.frames.at(0)->title(), QString("Windows Information"));
    EXPECT_EQ(w.frames.at(1)->title(), QString("Memory Information"));
    struct Caption {
        int index;
        const char* text;
        const char* tag;
    };
    const Caption captions[] = {
        {0, "Operating System:", "0"},
        {1, "Windows version:", "1"},
        {2, "Build:", "2"},
        {5, "Free:", "3"},
        {12, "Used:", "3"},
        {8, "Total:", "3"},
        {11, "Used:", "3"},
        {4, "Free:", "4"},
        {13, "Used:", "4"},
        {7, "Total:", "4"},
        {10, "Used:", "4"},
        {3, "Free:", "5"},
        {14, "Used:", "5"},
        {6, "Total:", "5"},
        {9, "Used:", "5"},
    };
    for (const Caption& c : captions) {
        ASSERT_NE(w.captions.at(c.index), nullptr) << c.index;
        EXPECT_EQ(w.captions.at(c.index)->text(), QString(c.text)) << c.index;
        EXPECT_EQ(w.captions.at(c.index)->tag, QString(c.tag)) << c.index;
    }
    const char* headings[] = {"Physical Memory:", "Virtual Memory:", "Page File:"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.headings.at(i)->text(), QString(headings[i]));
        EXPECT_EQ(w.headings.at(i)->tag, QString::number(3 + i));
        EXPECT_EQ(w.bars.at(i)->Tag, QString::number(3 + i));
        EXPECT_EQ(w.bars.at(i)->ForeColor(), kButtonText);
        EXPECT_EQ(w.bars.at(i)->size(), QSize(100, 17));  // 1500 x 255 twips
    }
    // Value tags: 0-2 Windows rows; physical 3, 11, 6; virtual 5, 9, 8; page file 4, 10, 7.
    const char* valueTags[] = {"0", "1", "2", "3", "5", "4", "3", "5", "4", "4", "5", "3"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(w.values.at(i)->tag, QString(valueTags[i])) << i;
    const char* tips[] = {
        "", "Copy to clipboard", "Save HTML", "Save screenshot", "Refresh", "", "Close"};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(w.button(i)->isSeparator(), i == 5) << i;
        if (i != 5) {
            EXPECT_EQ(w.button(i)->toolTip(), QString(tips[i]));
        }
    }
    QStringList columns;
    for (int c = 0; c < w.sensors()->columnCount(); ++c)
        columns << w.sensors()->headerItem()->text(c);
    EXPECT_EQ(columns, QStringList({"Sensor", "Current", "Low", "High", "Average"}));
}

TEST(SysInfoWindow, FillsFromAPublishedTable) {
    Window win(SensorTable());
    EXPECT_EQ(win.Value(0), " Windows XP Professional, Service Pack 2");
    EXPECT_EQ(win.Value(1), " NT 5.1");
    EXPECT_EQ(win.Value(2), " 2600");
    EXPECT_EQ(win.Value(3), " 300 MBytes");
    EXPECT_EQ(win.Value(11), " 211.5 MBytes");
    EXPECT_EQ(win.Value(6), " 511.5 MBytes");
    EXPECT_EQ(win.Value(10), " 0 Bytes");
    EXPECT_EQ(win.Bar(0), 41);
    EXPECT_EQ(win.Bar(1), 25);
    EXPECT_EQ(win.Bar(2), 0);
    EXPECT_FALSE(win.w().sensors()->header()->isHidden());
    const std::vector<std::vector<std::string>> rows = {
        {"CPU         ",
         "45.50\xC2\xB0"
         "C",
         "40.00\xC2\xB0"
         "C",
         "52.25\xC2\xB0"
         "C",
         ""},
        {"Mainboard",
         "30.00\xC2\xB0"
         "C",
         "29.50\xC2\xB0"
         "C",
         "31.00\xC2\xB0"
         "C",
         ""},
        {"Vcore       ", "1.50V", "1.45V", "1.55V", ""},
    };
    EXPECT_EQ(win.Rows(), rows);
}

TEST(SysInfoWindow, WithoutATableSaysMbmIsNotLoaded) {
    Window win(std::nullopt);
    EXPECT_TRUE(win.w().sensors()->header()->isHidden());
    EXPECT_EQ(win.Rows(),
              (std::vector<std::vector<std::string>>{{"MBM is not loaded", "", "", "", ""}}));
    EXPECT_EQ(win.w().SysInfoText(false, false, true).toStdString(),
              "\r\nMBM5 Information:\r\nMBM5 is not loaded");
}

TEST(SysInfoWindow, TableThatGoesAwayLeavesAnEmptyListWithHeaders) {
    Window win(SensorTable());
    win.segment.reset();
    win.w().Refresh();
    EXPECT_FALSE(win.w().sensors()->header()->isHidden());
    EXPECT_TRUE(win.Rows().empty());
}

TEST(SysInfoWindow, CountsBeyondTheTableReadNoFurtherThanItsEnd) {
    Table t;
    t.Index(0, 1, 0xFFFF);
    t.Index(1, 2, 0xFFFF);
    for (int i = 0; i < 100; ++i) t.Sensor(i, 1 + i % 2, "S", i, i, i);
    Window win(t.bytes);
    // 100 entries; the one whose reading is 255 is not among them (readings 0 to 99).
    ASSERT_EQ(win.Rows().size(), 100u);
    EXPECT_EQ(win.Rows()[99][1], "99.00V");
    EXPECT_EQ(win.Rows()[0][1],
              "0.00\xC2\xB0"
              "C");
}

TEST(SysInfoWindow, CopyTexts) {
    Window win(SensorTable());
    SysInfoWindow& w = win.w();
    EXPECT_EQ(w.SysInfoText(true, false, false).toStdString(), kWindowsSection);
    EXPECT_EQ(w.SysInfoText(false, true, false).toStdString(), kMemorySection);
    EXPECT_EQ(w.SysInfoText(false, false, true).toStdString(), kSensorSection);

    w.button(1)->trigger();
    EXPECT_EQ(Clipboard(), kWindowsSection + kMemorySection + kSensorSection);
    DoubleClick(w.frames.at(0));
    EXPECT_EQ(Clipboard(), kWindowsSection);
    DoubleClick(w.frames.at(1));
    EXPECT_EQ(Clipboard(), kMemorySection);
    DoubleClick(w.sensors()->viewport());
    EXPECT_EQ(Clipboard(), kSensorSection);
}

TEST(SysInfoWindow, SinglePartCopies) {
    Window win(SensorTable());
    SysInfoWindow& w = win.w();
    const std::string virtualPart =
        "Virtual Memory:\r\nFree: 768 MBytes\r\nUsed: 256 MBytes\r\nTotal: 1024 MBytes\r\n"
        "Used: 25%\r\n";
    // Any caption or value of the virtual part, or its heading.
    for (QWidget* label : std::initializer_list<QWidget*>{w.headings.at(1), w.captions.at(4),
                                                          w.values.at(9), w.captions.at(10)}) {
        SetClipboard("before");
        DoubleClick(label);
        EXPECT_EQ(Clipboard(), virtualPart);
    }
    DoubleClick(w.captions.at(3));
    EXPECT_EQ(
        Clipboard(),
        "Page File:\r\nFree: 768 MBytes\r\nUsed: 0 Bytes\r\nTotal: 768 MBytes\r\nUsed: 0%\r\n");
    // A Windows caption copies itself and its value without line end; a Windows value nothing.
    DoubleClick(w.captions.at(1));
    EXPECT_EQ(Clipboard(), "Windows version: NT 5.1");
    SetClipboard("before");
    DoubleClick(w.values.at(1));
    EXPECT_EQ(Clipboard(), "before");
}

TEST(SysInfoWindow, RefreshClearsEverythingFirst) {
    Window win(SensorTable());
    SysInfoWindow& w = win.w();
    // A new table arrives with the refresh.
    Table t;
    t.Index(0, 1, 1);
    t.Sensor(0, 1, "CPU         ", 61.25, 40, 61.25);
    win.segment = t.bytes;
    w.button(4)->trigger();
    ASSERT_EQ(win.Rows().size(), 1u);
    EXPECT_EQ(win.Rows()[0][1],
              "61.25\xC2\xB0"
              "C");
    EXPECT_EQ(win.Value(0), " Windows XP Professional, Service Pack 2");
    EXPECT_EQ(win.Bar(0), 41);

    // When the refresh writes nothing (the program has ended), the window stays cleared.
    win.t->viewer->ExitRoutine();
    w.Refresh();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(win.Value(i), "") << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(win.Bar(i), 0) << i;
    EXPECT_TRUE(win.Rows().empty());
}

TEST(SysInfoWindow, OpensInPlaceOfTheMainWindowAndHidesOnClose) {
    Window win(SensorTable());
    MainWindow& main = win.t->main();
    main.show();
    main.button(kButtonSystemInformation)->trigger();
    SysInfoWindow& w = win.w();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(w.pos(), main.pos());
    w.button(6)->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.isEnabled());
    // Hidden, not gone: the contents stay and the next refresh still writes them.
    EXPECT_EQ(win.Rows().size(), 3u);
}

TEST(SysInfoWindow, ScreenShotGoesThroughTheSharedSaveDialog) {
    Window win(SensorTable());
    SetClipboard("before");
    win.w().button(3)->trigger();  // the dialog is cancelled: nothing is written
    ASSERT_EQ(win.t->dialogs.shown.size(), 1u);
    EXPECT_EQ(Clipboard(), "before");
}

TEST(SysInfoWindow, PercentBarValues) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"41.3%", 41}, {"37.5%", 38}, {"38.5%", 38},         {"100%", 100},      {"%", 0},
        {".5%", 0},    {"1.5%", 2},   {"-3%", std::nullopt}, {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentBarValue(c.text), c.value) << c.text;
}

TEST(SysInfoWindow, SensorReadings) {
    EXPECT_EQ(SensorReading(45.5, 1), QString::fromUtf8("45.50\xC2\xB0"
                                                        "C"));
    EXPECT_EQ(SensorReading(0.5, 2), QString("0.50V"));
    EXPECT_EQ(SensorReading(12, 2), QString("12.00V"));
    EXPECT_EQ(SensorReading(3.125, 2), QString("3.13V"));  // halves away from zero
}

}  // namespace
}  // namespace torvek::viewer::testing
