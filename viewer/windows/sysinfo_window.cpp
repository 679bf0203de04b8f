#include "viewer/windows/sysinfo_window.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <cmath>
#include <cstdlib>

#include "viewer/core/clipboard.h"
#include "viewer/core/format.h"
#include "viewer/core/image_list.h"
#include "viewer/core/viewer.h"
#include "viewer/core/viewer_state.h"

namespace torvek::viewer {

namespace {

constexpr int kInnerWidth = 8610;
constexpr int kInnerHeight = 6855;
constexpr int kLabelHeight = 225;       // a label's own height
constexpr int kValueFrameHeight = 285;  // the sunken frame behind a value
constexpr int kValueFrameAbove = 30;    // the frame starts this far above its value
constexpr int kCaptionGap = 60;         // between a caption's right edge and its value
const QString kEol = QString::fromLatin1(kCrLf);

enum Frame { kFrameWindows = 0, kFrameMemory = 1 };

struct FrameSpec {
    int index;
    const char* title;
    int left, top, width, height;
};
constexpr FrameSpec kFrames[] = {
    {kFrameWindows, "Windows Information", 30, 630, 8550, 1275},
    {kFrameMemory, "Memory Information", 30, 1950, 8550, 2060},
};

// The rows of the Windows frame.
struct WindowsRow {
    int tag;
    const char* caption;
    int captionIndex, valueIndex;
    std::string OsVersionRecord::*source;
};
constexpr int kWindowsValueLeft = 1500;
constexpr int kWindowsValueWidth = 6960;
constexpr int kWindowsFirstRow = 330;
constexpr int kWindowsRowStep = 300;
const WindowsRow kWindowsRows[] = {
    {0, "Operating System:", 0, 0, &OsVersionRecord::Name},
    {1, "Windows version:", 1, 1, &OsVersionRecord::Version},
    {2, "Build:", 2, 2, &OsVersionRecord::Build},
};

// The three parts of the memory frame: a heading and one line of Free, Used, Total and a bar.
struct MemoryPart {
    int tag;
    int heading;
    const char* headingText;
    int freeCaption, freeValue, usedCaption, usedValue, totalCaption, totalValue, barCaption, bar;
    std::string MemoryStatusRecord::*free;
    std::string MemoryStatusRecord::*used;
    std::string MemoryStatusRecord::*total;
    std::string MemoryStatusRecord::*percent;
};
const MemoryPart kMemoryParts[] = {
    {3, 0, "Physical Memory:", 5, 3, 12, 11, 8, 6, 11, 0, &MemoryStatusRecord::AvailPhys,
     &MemoryStatusRecord::UsedPhys, &MemoryStatusRecord::TotalPhys,
     &MemoryStatusRecord::PhysUsedPercent},
    {4, 1, "Virtual Memory:", 4, 5, 13, 9, 7, 8, 10, 1, &MemoryStatusRecord::AvailVirtual,
     &MemoryStatusRecord::UsedVirtual, &MemoryStatusRecord::TotalVirtual,
     &MemoryStatusRecord::VirtualUsedPercent},
    {5, 2, "Page File:", 3, 4, 14, 10, 6, 7, 9, 2, &MemoryStatusRecord::AvailPageFile,
     &MemoryStatusRecord::UsedPageFile, &MemoryStatusRecord::TotalPageFile,
     &MemoryStatusRecord::PageFileUsedPercent},
};
constexpr int kHeadingLeft = 120;
constexpr int kFirstHeading = 255;
constexpr int kPartStep = 600;
constexpr int kFieldsBelowHeading = 285;
constexpr int kFreeLeft = 570, kUsedLeft = 2685, kTotalLeft = 4815, kBarLeft = 6945;
constexpr int kMemoryValueWidth = 1530;
constexpr int kBarWidth = 1500, kBarHeight = 255;

const MemoryPart* PartByTag(int tag) {
    for (const MemoryPart& part : kMemoryParts)
        if (part.tag == tag) return &part;
    return nullptr;
}

constexpr ToolButton kButtons[] = {
    {1, "Copy to clipboard", 8}, {2, "Save HTML", 10}, {3, "Save screenshot", 6},
    {4, "Refresh", 2},           {5, nullptr, 0},      {6, "Close", 4},
};

constexpr const char* kColumns[] = {"Sensor", "Current", "Low", "High", "Average"};
constexpr int kColumnWidths[] = {1950, 1500, 1500, 1500, 1500};  // twips

struct Unit {
    uint8_t kind;
    const char* text;
};
const Unit kUnits[] = {{1,
                        "\xB0"
                        "C"},
                       {2, "V"}};

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString Text(const QLabel* label) {
    return label != nullptr ? label->text() : QString();
}

// The leading number of a text as a number reader takes it: blanks skipped, an optional sign,
// digits with at most one point; nothing readable is 0.
double LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string number;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number += c;
        } else if (c == '.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    return end == number.c_str() ? 0.0 : value;
}

}  // namespace

std::optional<int> PercentBarValue(const std::string& text) {
    if (text.empty()) return std::nullopt;
    const double number = LeadingNumber(text.substr(0, text.size() - 1));
    const double rounded = std::nearbyint(number);
    if (!(rounded >= 0) || rounded > 32767) return std::nullopt;
    return static_cast<int>(rounded);
}

QString SensorReading(double value, uint8_t kind) {
    std::string text = FormatMask(value, "#.##");
    PadDecimals(text, 2);
    for (const Unit& unit : kUnits)
        if (unit.kind == kind) text += unit.text;
    return Latin1(text);
}

SensorList::SensorList(QWidget* parent) : QTreeWidget(parent) {}

void SensorList::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    QTreeWidget::mouseDoubleClickEvent(event);
}

SysInfoWindow::SysInfoWindow(Viewer& viewer, bool ntFamily)
    : DetailWindow(QStringLiteral("Sys Information"), kInnerWidth, kInnerHeight), viewer_(viewer) {
    BuildToolbar();
    BuildWindowsFrame(ntFamily);
    BuildMemoryFrame(ntFamily);
    BuildSensorList();
}

QAction* SysInfoWindow::button(int index) const {
    if (index < 1 || index > 6) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

bool SysInfoWindow::RunCommand(WindowCommand command) {
    struct Key {
        WindowCommand command;
        int button;
    };
    static constexpr Key kKeys[] = {{WindowCommand::Copy, 1},
                                    {WindowCommand::SaveHtml, 2},
                                    {WindowCommand::Refresh, 4},
                                    {WindowCommand::Close, 6}};
    for (const Key& key : kKeys) {
        if (key.command == command) {
            button(key.button)->trigger();
            return true;
        }
    }
    return false;
}

void SysInfoWindow::BuildToolbar() {
    toolbar_ = new QToolBar(this);
    FillImageToolbar(*toolbar_, kInnerWidth, kButtons, buttons_,
                     [this](int index) { OnButton(index); });
}

TagLabel* SysInfoWindow::AddCaption(QWidget* frame, const char* text, int index, int tag,
                                    int rightTwips, int topTwips) {
    auto* caption = new TagLabel(QString::fromLatin1(text), QString::number(tag), frame);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int width = QFontMetrics(caption->font()).horizontalAdvance(caption->text()) + 2;
    caption->setGeometry(Px(rightTwips) - width, Px(topTwips), width, Px(kLabelHeight));
    captions.set(index, caption);
    WatchDoubleClicks(caption);
    return caption;
}

TagLabel* SysInfoWindow::AddValue(QWidget* frame, int index, int tag, int leftTwips, int topTwips,
                                  int widthTwips, bool ntFamily) {
    auto* sunken = new LabelFrame(ntFamily, frame);
    sunken->setGeometry(Px(leftTwips), Px(topTwips - kValueFrameAbove), Px(widthTwips),
                        Px(kValueFrameHeight));
    valueFrames.set(index, sunken);
    auto* value = new TagLabel(QString(), QString::number(tag), frame);
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    value->setGeometry(Px(leftTwips), Px(topTwips), Px(widthTwips), Px(kLabelHeight));
    values.set(index, value);
    WatchDoubleClicks(value);
    return value;
}

void SysInfoWindow::BuildWindowsFrame(bool ntFamily) {
    for (const FrameSpec& entry : kFrames) {
        auto* frame = new FrameBox(QString::fromLatin1(entry.title), entry.index, this);
        frame->setGeometry(Px(entry.left), Px(entry.top), Px(entry.width), Px(entry.height));
        frames.set(entry.index, frame);
        connect(frame, &FrameBox::doubleClicked, this, [this](int index) {
            CopySysInfo(index == kFrameWindows, index == kFrameMemory, false);
        });
    }
    FrameBox* frame = frames.at(kFrameWindows);
    for (size_t r = 0; r < std::size(kWindowsRows); ++r) {
        const WindowsRow& row = kWindowsRows[r];
        const int top = kWindowsFirstRow + static_cast<int>(r) * kWindowsRowStep;
        AddValue(frame, row.valueIndex, row.tag, kWindowsValueLeft, top, kWindowsValueWidth,
                 ntFamily);
        AddCaption(frame, row.caption, row.captionIndex, row.tag, kWindowsValueLeft - kCaptionGap,
                   top);
    }
}

void SysInfoWindow::BuildMemoryFrame(bool ntFamily) {
    FrameBox* frame = frames.at(kFrameMemory);
    for (size_t p = 0; p < std::size(kMemoryParts); ++p) {
        const MemoryPart& part = kMemoryParts[p];
        const int headingTop = kFirstHeading + static_cast<int>(p) * kPartStep;
        auto* heading =
            new TagLabel(QString::fromLatin1(part.headingText), QString::number(part.tag), frame);
        heading->setGeometry(Px(kHeadingLeft), Px(headingTop),
                             QFontMetrics(heading->font()).horizontalAdvance(heading->text()) + 2,
                             Px(kLabelHeight));
        headings.set(part.heading, heading);
        WatchDoubleClicks(heading);

        const int top = headingTop + kFieldsBelowHeading;
        AddValue(frame, part.freeValue, part.tag, kFreeLeft, top, kMemoryValueWidth, ntFamily);
        AddCaption(frame, "Free:", part.freeCaption, part.tag, kFreeLeft - kCaptionGap, top);
        AddValue(frame, part.usedValue, part.tag, kUsedLeft, top, kMemoryValueWidth, ntFamily);
        AddCaption(frame, "Used:", part.usedCaption, part.tag, kUsedLeft - kCaptionGap, top);
        AddValue(frame, part.totalValue, part.tag, kTotalLeft, top, kMemoryValueWidth, ntFamily);
        AddCaption(frame, "Total:", part.totalCaption, part.tag, kTotalLeft - kCaptionGap, top);
        AddCaption(frame, "Used:", part.barCaption, part.tag, kBarLeft - kCaptionGap, top);

        auto* bar = new ColorBar(frame);
        bar->Tag = QString::number(part.tag);
        bar->setGeometry(Px(kBarLeft), Px(top - kValueFrameAbove / 2), Px(kBarWidth),
                         Px(kBarHeight));
        bar->setFont(WindowFont());
        bar->setForeColor(kButtonText);
        bars.set(part.bar, bar);
    }
}

void SysInfoWindow::BuildSensorList() {
    sensors_ = new SensorList(this);
    sensors_->setGeometry(Px(30), Px(4050), Px(8535), Px(2775));
    sensors_->setFont(WindowFont());
    sensors_->setRootIsDecorated(false);
    sensors_->setUniformRowHeights(true);
    sensors_->setSelectionBehavior(QAbstractItemView::SelectRows);
    sensors_->setColumnCount(static_cast<int>(std::size(kColumns)));
    QStringList headers;
    for (const char* column : kColumns) headers << QString::fromLatin1(column);
    sensors_->setHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(std::size(kColumnWidths)); ++i)
        sensors_->setColumnWidth(i, Px(kColumnWidths[i]));
    sensors_->header()->setSectionsMovable(false);
    connect(sensors_, &SensorList::doubleClicked, this,
            [this] { CopySysInfo(false, false, true); });
}

void SysInfoWindow::Fill(ViewerState& state) {
    for (const WindowsRow& row : kWindowsRows)
        if (TagLabel* value = values.at(row.valueIndex))
            value->setText(QStringLiteral(" ") + Latin1(state.OsVersion.*row.source));

    for (const MemoryPart& part : kMemoryParts) {
        const std::pair<int, std::string MemoryStatusRecord::*> fields[] = {
            {part.freeValue, part.free},
            {part.usedValue, part.used},
            {part.totalValue, part.total}};
        for (const auto& [index, source] : fields)
            if (TagLabel* value = values.at(index))
                value->setText(QStringLiteral(" ") + Latin1(state.Memory.*source));
        if (ColorBar* bar = bars.at(part.bar))
            if (const auto percent = PercentBarValue(state.Memory.*part.percent))
                bar->setValue(*percent);  // a value above 100 is refused and ignored
    }

    sensors_->clear();
    if (state.MbmLoaded != kFalse) {
        sensors_->header()->show();
        const int count = state.Mbm.indexCount(0) + state.Mbm.indexCount(1);
        for (int i = 0; i < count && i < Mbm5Snapshot::kSensorCount; ++i) {
            const Mbm5Sensor sensor = state.Mbm.sensor(i);
            if (sensor.Current == 255 || (sensor.Kind != 1 && sensor.Kind != 2)) continue;
            // The name is a fixed field of 12 characters; a NUL ends it early.
            const std::string name = sensor.Name.substr(0, sensor.Name.find('\0'));
            auto* item = new QTreeWidgetItem(sensors_);
            item->setText(0, Latin1(name));
            item->setText(1, SensorReading(sensor.Current, sensor.Kind));
            item->setText(2, SensorReading(sensor.Low, sensor.Kind));
            item->setText(3, SensorReading(sensor.High, sensor.Kind));
        }
    } else {
        sensors_->header()->hide();
        auto* item = new QTreeWidgetItem(sensors_);
        item->setText(0, QStringLiteral("MBM is not loaded"));
    }
}

QString SysInfoWindow::SysInfoText(bool windows, bool memory, bool sensors) const {
    QString text;
    if (windows) {
        text += (frames.at(kFrameWindows) ? frames.at(kFrameWindows)->title() : QString()) +
                QStringLiteral(":") + kEol;
        for (const WindowsRow& row : kWindowsRows)
            text += Text(captions.at(row.captionIndex)) + Text(values.at(row.valueIndex)) + kEol;
    }
    if (memory) {
        text += kEol + (frames.at(kFrameMemory) ? frames.at(kFrameMemory)->title() : QString()) +
                QStringLiteral(":") + kEol;
        for (const MemoryPart& part : kMemoryParts) {
            const ColorBar* bar = bars.at(part.bar);
            text += Text(headings.at(part.heading)) + kEol;
            text += Text(captions.at(part.freeCaption)) + Text(values.at(part.freeValue)) +
                    QStringLiteral(", ") + Text(captions.at(part.usedCaption)) +
                    Text(values.at(part.usedValue)) + QStringLiteral(", ") +
                    Text(captions.at(part.totalCaption)) + Text(values.at(part.totalValue)) +
                    QStringLiteral(", ") + Text(captions.at(part.barCaption)) +
                    QStringLiteral(" ") + (bar ? QString::number(bar->Value()) : QString()) +
                    QStringLiteral("%") + kEol;
        }
    }
    if (sensors) {
        text += kEol + QStringLiteral("MBM5 Information:") + kEol;
        if (!sensors_->header()->isHidden()) {
            const QTreeWidgetItem* header = sensors_->headerItem();
            text += header->text(0) + QStringLiteral(": ") + header->text(1) +
                    QStringLiteral(", ") + header->text(2) + QStringLiteral(", ") +
                    header->text(3) + kEol;
            for (int i = 0; i < sensors_->topLevelItemCount(); ++i) {
                const QTreeWidgetItem* row = sensors_->topLevelItem(i);
                text += row->text(0) + QStringLiteral(": ") + row->text(1) + QStringLiteral(", ") +
                        row->text(2) + QStringLiteral(", ") + row->text(3) + kEol;
            }
        } else {
            text += QStringLiteral("MBM5 is not loaded");
        }
    }
    return text;
}

void SysInfoWindow::CopySysInfo(bool windows, bool memory, bool sensors) {
    const QString text = SysInfoText(windows, memory, sensors);
    if (text.isEmpty()) return;
    PutClipboardText(text);
}

QString SysInfoWindow::MemoryPartText(int tag) const {
    const MemoryPart* part = PartByTag(tag);
    if (part == nullptr) return {};
    const ColorBar* bar = bars.at(part->bar);
    return Text(headings.at(part->heading)) + kEol + Text(captions.at(part->freeCaption)) +
           Text(values.at(part->freeValue)) + kEol + Text(captions.at(part->usedCaption)) +
           Text(values.at(part->usedValue)) + kEol + Text(captions.at(part->totalCaption)) +
           Text(values.at(part->totalValue)) + kEol + Text(captions.at(part->barCaption)) +
           QStringLiteral(" ") + (bar ? QString::number(bar->Value()) : QString()) +
           QStringLiteral("%") + kEol;
}

void SysInfoWindow::WatchDoubleClicks(TagLabel* label) {
    connect(label, &TagLabel::doubleClicked, this, &SysInfoWindow::OnLabelDoubleClicked);
}

void SysInfoWindow::OnLabelDoubleClicked(TagLabel* label) {
    const int tag = label->tag.toInt();
    QString text;
    if (PartByTag(tag) != nullptr) {
        text = MemoryPartText(tag);
    } else {
        // A Windows caption copies itself and its value; a Windows value copies nothing.
        for (const WindowsRow& row : kWindowsRows)
            if (row.tag == tag && captions.at(row.captionIndex) == label)
                text = label->text() + Text(values.at(row.valueIndex));
    }
    if (text.isEmpty()) return;
    PutClipboardText(text);
}

void SysInfoWindow::Refresh() {
    sensors_->clear();
    for (int i = 0; i < 12; ++i)
        if (TagLabel* value = values.at(i)) value->clear();
    for (const auto& [index, bar] : bars.items())
        if (bar) bar->setValue(0);
    viewer_.RefreshAll(false);
}

void SysInfoWindow::OnButton(int index) {
    switch (index) {
        case 1:
            CopySysInfo(true, true, true);
            break;
        case 2:
            emit saveHtmlRequested();
            break;
        case 3:
            ScreenShotOf(viewer_, *this);
            break;
        case 4:
            Refresh();
            break;
        case 6:
            close();
            break;
        default:
            break;
    }
}

std::unique_ptr<DetailWindow> CreateSysInfoWindow(Viewer& viewer) {
    return std::make_unique<SysInfoWindow>(viewer, viewer.ntFamily());
}

}  // namespace torvek::viewer
