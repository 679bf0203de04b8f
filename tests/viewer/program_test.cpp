// The program as a user starts it, and the small seams of the viewer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "viewer/core/seams.h"
#include "viewer/windows/system_sources.h"

namespace torvek::viewer {
namespace {

int RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, GhostEndsWithoutAWindow) {
    QTemporaryDir runtime;
    const std::string env = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" +
                            runtime.path().toStdString() + "' timeout 20 ";
    const std::string machine =
        std::string(" --machine '") + TORVEK_MACHINES + "/athlon64-venice.profile'";
    EXPECT_EQ(RunShell(env + "'" + TORVEK_PROGRAM + "'" + machine + " -GHOST"), 0);
}

TEST(SaveDialog, RemembersTheNameAndReportsCancel) {
    SaveFileDialog dialog;
    RecordedFileDialogs dialogs;
    dialogs.answers = {std::string("/tmp/shot"), std::nullopt, std::string("/tmp/b.bmp")};
    EXPECT_TRUE(ShowSaveDialog(dialog, dialogs));
    EXPECT_EQ(dialog.fileName, "/tmp/shot.bmp");  // the default extension is added
    EXPECT_FALSE(ShowSaveDialog(dialog, dialogs));
    EXPECT_EQ(dialog.fileName, "/tmp/shot.bmp");  // a cancel changes nothing
    EXPECT_TRUE(ShowSaveDialog(dialog, dialogs));
    EXPECT_EQ(dialog.fileName, "/tmp/b.bmp");
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[0].title, "Save screen shot");
    EXPECT_EQ(dialogs.shown[0].filter, "Bitmap (*.bmp)|*.bmp");
    EXPECT_EQ(dialogs.shown[1].fileName, "/tmp/shot.bmp");  // offered again
}

TEST(GetOSVersion, NamesLinuxOnThisMachine) {
    auto machine = platform::createNativePlatform();
    SystemSources sources;
    const auto record = sources.GetOSVersion(*machine, false);
    ASSERT_TRUE(record.has_value());
    EXPECT_FALSE(record->Name.empty());
    EXPECT_EQ(record->Version.rfind("Linux ", 0), 0u) << record->Version;
    EXPECT_FALSE(record->Build.empty());
    EXPECT_EQ(record->ServicePack, "None");
}

}  // namespace
}  // namespace torvek::viewer
