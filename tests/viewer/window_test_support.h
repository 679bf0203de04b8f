// Support for the window tests: an application on the offscreen platform, a probe whose records
// the test sets (or takes from the real library on a machine profile), and a viewer around it.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/profile.h"
#include "viewer/core/clipboard.h"
#include "viewer/core/probe_api.h"
#include "viewer/core/seams.h"
#include "viewer/core/viewer.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace windowtest {

using namespace torvek::viewer;

inline QApplication& App() {
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
            return existing;
        }
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "viewer_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

// A probe answering with the records the test put into it.
class FakeProbe : public ProbeApi {
  public:
    CpuInfo cpu;
    StepInfo step;
    SpeedInfo speed;
    CacheInfo l1, l2;
    std::optional<std::string> l3;
    StdFlagsRecord std{};
    ExtFlagsRecord ext{};
    int32_t count = 1;

    bool RetCPU(CpuInfo& out) override { return out = cpu, true; }
    std::optional<int32_t> RetCPUIDSup() override { return -1; }
    std::optional<uint8_t> RetWinType() override { return 0; }
    bool RetSpeed(SpeedInfo& out, int32_t) override { return out = speed, true; }
    bool RetStep(StepInfo& out) override { return out = step, true; }
    bool RetL1CacheStat(CacheInfo& out) override { return out = l1, true; }
    bool RetL2CacheStat(CacheInfo& out) override { return out = l2, true; }
    std::optional<std::string> RetL3CacheStat() override { return l3; }
    bool RetStdFlags(StdFlagsRecord& out) override { return out = std, true; }
    bool RetExtFlags(ExtFlagsRecord& out) override { return out = ext, true; }
    bool RetFIDVID(FidVidRecord&) override { return false; }
    bool SetFID(int32_t) override { return false; }
    bool SetVID(int32_t) override { return false; }
    std::optional<int32_t> RetCPUCount() override { return count; }
    bool SetCPU(int32_t) override { return true; }
    bool DrvUnload() override { return true; }
    bool SaveTXT(int32_t) override { return false; }
    bool RetAPICID(std::array<uint8_t, 8>&) override { return false; }
};

// The records the real library gives on a shipped machine profile (through `torvek --json`).
inline FakeProbe ProbeFromProfile(const std::string& profileName) {
    FakeProbe probe;
    const std::string command = std::string("'") + TORVEK_PROGRAM + "' --machine '" +
                                TORVEK_MACHINES + "/" + profileName + "' --json";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 4096> buf{};
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
        pclose(pipe);
    }
    const auto j = nlohmann::json::parse(out, nullptr, false);
    if (j.is_discarded()) return probe;
    const auto& c = j["CpuRecord"];
    probe.cpu.Vendor = c["Vendor"];
    probe.cpu.Name = c["Name"];
    probe.cpu.BrandString = c["BrandString"];
    probe.cpu.Type = c["Type"];
    probe.cpu.Package = c["Package"];
    const auto& s = j["StepRecord"];
    probe.step.Family = s["Family"];
    probe.step.Model = s["Model"];
    probe.step.Stepping = s["Stepping"];
#define TORVEK_FLAG(rec, json, name) rec.name = json[#name].get<int16_t>()
    const auto& f = j["StdFlagsRecord"];
    TORVEK_FLAG(probe.std, f, FPU), TORVEK_FLAG(probe.std, f, VME), TORVEK_FLAG(probe.std, f, DE);
    TORVEK_FLAG(probe.std, f, PSE), TORVEK_FLAG(probe.std, f, TSC), TORVEK_FLAG(probe.std, f, MSR);
    TORVEK_FLAG(probe.std, f, PAE), TORVEK_FLAG(probe.std, f, MCE), TORVEK_FLAG(probe.std, f, CX8);
    TORVEK_FLAG(probe.std, f, APIC), TORVEK_FLAG(probe.std, f, SEP);
    TORVEK_FLAG(probe.std, f, MTRR), TORVEK_FLAG(probe.std, f, PGE), TORVEK_FLAG(probe.std, f, TM);
    TORVEK_FLAG(probe.std, f, MCA), TORVEK_FLAG(probe.std, f, CMOV), TORVEK_FLAG(probe.std, f, PAT);
    TORVEK_FLAG(probe.std, f, PSE36), TORVEK_FLAG(probe.std, f, PSN);
    TORVEK_FLAG(probe.std, f, CLFSH), TORVEK_FLAG(probe.std, f, DS);
    TORVEK_FLAG(probe.std, f, ACPI), TORVEK_FLAG(probe.std, f, MMX);
    TORVEK_FLAG(probe.std, f, FXSR), TORVEK_FLAG(probe.std, f, SSE);
    TORVEK_FLAG(probe.std, f, SSE2), TORVEK_FLAG(probe.std, f, SSE3), TORVEK_FLAG(probe.std, f, SS);
    TORVEK_FLAG(probe.std, f, HTT), TORVEK_FLAG(probe.std, f, FidControl);
    const auto& x = j["ExtFlagsRecord"];
    TORVEK_FLAG(probe.ext, x, SYSCALL), TORVEK_FLAG(probe.ext, x, MP);
    TORVEK_FLAG(probe.ext, x, MMX), TORVEK_FLAG(probe.ext, x, MMXExt);
    TORVEK_FLAG(probe.ext, x, ThreeDNow), TORVEK_FLAG(probe.ext, x, ThreeDNowExt);
    TORVEK_FLAG(probe.ext, x, LM);
#undef TORVEK_FLAG
    probe.count = j["RetCPUCount"];
    return probe;
}

inline std::unique_ptr<torvek::platform::Platform> ProfilePlatform(const std::string& profileName) {
    std::ifstream in(std::string(TORVEK_MACHINES) + "/" + profileName);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = torvek::platform::parseProfile(text.str(), profileName);
    return torvek::platform::createEmulatedPlatform(std::move(*parsed.profile));
}

// A viewer on a machine profile whose records come from the given probe; started up (first
// refresh done, selector filled), windows not shown.
struct TestViewer {
    TestViewer(FakeProbe records, const std::string& profileName) {
        App();
        auto owned = std::make_unique<FakeProbe>(std::move(records));
        probe = owned.get();
        ViewerOptions options;
        options.commandLine = [] { return std::string(); };
        options.lockDirectory = lockDir.path().toStdString();
        options.terminate = [] {};
        viewer = std::make_unique<Viewer>(std::move(owned), ProfilePlatform(profileName), boxes,
                                          dialogs, options);
        started = viewer->StartUp();
    }
    ~TestViewer() {
        if (viewer) viewer->ExitRoutine();
    }

    QTemporaryDir lockDir;
    RecordedMessageBoxes boxes;
    RecordedFileDialogs dialogs;
    FakeProbe* probe = nullptr;  // owned by the viewer
    std::unique_ptr<Viewer> viewer;
    bool started = false;
};

// A double-click as the user makes it (the event travels like a real one).
inline void DoubleClick(QWidget* widget) {
    const QPointF at(2, 2);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Replaces the clipboard's content with a marker text.
inline void MarkClipboard() {
    QGuiApplication::clipboard()->setText(QStringLiteral("marker"));
}

}  // namespace windowtest
