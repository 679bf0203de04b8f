// The viewer's tests run with a widget application on the offscreen platform.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

#include "viewer/core/controls.h"

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QApplication::setFont(torvek::viewer::WindowFont());
    QApplication::setQuitOnLastWindowClosed(false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
