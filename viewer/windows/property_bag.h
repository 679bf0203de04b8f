// The store a control writes its persistent properties to and reads them back from, in the manner
// of a form file: named values in the order written, a value equal to its default left out.
#pragma once

#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace torvek::viewer {

class PropertyBag {
  public:
    // Stores the value under the name unless it equals the default (then nothing is written).
    void Write(const QString& name, const QVariant& value, const QVariant& defaultValue);
    // The stored value converted to the default's type, or the default when none is stored (or it
    // does not convert).
    QVariant Read(const QString& name, const QVariant& defaultValue) const;

    const std::vector<std::pair<QString, QVariant>>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    // One "Name = value" line per entry, and back.
    QString ToText() const;
    static PropertyBag FromText(const QString& text);

  private:
    std::vector<std::pair<QString, QVariant>> entries_;
};

}  // namespace torvek::viewer
