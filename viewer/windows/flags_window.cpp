#include "viewer/windows/flags_window.h"

#include "viewer/core/clipboard.h"
#include "viewer/core/viewer.h"
#include "viewer/windows/label_frame.h"

namespace torvek::viewer {

namespace {

constexpr int kInnerWidth = 6045;
constexpr int kInnerHeight = 6855;
constexpr int kLastIndex = 60;
constexpr int kValueWidth = 1890;
constexpr int kColumnLeft[2] = {930, 4005};
constexpr const char* kAmd = "AuthenticAMD";

struct FrameLayout {
    int index;
    const char* title;
    int left, top, width, height;
};

constexpr FrameLayout kFrames[] = {
    {kFrameStandardFlags, "Standard Feature Flags", 30, 630, 5985, 4875},
    {kFrameExtendedFlags, "Extended Feature Flags", 30, 5550, 5985, 1275},
};

enum Column { kLeft = 0, kRight = 1 };

// One flag: its Tag (also its index in both label arrays), caption, tool tip, place, and the flag
// it shows (for the extended rows: on AMD processors).
struct FlagRow {
    int tag;
    const char* caption;
    const char* tip;
    int frame;
    Column column;
    int row;  // 1-based inside the column
    int16_t StdFlagsRecord::*std;
    int16_t ExtFlagsRecord::*ext;
};

#define STD(field) &StdFlagsRecord::field, nullptr
#define EXT(field) nullptr, &ExtFlagsRecord::field

constexpr int S = kFrameStandardFlags;
constexpr int E = kFrameExtendedFlags;

const FlagRow kRows[] = {
    {0, "FPU:", "Floating Point Unit", S, kLeft, 1, STD(FPU)},
    {1, "VME:", "Virtual Mode Extensions", S, kLeft, 2, STD(VME)},
    {2, "DE:", "Debugging Extensions", S, kLeft, 3, STD(DE)},
    {3, "PSE:", "Page Size Extensions", S, kLeft, 4, STD(PSE)},
    {4, "TSC:", "Time Stamp Counter", S, kLeft, 5, STD(TSC)},
    {5, "MSR:", "Model Specific Registers", S, kLeft, 6, STD(MSR)},
    {6, "PAE:", "Page Address Extensions", S, kLeft, 7, STD(PAE)},
    {7, "MCE:", "Machine Check Exceptions", S, kLeft, 8, STD(MCE)},
    {8, "CX8:", "CMPXCHG8B Instruction", S, kLeft, 9, STD(CX8)},
    {9, "APIC:", "APIC", S, kLeft, 10, STD(APIC)},
    {10, "SEP:", "SYSENTER/SYSEXIT Instructions", S, kLeft, 11, STD(SEP)},
    {11, "MTRR:", "Memory Type Range Registers", S, kLeft, 12, STD(MTRR)},
    {35, "X86-64:", "x86 64bit instruction set", S, kLeft, 13, EXT(LM)},
    {12, "PGE:", "Global Paging Extension", S, kLeft, 14, STD(PGE)},
    {13, "TM:", "Thermal Monitor (Intel only)", S, kLeft, 15, STD(TM)},
    {14, "MCA:", "Machine Check Architecture", S, kRight, 1, STD(MCA)},
    {15, "CMOV:", "Conditional MOV Instructions", S, kRight, 2, STD(CMOV)},
    {16, "PAT:", "Page Attribute Table", S, kRight, 3, STD(PAT)},
    {17, "PSE36:", "Page Size Extension", S, kRight, 4, STD(PSE36)},
    {18, "PSN:", "Processor Serial Number", S, kRight, 5, STD(PSN)},
    {19, "CLFSH:", "CLFLUSH Instruction", S, kRight, 6, STD(CLFSH)},
    {20, "DS:", "Debug Store", S, kRight, 7, STD(DS)},
    {21, "ACPI:", "Thermal Monitor and Software Controlled Facilities", S, kRight, 8, STD(ACPI)},
    {22, "MMX:", "Multi-Media Extensions", S, kRight, 9, STD(MMX)},
    {23, "FXSR:", "FXSAVE/FXSTOR Instructions", S, kRight, 10, STD(FXSR)},
    {24, "SSE:", "Streaming SIMD (Single Instruction, Multiple Data) Extensions", S, kRight, 11,
     STD(SSE)},
    {25, "SSE2:", "Streaming SIMD (Single Instruction, Multiple Data) Extensions 2", S, kRight, 12,
     STD(SSE2)},
    {34, "SSE3:", "Streaming SIMD (Single Instruction, Multiple Data) Extensions 3", S, kRight, 13,
     STD(SSE3)},
    {26, "SS:", "Self-Snoop", S, kRight, 14, STD(SS)},
    {27, "HTT:", "Hyper Threading", S, kRight, 15, STD(HTT)},
    {28, "SEP:", "SYSCAL and SYSRET Instructions", E, kLeft, 1, EXT(SYSCALL)},
    {30, "MMX:", "Multi-Media Extensions", E, kLeft, 2, EXT(MMX)},
    {32, "3DNow!:", "3DNow! Instructions (AMD)", E, kLeft, 3, EXT(ThreeDNow)},
    {29, "MPC:", "Multiprocessing capability (AMD)", E, kRight, 1, EXT(MP)},
    {31, "MMX+:", "Extended Multi-Media Extensions (AMD)", E, kRight, 2, EXT(MMXExt)},
    {33, "3DNow!+:", "Extended 3DNow! Instructions (AMD)", E, kRight, 3, EXT(ThreeDNowExt)},
};

#undef STD
#undef EXT

// The extended rows on processors of any other vendor.
enum class OtherVendor { X86_64Value, StandardMmx, NotSupported };

struct OtherVendorRow {
    int tag;
    OtherVendor rule;
};

constexpr OtherVendorRow kOtherVendorRows[] = {
    {28, OtherVendor::X86_64Value},  {30, OtherVendor::StandardMmx},
    {32, OtherVendor::NotSupported}, {29, OtherVendor::NotSupported},
    {31, OtherVendor::NotSupported}, {33, OtherVendor::NotSupported},
};

constexpr int kIem64tTag = 28;
constexpr int kX86_64Tag = 35;
constexpr const char* kIem64tCaption = "IEM64T:";
constexpr const char* kIem64tTip = "Intel Extended Memory 64 Technology";

// Order of the copy's lines.
constexpr int kStandardCopyOrder[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                      15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 34, 35};
constexpr int kExtendedCopyOrder[] = {28, 29, 30, 31, 32, 33};

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), text.size());
}

}  // namespace

FlagsWindow::FlagsWindow(Viewer& viewer)
    : DetailWindow(QStringLiteral("Feature Flags"), kInnerWidth, kInnerHeight), viewer_(viewer) {
    toolbar_ = new DetailToolbar(kInnerWidth, this);
    connect(toolbar_, &DetailToolbar::buttonClicked, this, &FlagsWindow::OnButton);

    for (const FrameLayout& layout : kFrames) {
        auto* frame = new FrameBox(QString::fromLatin1(layout.title), layout.index, this);
        frame->setGeometry(Px(layout.left), Px(layout.top), Px(layout.width), Px(layout.height));
        frames.set(layout.index, frame);
        connect(frame, &FrameBox::doubleClicked, this, &FlagsWindow::OnFrameDoubleClicked);
    }

    const bool ntFamily = viewer.ntFamily();
    for (const FlagRow& row : kRows) {
        FrameBox* frame = frames.at(row.frame);
        const int top = kDetailFirstRow + (row.row - 1) * kDetailRowStep;
        const int left = kColumnLeft[row.column];
        const QString tag = QString::number(row.tag);

        auto* sunken = new LabelFrame(ntFamily, frame);
        sunken->setGeometry(Px(left), Px(top - kDetailValueFrameAbove), Px(kValueWidth),
                            Px(kDetailValueFrameHeight));

        const bool extended = row.frame == kFrameExtendedFlags;
        auto* value = new TagLabel(extended ? QStringLiteral("N/A") : QString(), tag, frame);
        value->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        value->setGeometry(Px(left), Px(top), Px(kValueWidth), Px(kDetailLabelHeight));
        values.set(row.tag, value);

        auto* caption = new TagLabel(QString::fromLatin1(row.caption), tag, frame);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        caption->setToolTip(QString::fromLatin1(row.tip));
        const int width = DetailCaptionWidth(*caption);
        caption->setGeometry(Px(left - kDetailCaptionGap) - width, Px(top), width,
                             Px(kDetailLabelHeight));
        captions.set(row.tag, caption);

        for (TagLabel* label : {caption, value}) {
            connect(label, &TagLabel::doubleClicked, this,
                    [this](TagLabel* clicked) { CopyByTag(*this, clicked->tag); });
        }
    }
}

void FlagsWindow::SetValue(int tag, const QString& text) {
    if (TagLabel* value = values.at(tag)) value->setText(text);
}

void FlagsWindow::Fill(ViewerState& state) {
    auto flagText = [](int16_t flag) { return Latin1(FlagText(flag)); };
    for (const FlagRow& row : kRows) {
        if (row.frame != kFrameStandardFlags) continue;
        SetValue(row.tag,
                 flagText(row.std != nullptr ? state.StdFlags.*row.std : state.ExtFlags.*row.ext));
    }
    if (CleanText(state.Cpu.Vendor) == kAmd) {
        for (const FlagRow& row : kRows) {
            if (row.frame == kFrameExtendedFlags)
                SetValue(row.tag, flagText(state.ExtFlags.*row.ext));
        }
        return;
    }
    if (TagLabel* caption = captions.at(kIem64tTag)) {
        SetRightAlignedText(*caption, QString::fromLatin1(kIem64tCaption));
        caption->setToolTip(QString::fromLatin1(kIem64tTip));
    }
    for (const OtherVendorRow& row : kOtherVendorRows) {
        switch (row.rule) {
            case OtherVendor::X86_64Value:
                if (const TagLabel* x86_64 = values.at(kX86_64Tag))
                    SetValue(row.tag, x86_64->text());
                break;
            case OtherVendor::StandardMmx:
                SetValue(row.tag, flagText(state.StdFlags.MMX));
                break;
            case OtherVendor::NotSupported:
                SetValue(row.tag, flagText(0));
                break;
        }
    }
}

TagLabel* FlagsWindow::LabelByTag(const ControlArray<TagLabel>& array, int tag) {
    TagLabel* found = nullptr;
    for (int i = 0; i <= kLastIndex; ++i) {
        if (!HasCaption(array, i)) continue;
        bool number = false;
        const int labelTag = array.at(i)->tag.toInt(&number);
        if (number && labelTag == tag) found = array.at(i);
    }
    return found;
}

QString FlagsWindow::FlagsText(bool withStandard, bool withExtended) const {
    const QString crlf = QString::fromLatin1(kCrLf);
    auto line = [&](int tag) {
        const TagLabel* caption = LabelByTag(captions, tag);
        const TagLabel* value = LabelByTag(values, tag);
        if (caption == nullptr || value == nullptr) return QString();
        QString name = caption->text();
        name.chop(1);  // the colon
        return caption->toolTip() + QStringLiteral(" (") + name + QStringLiteral("): ") +
               value->text() + crlf;
    };
    QString text;
    if (withStandard) {
        text += QStringLiteral("Standard Feature Flags:") + crlf;
        for (int tag : kStandardCopyOrder) text += line(tag);
    }
    if (withExtended && CleanText(viewer_.state.Cpu.Vendor) == kAmd) {
        text += crlf + QStringLiteral("Extended Feature Flags:") + crlf;
        for (int tag : kExtendedCopyOrder) text += line(tag);
    }
    return text;
}

void FlagsWindow::CopyFlags(bool withStandard, bool withExtended) {
    const QString text = FlagsText(withStandard, withExtended);
    if (!text.isEmpty()) PutClipboardText(text);
}

void FlagsWindow::OnFrameDoubleClicked(int index) {
    if (index == kFrameExtendedFlags) CopyFlags(false, true);
    if (index == kFrameStandardFlags) CopyFlags(true, false);
}

void FlagsWindow::OnButton(int index) {
    RunDetailButton(index, *this, viewer_, [this] { CopyFlags(true, true); });
}

std::unique_ptr<DetailWindow> CreateFlagsWindow(Viewer& viewer) {
    return std::make_unique<FlagsWindow>(viewer);
}

}  // namespace torvek::viewer
