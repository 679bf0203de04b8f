// Helpers for the viewer's tests: a library stand-in whose records a test sets, and viewers
// built on it or on the real library describing an emulated machine.
#pragma once

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer::testing {

struct FakeProcessor {
    CpuInfo cpu;
    StepInfo step;
    SpeedInfo speed;
    CacheInfo l1, l2;
    std::string l3;
    StdFlagsRecord std{};
    ExtFlagsRecord ext{};
};

// Answers with the records of its processors; with `missing` every call fails, as when the
// library file is not there.
class FakeProbe : public ProbeApi {
  public:
    std::vector<FakeProcessor> cpus = std::vector<FakeProcessor>(1);
    int current = 0;
    bool missing = false;
    std::optional<int32_t> cpuidSupported = -1;
    std::optional<uint8_t> winType = 0;
    std::vector<std::string> calls;

    FakeProcessor& cpu() { return cpus.at(static_cast<size_t>(current)); }

    bool RetCPU(CpuInfo& out) override { return Give("RetCPU", out, cpu().cpu); }
    std::optional<int32_t> RetCPUIDSup() override {
        calls.push_back("RetCPUIDSup");
        return missing ? std::nullopt : cpuidSupported;
    }
    std::optional<uint8_t> RetWinType() override {
        calls.push_back("RetWinType");
        return missing ? std::nullopt : winType;
    }
    bool RetSpeed(SpeedInfo& out, int32_t remeasure) override {
        return Give(remeasure ? "RetSpeed(1)" : "RetSpeed(0)", out, cpu().speed);
    }
    bool RetStep(StepInfo& out) override { return Give("RetStep", out, cpu().step); }
    bool RetL1CacheStat(CacheInfo& out) override { return Give("RetL1CacheStat", out, cpu().l1); }
    bool RetL2CacheStat(CacheInfo& out) override { return Give("RetL2CacheStat", out, cpu().l2); }
    std::optional<std::string> RetL3CacheStat() override {
        calls.push_back("RetL3CacheStat");
        if (missing) return std::nullopt;
        return cpu().l3;
    }
    bool RetStdFlags(StdFlagsRecord& out) override { return Give("RetStdFlags", out, cpu().std); }
    bool RetExtFlags(ExtFlagsRecord& out) override { return Give("RetExtFlags", out, cpu().ext); }
    bool RetFIDVID(FidVidRecord&) override { return Note("RetFIDVID"); }
    bool SetFID(int32_t) override { return Note("SetFID"); }
    bool SetVID(int32_t) override { return Note("SetVID"); }
    std::optional<int32_t> RetCPUCount() override {
        calls.push_back("RetCPUCount");
        if (missing) return std::nullopt;
        return static_cast<int32_t>(cpus.size());
    }
    bool SetCPU(int32_t index) override {
        calls.push_back("SetCPU(" + std::to_string(index) + ")");
        if (missing) return false;
        if (index >= 0 && index < static_cast<int32_t>(cpus.size())) current = index;
        return true;
    }
    bool DrvUnload() override { return Note("DrvUnload"); }
    bool SaveTXT(int32_t) override {
        if (!missing && onSaveTxt) onSaveTxt();
        return Note("SaveTXT");
    }
    // What SaveTXT does besides being noted (the library writes Output.txt).
    std::function<void()> onSaveTxt;
    bool RetAPICID(std::array<uint8_t, 8>&) override {
        calls.push_back("RetAPICID");
        return false;  // not exported by this system's library
    }

    int count(const std::string& call) const {
        int n = 0;
        for (const auto& c : calls) n += c == call ? 1 : 0;
        return n;
    }

  private:
    bool Note(const char* name) {
        calls.push_back(name);
        return !missing;
    }
    template <typename T>
    bool Give(const char* name, T& out, const T& value) {
        if (!Note(name)) return false;
        out = value;
        return true;
    }
};

// A viewer with its recorded boxes and dialogs, its own lock directory, and a note of whether
// the program ended.
struct TestViewer {
    RecordedMessageBoxes boxes;
    RecordedFileDialogs dialogs;
    QTemporaryDir lockDir;
    std::string commandLine;
    int terminated = 0;
    FakeProbe* fake = nullptr;  // when built on the stand-in
    std::unique_ptr<Viewer> viewer;

    MainWindow& main() { return viewer->mainWindow(); }
    std::string value(int index);
    std::string caption(int index);
    bool captionEnabled(int index);
    bool valueEnabled(int index);
    std::vector<std::string> selectorEntries();
};

// Every shown caption lies inside its frame and clear of every shown value label.
void ExpectTidy(MainWindow& window);

// An emulated machine from profile text ("" gives Windows XP with one processor).
std::unique_ptr<platform::Platform> Machine(const std::string& profileText);

// A viewer on the stand-in library.
std::unique_ptr<TestViewer> FakeViewer(std::unique_ptr<FakeProbe> probe,
                                       const std::string& profileText = "");

// A viewer on the real library describing the emulated machine of the profile text: each call
// loads its own copy of the library, so one test process can describe many machines.
std::unique_ptr<TestViewer> LibraryViewer(const std::string& profileText);

// The text of a shipped profile, and one with its processor 0 repeated `count` times.
std::string ShippedProfile(const std::string& name);
std::string RepeatProcessor(const std::string& profileText, int count);
// The header and processor 0 of the first profile, then processor 0 of the second as processor 1.
std::string TwoProcessors(const std::string& first, const std::string& second);

}  // namespace torvek::viewer::testing
