#include "viewer/core/main_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <algorithm>
#include <cstring>

#include "viewer/core/image_list.h"
#include "viewer/core/looks.h"
#include "viewer/core/probe_api.h"
#include "viewer/core/viewer_state.h"
#include "viewer/windows/detail_window.h"

namespace torvek::viewer {

namespace {

constexpr int kClientWidth = 6105;
constexpr int kClientHeight = 5475;
constexpr int kFirstRow = 330;
constexpr int kRowStep = 300;
constexpr int kLabelHeight = 225;       // a label's own height
constexpr int kValueFrameHeight = 285;  // the sunken frame behind a value
constexpr int kValueFrameAbove = 30;    // the frame starts this far above its value
constexpr int kCaptionGap = 30;         // between a caption's right edge and its value

struct FrameSpec {
    int index;
    const char* title;
    int left, top, width, height;
};

constexpr FrameSpec kFrames[] = {
    {kFrameProcessor, "Processor Information", 30, 975, 6045, 1875},
    {kFrameCpuid, "CPUID Information", 30, 2865, 6045, 975},
    {kFrameSpeed, "CPU && Bus Speed", 30, 3870, 3015, 1575},
    {kFrameCache, "Basic Cache Information", 3060, 3870, 3015, 1575},
};

enum class Align { Left, Center };

struct RowSpec {
    int frame;
    const char* caption;
    int captionIndex;
    const char* tag;
    int valueIndex;
    int row;  // 0-based row inside the frame
    int valueLeft, valueWidth;
    Align align;
    const char* designValue;
    bool hidden;
    bool greyed;
};

// Rows of the four frames, in the order of the frames' reading.
constexpr RowSpec kRows[] = {
    {kFrameProcessor, "CPU Vendor:", 0, "-2", 0, 0, 1170, 1185, Align::Left, "", false, false},
    {kFrameProcessor, "Platform:", 27, "-1", 24, 0, 3120, 2805, Align::Left, "", false, false},
    {kFrameProcessor, "Processor:", 1, "0", 1, 1, 1170, 3450, Align::Left, "", false, false},
    {kFrameProcessor, "Version:", 32, "1", 31, 1, 5355, 570, Align::Left, "", false, false},
    {kFrameProcessor, "CPU Type:", 3, "2", 3, 2, 1170, 3450, Align::Left, "", false, false},
    {kFrameProcessor, "APIC ID:", 7, "1", 25, 2, 5355, 570, Align::Left, "7", true, false},
    {kFrameProcessor, "Name String:", 2, "3", 2, 3, 1170, 4755, Align::Left, "", false, false},
    {kFrameProcessor, "Instructions:", 16, "19", 13, 4, 1170, 4755, Align::Left, "", false, false},
    {kFrameCpuid, "Family:", 11, "5", 7, 0, 1050, 420, Align::Center, "", false, false},
    {kFrameCpuid, "Model:", 9, "6", 8, 0, 2355, 420, Align::Center, "", false, false},
    {kFrameCpuid, "Stepping:", 10, "7", 9, 0, 3810, 420, Align::Center, "", false, false},
    {kFrameCpuid, "Process:", 25, "11", 22, 0, 4995, 930, Align::Center, "", false, false},
    {kFrameCpuid, "Ext. Family:", 14, "8", 10, 1, 1050, 420, Align::Center, "", false, false},
    {kFrameCpuid, "Ext. Model:", 12, "9", 11, 1, 2355, 420, Align::Center, "", false, false},
    {kFrameCpuid, "Brand ID:", 13, "10", 12, 1, 3540, 690, Align::Center, "", false, false},
    {kFrameCpuid, "Revision:", 24, "12", 21, 1, 4995, 930, Align::Center, "", false, false},
    {kFrameSpeed, "CPU Speed:", 28, "50", 27, 0, 1635, 1260, Align::Center, "", false, false},
    {kFrameSpeed, "CPU Multiplier:", 29, "52", 28, 1, 1635, 1260, Align::Center, "", false, false},
    {kFrameSpeed, "CPU FSB Speed:", 30, "53", 29, 2, 1635, 1260, Align::Center, "", false, false},
    {kFrameSpeed, "Bus Speed:", 8, "54", 26, 3, 1635, 1260, Align::Center, "", false, false},
    {kFrameCache, "L1 Instr. Cache size:", 4, "13", 4, 0, 1635, 1260, Align::Center, "", false,
     false},
    {kFrameCache, "L1 Data Cache size:", 5, "14", 5, 1, 1635, 1260, Align::Center, "", false,
     false},
    {kFrameCache, "L2 Cache size:", 6, "15", 6, 2, 1635, 1260, Align::Center, "", false, false},
    {kFrameCache, "L3 Cache size:", 22, "55", 20, 3, 1635, 1260, Align::Center, "N/A", false, true},
};

constexpr ToolButton kButtons[] = {
    {kButtonFlags, "Flags", 3, true},
    {kButtonCache, "Cache", 1, true},
    {kButtonRefresh, "Refresh", 2, true},
    {kButtonSystemInformation, "System Information", 7, true},
    {kButtonCopy, "Copy to clipboard", 8, true},
    {kButtonSaveHtml, "Save HTML", 10, true},
    {kButtonScreenShot, "Save screenshot", 6, true},
    {kButtonAbout, "About", 5, true},
    {kButtonFidVidSeparator, nullptr, 0, false},
    {kButtonFidVid, "K7 & K8 FID/VID Control", 9, false},
    {kButtonExitSeparator, nullptr, 0, true},
    {kButtonExit, "Exit", 4, true},
};

int CaptionWidth(const QLabel& label) {
    return QFontMetrics(label.font()).horizontalAdvance(label.text()) + 1;
}

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), text.size());
}

}  // namespace

MainWindow::MainWindow(bool ntFamily) {
    setWindowTitle(QStringLiteral("TORVEK"));
    ApplyWindowLooks(*this);
    setFont(WindowFont());
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(Px(kClientWidth), Px(kClientHeight));
    BuildToolbar();

    auto* selectCaption =
        new TagLabel(QStringLiteral("Select CPU:"), QStringLiteral("NoEdit"), this);
    selectCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // At its design place, unless the face is wider than the design's and would run under the
    // selector.
    const int selectWidth = CaptionWidth(*selectCaption);
    selectCaption->setGeometry(std::min(Px(90), Px(960 - kCaptionGap) - selectWidth), Px(675),
                               selectWidth, Px(kLabelHeight));
    selectCaption->setEnabled(false);
    captions.set(23, selectCaption);
    connect(selectCaption, &TagLabel::doubleClicked, this, &MainWindow::labelDoubleClicked);

    selector_ = new QComboBox(this);
    selector_->setEditable(false);
    selector_->setFont(WindowFont());
    selector_->setGeometry(Px(960), Px(630), Px(2175), Px(315));
    connect(selector_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0) emit processorChosen(index);
    });

    BuildRows(ntFamily);
}

QAction* MainWindow::button(int index) const {
    if (index < 1 || index > 12) return nullptr;
    return buttons_[static_cast<size_t>(index)];
}

void MainWindow::BuildToolbar() {
    toolbar_ = new QToolBar(this);
    FillImageToolbar(*toolbar_, kClientWidth, kButtons, buttons_,
                     [this](int index) { emit toolbarButtonClicked(index); });
}

void MainWindow::BuildRows(bool ntFamily) {
    for (const FrameSpec& entry : kFrames) {
        auto* frame = new FrameBox(QString::fromLatin1(entry.title), entry.index, this);
        frame->setGeometry(Px(entry.left), Px(entry.top), Px(entry.width), Px(entry.height));
        frames.set(entry.index, frame);
        connect(frame, &FrameBox::doubleClicked, this, &MainWindow::frameDoubleClicked);
    }
    for (const RowSpec& row : kRows) {
        FrameBox* frame = frames.at(row.frame);
        const int top = kFirstRow + row.row * kRowStep;

        auto* sunken = new LabelFrame(ntFamily, frame);
        sunken->setGeometry(Px(row.valueLeft), Px(top - kValueFrameAbove), Px(row.valueWidth),
                            Px(kValueFrameHeight));
        valueFrames.set(row.valueIndex, sunken);

        auto* value =
            new TagLabel(QString::fromLatin1(row.designValue), QString::fromLatin1(row.tag), frame);
        value->setAlignment((row.align == Align::Left ? Qt::AlignLeft : Qt::AlignHCenter) |
                            Qt::AlignVCenter);
        value->setGeometry(Px(row.valueLeft), Px(top), Px(row.valueWidth), Px(kLabelHeight));
        values.set(row.valueIndex, value);

        auto* caption =
            new TagLabel(QString::fromLatin1(row.caption), QString::fromLatin1(row.tag), frame);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int width = CaptionWidth(*caption);
        caption->setGeometry(Px(row.valueLeft - kCaptionGap) - width, Px(top), width,
                             Px(kLabelHeight));
        captions.set(row.captionIndex, caption);

        if (row.hidden) {
            caption->hide();
            value->hide();
            sunken->hide();
        }
        if (row.greyed) {
            caption->setEnabled(false);
            value->setEnabled(false);
        }
        connect(caption, &TagLabel::doubleClicked, this, &MainWindow::labelDoubleClicked);
        connect(value, &TagLabel::doubleClicked, this, &MainWindow::labelDoubleClicked);
    }
}

void MainWindow::SetCaption(int index, const QString& text) {
    TagLabel* caption = captions.at(index);
    if (caption == nullptr || caption->text() == text) return;
    const int right = caption->x() + caption->width();
    caption->setText(text);
    const int width = CaptionWidth(*caption);
    caption->setGeometry(right - width, caption->y(), width, caption->height());
}

void MainWindow::SetValue(int index, const std::string& text) {
    if (TagLabel* value = values.at(index)) value->setText(Latin1(text));
}

void MainWindow::NotAvailable(int captionIndex, int valueIndex, const std::string& text) {
    if (TagLabel* caption = captions.at(captionIndex)) caption->setEnabled(false);
    if (TagLabel* value = values.at(valueIndex)) {
        value->setEnabled(false);
        value->setText(Latin1(text));
    }
}

void MainWindow::MoveCaption(int index, int leftTwips) {
    if (TagLabel* caption = captions.at(index)) caption->move(Px(leftTwips), caption->y());
}

void MainWindow::MoveValue(int index, int leftTwips, int widthTwips) {
    if (TagLabel* value = values.at(index)) {
        value->setGeometry(Px(leftTwips), value->y(), Px(widthTwips), value->height());
    }
    if (LabelFrame* sunken = valueFrames.at(index)) {
        sunken->setGeometry(Px(leftTwips), sunken->y(), Px(widthTwips), sunken->height());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Closing never is cancelled: the exit routine runs and the window goes.
    event->accept();
    emit closeRequested();
}

std::string InstructionList(const StdFlagsRecord& std, const ExtFlagsRecord& ext) {
    std::string text = " ";
    if (ext.MMX == kTrue) {
        text += "MMX";
        if (ext.MMXExt == kTrue) text += " (Ext)";
        text += ", ";
    }
    if (ext.ThreeDNow == kTrue) {
        text += "3DNow";
        if (ext.ThreeDNowExt == kTrue) text += " (Ext)";
        text += ", ";
    }
    if (std.SSE == kTrue) text += "SSE, ";
    if (std.SSE2 == kTrue) text += "SSE2, ";
    if (std.SSE3 == kTrue) text += "SSE3, ";
    if (ext.LM == kTrue) text += "x64";
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0)
        text.resize(text.size() - 2);
    return text;
}

namespace {

std::string Hex(int16_t value) {
    return QString::number(static_cast<uint16_t>(value), 16).toUpper().toStdString();
}

std::string Clock(float mhz) {
    std::string text = FormatMask(mhz, " #.##");
    return PadDecimals(text, 2) + "MHz";
}

}  // namespace

void FillMainWindow(MainWindow& w, ViewerState& s, DetailWindow* cacheWindow, ProbeApi& probe) {
    s.Cpu.Vendor = CleanText(s.Cpu.Vendor);
    const bool amd = s.Cpu.Vendor == "AuthenticAMD";
    const bool intel = s.Cpu.Vendor == "GenuineIntel";

    // CPU & Bus Speed
    if (s.Speed.CoreClock > 0) {
        w.SetValue(27, Clock(s.Speed.CoreClock));
    } else {
        w.NotAvailable(28, 27, " N/A");
    }
    if (s.Speed.Multiplier > 0) {
        std::string text = FormatMask(s.Speed.Multiplier, " #.#");
        text = "x" + PadDecimals(text, 1);
        if (s.Speed.MinMultiplier != 0) {
            text += " (" + FloatText(s.Speed.MinMultiplier) + " - " +
                    FloatText(s.Speed.MaxMultiplier) + ")";
        }
        w.SetValue(28, text);
    } else {
        w.NotAvailable(29, 28, " N/A");
        w.NotAvailable(30, 29, " N/A");
        w.NotAvailable(8, 26, " N/A");
    }
    if (s.Speed.BusClock > 0) {
        w.SetValue(29, Clock(s.Speed.BusClock));
        if (amd && s.Step.Family == 15) {
            w.SetCaption(30, QStringLiteral("Source Speed:"));
            w.SetCaption(8, QStringLiteral("HTT Speed:"));
            if (s.Speed.BusText.empty()) {
                w.SetValue(26, " N/A");
                if (TagLabel* caption = w.captions.at(8)) caption->setEnabled(false);
            } else {
                w.SetValue(26, s.Speed.BusText);
            }
        } else {
            w.SetValue(26, s.Speed.BusText);
        }
    }

    // Processor Information
    w.SetValue(0, " " + s.Cpu.Vendor);
    w.SetValue(24, " " + CleanText(s.Cpu.Package));
    w.SetValue(1, " " + CleanText(s.Cpu.Name));
    if (amd) {
        if (s.Cpu.RevisionMajor == -1) {
            w.NotAvailable(32, 31, " N/A");
        } else {
            w.SetValue(31, " " + std::to_string(s.Cpu.RevisionMajor) + "." +
                               std::to_string(s.Cpu.RevisionMinor));
        }
    } else if (intel) {
        if (s.Cpu.PlatformId == -1) {
            w.NotAvailable(32, 31, " N/A");
        } else {
            w.SetValue(31, " " + std::to_string(s.Cpu.PlatformId));
        }
    }
    w.SetValue(3, " " + CleanText(s.Cpu.Type));
    if (!s.Cpu.BrandString.empty()) {
        w.SetValue(2, " " + CleanText(s.Cpu.BrandString));
    } else {
        w.NotAvailable(2, 2, " N/A");
    }
    w.SetValue(13, InstructionList(s.StdFlags, s.ExtFlags));

    // CPUID Information
    w.SetValue(7, Hex(s.Step.Family));
    w.SetValue(8, Hex(s.Step.Model));
    w.SetValue(9, Hex(s.Step.Stepping));
    w.SetValue(10, Hex(s.Step.ExtFamily));
    w.SetValue(11, Hex(s.Step.ExtModel));
    if (s.Step.BrandId != 0 || (amd && s.Step.Family == 15)) {
        w.SetValue(12, std::to_string(s.Step.BrandId));
    } else {
        w.NotAvailable(13, 12, "N/A");
    }
    w.SetValue(22, s.Step.Process);
    w.SetValue(21, s.Step.Revision);

    // Basic Cache Information
    const std::string& code = s.L1Cache.CodeSize;
    if (code.find("uOps") != std::string::npos) {
        w.SetCaption(4, QStringLiteral("Trace Cahe:"));
        if (cacheWindow) {
            cacheWindow->SetCodeCaptions(QStringLiteral("Trace Cache:"),
                                         QStringLiteral("Trace TLB:"));
        }
        w.SetValue(4, CleanText(code));
    } else if (code.empty() || code.front() == '0') {
        w.NotAvailable(4, 4, "N/A");
    } else {
        w.SetCaption(4, QStringLiteral("L1 Instr. Cache size:"));
        if (cacheWindow) {
            cacheWindow->SetCodeCaptions(QStringLiteral("Instruction Cache:"),
                                         QStringLiteral("Instruction TLB:"));
        }
        w.SetValue(4, CleanText(code));
    }
    if (s.L1Cache.DataSize.empty()) {
        w.NotAvailable(5, 5, "N/A");
    } else {
        w.SetValue(5, CleanText(s.L1Cache.DataSize));
    }
    if (!s.L2Cache.DataSize.empty() && s.L2Cache.DataSize.front() == '0') {
        w.NotAvailable(6, 6, "N/A");
    } else {
        w.SetValue(6, CleanText(s.L2Cache.DataSize));
    }
    if (s.L3Cache.size() >= 2 && s.L3Cache.front() != '0') {
        if (TagLabel* caption = w.captions.at(22)) caption->setEnabled(true);
        if (TagLabel* value = w.values.at(20)) value->setEnabled(true);
        w.SetValue(20, s.L3Cache);
    }

    // APIC identification (hidden)
    if (intel && s.Step.Family == 15) {
        std::array<uint8_t, 8> apic{};
        if (probe.RetAPICID(apic)) s.ApicRecord = apic;
        int16_t id = 0;
        std::memcpy(&id, s.ApicRecord.data() + 2, sizeof id);
        w.SetValue(25, std::to_string(id));
    }

    // Intel names two rows differently and narrows the platform identification.
    if (intel) {
        w.SetCaption(24, QStringLiteral("Stepping:"));
        w.SetCaption(32, QStringLiteral("Platform ID:"));
        w.MoveCaption(32, 4710);
        w.MoveValue(31, 5595, 330);
    }
}

}  // namespace torvek::viewer
