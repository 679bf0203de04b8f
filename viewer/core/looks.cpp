#include "viewer/core/looks.h"

#include <algorithm>
#include <cmath>

#include "viewer/core/image_list.h"

namespace torvek::viewer {

namespace {

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor Mix(const QColor& from, const QColor& to, double share) {
    const auto channel = [share](int a, int b) {
        return static_cast<int>(std::lround(a + (b - a) * share));
    };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()));
}

// Greyed text roles and the background each is drawn on.
struct GreyedRole {
    QPalette::ColorRole text, background;
};
// How much darker than the window a frame's inside may be drawn (QColor::darker's factor).
constexpr int kFrameShade = 104;

constexpr GreyedRole kGreyedRoles[] = {
    {QPalette::WindowText, QPalette::Window},
    {QPalette::Text, QPalette::Base},
    {QPalette::ButtonText, QPalette::Button},
};

}  // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableGrey(const QColor& text, const QColor& background, double minimum) {
    if (ContrastRatio(text, background) < minimum) return text.toRgb();
    // The mix is monotonic in contrast: halve the step toward the background until the last
    // colour that still reads is found.
    double low = 0.0, high = 1.0;
    for (int step = 0; step < 20; ++step) {
        const double share = (low + high) / 2;
        if (ContrastRatio(Mix(text, background, share), background) >= minimum) {
            low = share;
        } else {
            high = share;
        }
    }
    QColor grey = Mix(text, background, low);
    // Rounding to whole channel values may fall just short; step back toward the text.
    for (double share = low; ContrastRatio(grey, background) < minimum && share > 0;) {
        share = std::max(0.0, share - 0.01);
        grey = Mix(text, background, share);
    }
    return grey;
}

QPalette ReadablePalette(QPalette palette) {
    for (const GreyedRole& role : kGreyedRoles) {
        const QColor text = palette.color(QPalette::Active, role.text);
        // Frames shade the window a little darker behind their controls: the grey is chosen
        // against a background some shades darker than the palette's own.
        const QColor background =
            palette.color(QPalette::Disabled, role.background).darker(kFrameShade);
        palette.setColor(QPalette::Disabled, role.text, ReadableGrey(text, background));
    }
    return palette;
}

void ApplyWindowLooks(QWidget& window) {
    window.setPalette(ReadablePalette(window.palette()));
    window.setWindowIcon(ProgramIcon());
}

}  // namespace torvek::viewer
