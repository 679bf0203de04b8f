// `torvek --html FILE` writes the page the Save HTML dialog writes with all four sections ticked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "viewer/windows/save_html_window.h"
#include "window_test_support.h"

namespace {

using namespace torvek::viewer;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HtmlMode, SameBytesAsTheDialogWithEverySectionTicked) {
    QTemporaryDir dir;
    const std::string fromDialog = dir.filePath("dialog.htm").toStdString();
    const std::string fromOption = dir.filePath("option.htm").toStdString();

    auto t = windowtest::StartedProfile("athlon64-venice.profile");
    t->viewer->mainWindow().button(kButtonSaveHtml)->trigger();
    SaveHtmlWindow* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<SaveHtmlWindow*>(widget);
        if (window != nullptr && window->isVisible()) dialog = window;
    }
    ASSERT_NE(dialog, nullptr);
    for (int box : {kBoxFlags, kBoxCache, kBoxOs}) dialog->box(box)->click();
    t->dialogs.answers = {fromDialog};
    dialog->button(kSaveHtmlOk)->trigger();

    const std::string command =
        // A lock directory of its own: the report mode is refused while another instance runs.
        "env -u DISPLAY -u WAYLAND_DISPLAY TMPDIR='" + dir.path().toStdString() + "' '" +
        TORVEK_PROGRAM + "' --machine '" TORVEK_MACHINES "/athlon64-venice.profile' --html '" +
        fromOption + "' 2>/dev/null";
    ASSERT_EQ(RunCommand(command), 0);
    const std::string page = ReadBytes(fromOption);
    EXPECT_FALSE(page.empty());
    EXPECT_EQ(page, ReadBytes(fromDialog));
}

TEST(HtmlMode, UnwritableFileIsToldWithStatus1) {
    QTemporaryDir dir;
    const std::string command =
        "env -u DISPLAY TMPDIR='" + dir.path().toStdString() + "' '" + TORVEK_PROGRAM +
        "' --machine '" TORVEK_MACHINES
        "/athlon64-venice.profile' --html /nonexistent-dir/x.htm 2>/dev/null";
    EXPECT_EQ(RunCommand(command), 1);
    EXPECT_EQ(RunCommand(std::string("'") + TORVEK_PROGRAM + "' --html 2>/dev/null"), 2);
}

}  // namespace
