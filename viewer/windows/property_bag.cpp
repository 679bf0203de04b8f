#include "viewer/windows/property_bag.h"

#include <QStringList>

namespace torvek::viewer {

void PropertyBag::Write(const QString& name, const QVariant& value, const QVariant& defaultValue) {
    if (value == defaultValue) return;
    for (auto& [key, stored] : entries_) {
        if (key == name) {
            stored = value;
            return;
        }
    }
    entries_.emplace_back(name, value);
}

QVariant PropertyBag::Read(const QString& name, const QVariant& defaultValue) const {
    for (const auto& [key, stored] : entries_) {
        if (key != name) continue;
        QVariant converted = stored;
        if (converted.convert(defaultValue.metaType())) return converted;
        return defaultValue;
    }
    return defaultValue;
}

QString PropertyBag::ToText() const {
    QString text;
    for (const auto& [key, stored] : entries_) text += key + " = " + stored.toString() + "\n";
    return text;
}

PropertyBag PropertyBag::FromText(const QString& text) {
    PropertyBag bag;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(" = ");
        if (equals <= 0) continue;
        bag.entries_.emplace_back(line.left(equals), line.mid(equals + 3));
    }
    return bag;
}

}  // namespace torvek::viewer
