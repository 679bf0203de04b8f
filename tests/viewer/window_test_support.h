// Support for the clipboard and detail-window tests: the clipboard's text, double-clicks as the
// user makes them, and started viewers on the stand-in or the real library.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <memory>
#include <ostream>
#include <string>

#include "viewer/core/clipboard.h"
#include "viewer_support.h"

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace windowtest {

using namespace torvek::viewer;
using torvek::viewer::testing::FakeProbe;
using torvek::viewer::testing::FakeProcessor;
using torvek::viewer::testing::TestViewer;

inline QString ClipboardText() {
    return QGuiApplication::clipboard()->text();
}

// Replaces the clipboard's content with a marker text.
inline void MarkClipboard() {
    QGuiApplication::clipboard()->setText(QStringLiteral("marker"));
}

// A double-click as the user makes it (the event travels on like a real one).
inline void DoubleClick(QWidget* widget) {
    const QPointF at(2, 2);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A started viewer on the stand-in library answering with one processor's records.
inline std::unique_ptr<TestViewer> StartedFake(const FakeProcessor& processor) {
    auto probe = std::make_unique<FakeProbe>();
    probe->cpus.at(0) = processor;
    auto t = torvek::viewer::testing::FakeViewer(std::move(probe));
    t->viewer->StartUp();
    return t;
}

// A started viewer on the real library describing a shipped machine profile.
inline std::unique_ptr<TestViewer> StartedProfile(const std::string& name) {
    auto t = torvek::viewer::testing::LibraryViewer(torvek::viewer::testing::ShippedProfile(name));
    t->viewer->StartUp();
    return t;
}

}  // namespace windowtest
