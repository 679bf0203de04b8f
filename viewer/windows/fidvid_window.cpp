#include "viewer/windows/fidvid_window.h"

#include <QFontMetrics>
#include <QFrame>
#include <algorithm>
#include <cmath>

#include "viewer/core/format.h"
#include "viewer/core/options.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer {

namespace {

// Layout in twips.
constexpr int kWindowWidth = 3600;
constexpr int kWindowHeight = 4140;
constexpr int kFrameWidth = 3525;
constexpr int kFrameHeight = 1815;
constexpr int kFidFrameTop = 30;
constexpr int kVidFrameTop = 1890;
constexpr int kFrameLeft = 30;
constexpr int kFirstRow = 330;
constexpr int kRowStep = 300;
constexpr int kLabelHeight = 225;
constexpr int kValueLeft = 1560;
constexpr int kValueWidth = 1875;
constexpr int kValueFrameHeight = 285;
constexpr int kValueFrameAbove = 30;
constexpr int kCaptionLeft = 120;
constexpr int kCaptionGap = 30;
constexpr int kRuleTop = 1290;
constexpr int kRuleHeight = 30;
constexpr int kBottomRow = 1410;
constexpr int kButtonWidth = 915;
constexpr int kButtonHeight = 315;
constexpr int kListLeft = 1560;
constexpr int kSetLeft = 2520;
constexpr int kRefreshTop = 3765;

constexpr int kHighestK7Code = 31;  // FID and VID codes of a K7
constexpr int kHighestK8Vid = 30;   // 0.8 V
constexpr int kHighestVid = 31;
// Status reads after a change until the processor reports the new code.
constexpr int kSettleReads = 8;

constexpr const char* kFidCaptions[3] = {
    "Current Multiplier: ", "Maximum Multiplier: ", "Startup Multiplier: "};
constexpr const char* kVidCaptions[3] = {
    "Current Voltage: ", "Maximum Voltage: ", "Startup Voltage: "};

std::string Padded(double value, const char* mask, int decimals) {
    std::string text = FormatMask(value, mask);
    return PadDecimals(text, decimals);
}

template <size_t N>
std::optional<float> At(const std::array<float, N>& table, int32_t code) {
    if (code < 0 || static_cast<size_t>(code) >= N) return std::nullopt;
    return table[static_cast<size_t>(code)];
}

std::string K7MultiplierRow(std::optional<float> m, float busClock) {
    if (!m) return " N/A";
    const float clock = *m * busClock;
    return " x" + Padded(*m, "#.#", 1) + " (" + Padded(clock, " #.##", 2) + "MHz )";
}

std::string VoltageRow(std::optional<double> volts) {
    if (!volts) return " N/A";
    return " " + Padded(*volts, "#.###", 3) + "v";
}

double K8Multiplier(int32_t code) {
    return code / 2.0 + 4;
}

double K8Voltage(int32_t code) {
    return 1.55 - code * 0.025;
}

std::string K8MultiplierRow(int32_t code) {
    return " x" + Padded(K8Multiplier(code), "#.#", 1);
}

std::optional<double> Widen(std::optional<float> v) {
    if (!v) return std::nullopt;
    return static_cast<double>(*v);
}

// Rounds to a whole number, halves to the even neighbour.
double RoundHalfEven(double x) {
    const double down = std::floor(x);
    const double fraction = x - down;
    if (fraction > 0.5) return down + 1;
    if (fraction < 0.5) return down;
    return std::fmod(down, 2.0) == 0 ? down : down + 1;
}

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

template <typename Step>
void Guarded(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

}  // namespace

std::optional<std::array<std::string, 6>> FidVidRows(int family, const FidVidRecord& r,
                                                     const FidVidTables& t, float busClock) {
    if (family == kFamilyK7) {
        return std::array<std::string, 6>{
            K7MultiplierRow(At(t.FidMultipliers, r.CurrentFid), busClock),
            K7MultiplierRow(At(t.FidMultipliers, r.MaxFid), busClock),
            K7MultiplierRow(At(t.FidMultipliers, r.StartFid), busClock),
            VoltageRow(Widen(At(t.VidVoltages, r.CurrentVid))),
            VoltageRow(Widen(At(t.VidVoltages, r.MaxVid))),
            VoltageRow(Widen(At(t.VidVoltages, r.StartVid))),
        };
    }
    if (family == kFamilyK8) {
        return std::array<std::string, 6>{
            K8MultiplierRow(r.CurrentFid),   K8MultiplierRow(r.MaxFid),
            K8MultiplierRow(r.StartFid),     VoltageRow(K8Voltage(r.CurrentVid)),
            VoltageRow(K8Voltage(r.MaxVid)), VoltageRow(K8Voltage(r.StartVid)),
        };
    }
    return std::nullopt;
}

FidVidList MultiplierList(int family, const FidVidRecord& r, const FidVidTables& t) {
    FidVidList list;
    if (family == kFamilyK7) {
        // From 3x up to the maximum multiplier.
        const std::optional<float> max = At(t.FidMultipliers, r.MaxFid);
        if (!max) return list;
        for (float m : t.SortedMultipliers) {
            list.entries.push_back("x " + Padded(m, "#.#", 1));
            if (m == *max) break;
        }
        if (const std::optional<float> current = At(t.FidMultipliers, r.CurrentFid)) {
            for (size_t k = 0; k < list.entries.size(); ++k) {
                if (t.SortedMultipliers[k] == *current) list.selected = static_cast<int>(k);
            }
        }
    } else if (family == kFamilyK8) {
        if (r.MaxFid < 0 || r.MaxFid > 63) return list;
        // From 4x up to the maximum, rounded to a whole multiplier; never above the code the
        // processor reports as its maximum.
        const double top = std::min(RoundHalfEven(K8Multiplier(r.MaxFid)), K8Multiplier(r.MaxFid));
        for (int half = 0; 4 + half / 2.0 <= top; ++half) {
            const auto m = static_cast<float>(4 + half / 2.0);
            std::string entry = "x " + FloatText(m);
            if (half % 2 == 0) entry += ".0";
            list.entries.push_back(entry);
        }
        // The current multiplier, when the list holds it.
        if (r.CurrentFid >= 0 && r.CurrentFid < static_cast<int32_t>(list.entries.size())) {
            list.selected = r.CurrentFid;
        }
    }
    return list;
}

FidVidList VoltageList(int family, const FidVidRecord& r, const FidVidTables& t) {
    FidVidList list;
    if (r.MaxVid < 0) return list;
    if (family == kFamilyK7) {
        const std::optional<float> current = At(t.VidVoltages, r.CurrentVid);
        for (int32_t n = r.MaxVid; n <= kHighestK7Code; ++n) {
            const float v = t.VidVoltages[static_cast<size_t>(n)];
            list.entries.push_back(v == 0 ? std::string("Off") : Padded(v, "#.###", 3) + "v");
            // Both "off" codes match an off code; the later one wins.
            if (current && v == *current) list.selected = n - r.MaxVid;
        }
    } else if (family == kFamilyK8) {
        for (int32_t n = r.MaxVid; n <= kHighestK8Vid; ++n) {
            list.entries.push_back(Padded(K8Voltage(n), "#.###", 3) + "v");
        }
        if (r.CurrentVid >= r.MaxVid && r.CurrentVid <= kHighestK8Vid) {
            list.selected = r.CurrentVid - r.MaxVid;
        }
    }
    return list;
}

std::optional<int32_t> FidCodeOf(int family, const FidVidRecord& r, const FidVidTables& t,
                                 int index, const std::string& entry) {
    if (family == kFamilyK7) {
        const std::optional<float> m = At(t.SortedMultipliers, index);
        if (!m) return std::nullopt;
        for (size_t n = 0; n < t.FidMultipliers.size(); ++n) {
            if (t.FidMultipliers[n] == *m) return static_cast<int32_t>(n);
        }
        return std::nullopt;
    }
    if (family == kFamilyK8) {
        if (entry.size() < 2) return std::nullopt;
        const double m = ReadLenientNumber(std::string_view(entry).substr(2));
        const auto code = static_cast<int32_t>(std::lround((m - 4) * 2));
        if (code < 0 || code > r.MaxFid) return std::nullopt;
        return code;
    }
    return std::nullopt;
}

std::optional<int32_t> VidCodeOf(int family, const FidVidRecord& r, const FidVidTables&, int index,
                                 const std::string& entry) {
    int32_t code = -1;
    if (family == kFamilyK7) {
        code = index + r.MaxVid;  // an "Off" entry sets an off code
    } else if (family == kFamilyK8) {
        const double v = ReadLenientNumber(entry);
        code = static_cast<int32_t>(std::lround((1.55 - v) / 0.025));
    } else {
        return std::nullopt;
    }
    if (index < 0 || code < r.MaxVid || code < 0 || code > kHighestVid) return std::nullopt;
    return code;
}

FidVidWindow::FidVidWindow(Viewer& viewer)
    : DetailWindow(QStringLiteral("FID/VID Control"), kWindowWidth, kWindowHeight),
      viewer_(viewer) {
    fidFrame = new FrameBox(QStringLiteral("FID Control"), 0, this);
    fidFrame->setGeometry(Px(kFrameLeft), Px(kFidFrameTop), Px(kFrameWidth), Px(kFrameHeight));
    vidFrame = new FrameBox(QStringLiteral("VID Control"), 1, this);
    vidFrame->setGeometry(Px(kFrameLeft), Px(kVidFrameTop), Px(kFrameWidth), Px(kFrameHeight));
    BuildFrame(fidFrame, 0, kFidCaptions, "New Multiplier: ", multiplierList, setFidButton);
    BuildFrame(vidFrame, 3, kVidCaptions, "New Voltage: ", voltageList, setVidButton);

    refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    refreshButton->setGeometry(0, Px(kRefreshTop), Px(kButtonWidth), Px(kButtonHeight));

    connect(setFidButton, &QPushButton::clicked, this, &FidVidWindow::SetMultiplier);
    connect(setVidButton, &QPushButton::clicked, this, &FidVidWindow::SetVoltage);
    connect(refreshButton, &QPushButton::clicked, this, &FidVidWindow::Load);
}

void FidVidWindow::BuildFrame(FrameBox* frame, int firstRow, const char* const rowCaptions[3],
                              const char* listCaption, QComboBox*& list, QPushButton*& set) {
    const auto placeCaption = [&](const char* text, int index, int top) {
        auto* caption = new TagLabel(QString::fromLatin1(text), QString::number(index), frame);
        caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const int width = QFontMetrics(caption->font()).horizontalAdvance(caption->text()) + 1;
        // Left of its value, sized to its text, ending where the value column begins; a caption
        // wider than the room left of the values starts inside the frame's border instead (its
        // closing blank then lies under the value's edge).
        const int left =
            std::max(frame->contentsRect().left(), Px(kValueLeft - kCaptionGap) - width);
        caption->setGeometry(left, Px(top), width, Px(kLabelHeight));
        captions.set(index, caption);
    };
    for (int i = 0; i < 3; ++i) {
        const int top = kFirstRow + i * kRowStep;
        const int index = firstRow + i;
        auto* sunken = new LabelFrame(viewer_.ntFamily(), frame);
        sunken->setGeometry(Px(kValueLeft), Px(top - kValueFrameAbove), Px(kValueWidth),
                            Px(kValueFrameHeight));
        auto* value = new TagLabel(QString(), QString::number(index), frame);
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        value->setGeometry(Px(kValueLeft), Px(top), Px(kValueWidth), Px(kLabelHeight));
        values.set(index, value);
        placeCaption(rowCaptions[i], index, top);
    }

    auto* rule = new QFrame(frame);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    rule->setGeometry(Px(kCaptionLeft), Px(kRuleTop), Px(kFrameWidth - 2 * kCaptionLeft),
                      Px(kRuleHeight));

    list = new QComboBox(frame);
    list->setEditable(false);
    list->setGeometry(Px(kListLeft), Px(kBottomRow), Px(kButtonWidth), Px(kButtonHeight));
    set = new QPushButton(QStringLiteral("Set!"), frame);
    set->setGeometry(Px(kSetLeft), Px(kBottomRow), Px(kButtonWidth), Px(kButtonHeight));
    placeCaption(listCaption, 6 + firstRow / 3, kBottomRow + (kButtonHeight - kLabelHeight) / 2);
}

void FidVidWindow::Load() {
    const int left = (width() - fidFrame->width()) / 2;
    fidFrame->move(left, fidFrame->y());
    vidFrame->move(left, vidFrame->y());
    refreshButton->move((width() - refreshButton->width()) / 2, refreshButton->y());

    ViewerState& state = viewer_.state;
    Guarded([&] { viewer_.probe().RetFIDVID(state.FidVid); });
    const int family = state.Step.Family;
    if (const auto rows = FidVidRows(family, state.FidVid, state.Tables, state.Speed.BusClock)) {
        for (int i = 0; i < 6; ++i) {
            if (TagLabel* value = values.at(i))
                value->setText(Latin1((*rows)[static_cast<size_t>(i)]));
        }
    }

    const auto fill = [](QComboBox* box, const FidVidList& list) {
        box->clear();
        for (const std::string& entry : list.entries) box->addItem(Latin1(entry));
        box->setCurrentIndex(list.selected);
    };
    fill(multiplierList, MultiplierList(family, state.FidVid, state.Tables));
    fill(voltageList, VoltageList(family, state.FidVid, state.Tables));
}

bool FidVidWindow::RunCommand(WindowCommand command) {
    if (command == WindowCommand::Refresh) {
        refreshButton->click();
        return true;
    }
    return DetailWindow::RunCommand(command);
}

void FidVidWindow::SetMultiplier() {
    const int index = multiplierList->currentIndex();
    if (index < 0) {
        viewer_.boxes().Show("Please select a new multiplier setting first.", "Error",
                             BoxIcon::Exclamation);
        return;
    }
    const ViewerState& state = viewer_.state;
    const std::optional<int32_t> code =
        FidCodeOf(state.Step.Family, state.FidVid, state.Tables, index,
                  multiplierList->itemText(index).toLatin1().toStdString());
    if (code) {
        Guarded([&] { viewer_.probe().SetFID(*code); });
        AwaitCode(&FidVidRecord::CurrentFid, *code);
    }
    Load();
}

void FidVidWindow::SetVoltage() {
    const int index = voltageList->currentIndex();
    if (index < 0) {
        viewer_.boxes().Show("Please select a new voltage setting first.", "Error",
                             BoxIcon::Exclamation);
        return;
    }
    const ViewerState& state = viewer_.state;
    const std::optional<int32_t> code =
        VidCodeOf(state.Step.Family, state.FidVid, state.Tables, index,
                  voltageList->itemText(index).toLatin1().toStdString());
    if (code) {
        Guarded([&] { viewer_.probe().SetVID(*code); });
        AwaitCode(&FidVidRecord::CurrentVid, *code);
    }
    Load();
}

void FidVidWindow::AwaitCode(int32_t FidVidRecord::*field, int32_t code) {
    // A K7 voltage change is not waited for by the library: the processor still reports the old
    // code for a while. A few more status reads show the new one (or, at most, the old again).
    FidVidRecord reported{};
    Guarded([&] {
        for (int read = 0; read < kSettleReads; ++read) {
            if (!viewer_.probe().RetFIDVID(reported) || reported.*field == code) return;
        }
    });
}

std::unique_ptr<DetailWindow> CreateFidVidWindow(Viewer& viewer) {
    auto window = std::make_unique<FidVidWindow>(viewer);
    window->Load();
    return window;
}

}  // namespace torvek::viewer
