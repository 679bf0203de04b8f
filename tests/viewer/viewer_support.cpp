#include "viewer_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QFile>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace torvek::viewer::testing {

namespace {

std::string Text(const QString& text) {
    return text.toLatin1().toStdString();
}

std::unique_ptr<TestViewer> Build(std::unique_ptr<ProbeApi> probe,
                                  std::unique_ptr<platform::Platform> machine,
                                  std::unique_ptr<TestViewer> t) {
    ViewerOptions options;
    TestViewer* raw = t.get();
    options.commandLine = [raw] { return raw->commandLine; };
    options.lockDirectory = t->lockDir.path().toStdString();
    options.terminate = [raw] { ++raw->terminated; };
    t->viewer = std::make_unique<Viewer>(std::move(probe), std::move(machine), t->boxes, t->dialogs,
                                         options);
    return t;
}

// Processor sections of a profile: the header, then the body of each "cpu N" section.
void Split(const std::string& text, std::string& header, std::vector<std::string>& cpus) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu ", 0) == 0) {
            cpus.emplace_back();
            continue;
        }
        (cpus.empty() ? header : cpus.back()) += line + "\n";
    }
}

}  // namespace

std::string TestViewer::value(int index) {
    TagLabel* label = main().values.at(index);
    return label ? Text(label->text()) : "<no value " + std::to_string(index) + ">";
}

std::string TestViewer::caption(int index) {
    TagLabel* label = main().captions.at(index);
    return label ? Text(label->text()) : "<no caption " + std::to_string(index) + ">";
}

bool TestViewer::captionEnabled(int index) {
    return main().captions.at(index)->isEnabled();
}

bool TestViewer::valueEnabled(int index) {
    return main().values.at(index)->isEnabled();
}

std::vector<std::string> TestViewer::selectorEntries() {
    std::vector<std::string> entries;
    for (int i = 0; i < main().selector()->count(); ++i) {
        entries.push_back(Text(main().selector()->itemText(i)));
    }
    return entries;
}

void ExpectTidy(MainWindow& window) {
    for (const auto& [index, caption] : window.captions.items()) {
        if (!caption->isVisibleTo(&window)) continue;
        const QRect c = caption->geometry();
        const std::string name = caption->text().toStdString();
        EXPECT_GE(c.left(), 0) << name;
        EXPECT_LE(c.right(), caption->parentWidget()->width()) << name;
        for (const auto& [vindex, value] : window.values.items()) {
            if (value->parentWidget() != caption->parentWidget() || !value->isVisibleTo(&window)) {
                continue;
            }
            EXPECT_FALSE(c.intersects(value->geometry())) << name << " / value " << vindex;
        }
    }
}

std::unique_ptr<platform::Platform> Machine(const std::string& profileText) {
    const std::string text = profileText.empty() ? "name a test machine\ncpu 0\n" : profileText;
    platform::ParsedProfile parsed = platform::parseProfile(text, "test.profile");
    EXPECT_FALSE(parsed.error.has_value()) << (parsed.error ? parsed.error->text() : "");
    return platform::createEmulatedPlatform(parsed.profile.value_or(platform::MachineProfile{}));
}

std::unique_ptr<TestViewer> FakeViewer(std::unique_ptr<FakeProbe> probe,
                                       const std::string& profileText) {
    auto t = std::make_unique<TestViewer>();
    t->fake = probe.get();
    return Build(std::move(probe), Machine(profileText), std::move(t));
}

std::unique_ptr<TestViewer> LibraryViewer(const std::string& profileText) {
    static std::atomic<int> serial{0};
    auto t = std::make_unique<TestViewer>();
    const std::string dir = t->lockDir.path().toStdString();
    const std::string profilePath = dir + "/machine.profile";
    std::ofstream(profilePath) << profileText;
    // A copy under its own name is loaded as a library of its own, with its own machine.
    const std::string copy = dir + "/libtorvek-" + std::to_string(++serial) + ".so";
    std::filesystem::copy_file(TORVEK_LIBRARY, copy);
    auto probe = std::make_unique<LibraryProbe>(copy, profilePath);
    return Build(std::move(probe), Machine(profileText), std::move(t));
}

std::string ShippedProfile(const std::string& name) {
    std::ifstream in(std::string(TORVEK_MACHINES) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty()) << name;
    return text.str();
}

std::string RepeatProcessor(const std::string& profileText, int count) {
    std::string header;
    std::vector<std::string> cpus;
    Split(profileText, header, cpus);
    std::string out = header;
    for (int i = 0; i < count; ++i) out += "cpu " + std::to_string(i) + "\n" + cpus.at(0);
    return out;
}

std::string TwoProcessors(const std::string& first, const std::string& second) {
    std::string header1, header2;
    std::vector<std::string> cpus1, cpus2;
    Split(first, header1, cpus1);
    Split(second, header2, cpus2);
    return header1 + "cpu 0\n" + cpus1.at(0) + "cpu 1\n" + cpus2.at(0);
}

}  // namespace torvek::viewer::testing
