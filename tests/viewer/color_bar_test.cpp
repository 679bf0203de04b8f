// The percentage bar: its ramp, its pixels in the four orientations, the printed number, the
// Value range error and the persistence of its properties.
#include "viewer/windows/color_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

namespace torvek::viewer {
namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "viewer_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qApp != nullptr ? nullptr : new QApplication(argc, argv);
    (void)app;
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

QRgb Rgb(int r, int g) {
    return qRgb(r, g, 0);
}

// A bar of 1500 by 255 twips (100 by 17 pixels), as the system information window uses, without
// the printed number so the ramp shows alone.
struct Bar {
    QApplication& app = App();
    ColorBar bar;
    explicit Bar(int orientation, int width = 100, int height = 17) {
        bar.resize(width, height);
        bar.setPercents(false);
        bar.setOrientation(static_cast<int16_t>(orientation));
    }
    QRgb Pixel(int x, int y = 8) const { return bar.surface().pixel(x, y); }
    QRgb Background() const { return bar.background().rgb(); }
};

// Worked out by hand for W = 1500 twips: a = 750, b = 1500/512 = 2.9296875, c = 14.94140625.
// First half: lines at k*b (k = 0..255) with red k, on pixel floor(k*b/15), the last one drawn
// wins. Second half: lines at a + 1 + k*b with green round(255 - (1 + k*b)/b) = round(254.6587 -
// k).
struct PixelCase {
    int value;
    int x;
    int red, green;  // -1: the background
};
const PixelCase kLeftToRight[] = {
    {0, 0, -1, -1},     {0, 50, -1, -1},     {0, 99, -1, -1},     {50, 0, 5, 255},  // k = 0..5
    {50, 10, 56, 255},                                                              // k = 52..56
    {50, 24, 127, 255},                                                             // k = 123..127
    {50, 49, 255, 255},                      // k = 251..255: yellow at the end
    {50, 50, -1, -1},                        // one step short of the middle
    {51, 49, 255, 255}, {51, 50, 255, 251},  // second half: x = 1 .. 12.71875, all on pixel 50
    {51, 51, -1, -1},   {100, 50, 255, 251}, {100, 75, 255, 123},  // k = 132
    {100, 99, 255, 1},  // k = 254: x = 745.14, green round(0.6587)
};
// Orientation 1: first half at W - k*b, second half at a - 1 - k*b.
const PixelCase kRightToLeft[] = {
    {0, 0, -1, -1},      {0, 99, -1, -1},    {50, 99, 5, 255},  // k = 1..5 (k = 0 is at 1500, off)
    {50, 75, 128, 255},                                         // k = 124..128
    {50, 50, 255, 255},                                         // k = 251..255
    {50, 49, -1, -1},    {51, 49, 255, 251}, {51, 48, -1, -1}, {100, 0, 255, 1},  // k = 251..254
    {100, 49, 255, 251},
};

void CheckPixels(int orientation, const PixelCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const PixelCase& c = cases[i];
        Bar bar(orientation);
        ASSERT_FALSE(bar.bar.setValue(c.value).has_value());
        const QRgb expected = c.red < 0 ? bar.Background() : Rgb(c.red, c.green);
        EXPECT_EQ(bar.Pixel(c.x), expected)
            << "value " << c.value << " pixel " << c.x << " got " << std::hex << bar.Pixel(c.x);
        EXPECT_EQ(bar.Pixel(c.x, 0), bar.Pixel(c.x, 16));  // whole columns
    }
}

TEST(ColorBar, HorizontalFromTheLeft) {
    CheckPixels(0, kLeftToRight, std::size(kLeftToRight));
}

TEST(ColorBar, HorizontalFromTheRight) {
    CheckPixels(1, kRightToLeft, std::size(kRightToLeft));
}

TEST(ColorBar, VerticalFromTheTopAndFromTheBottom) {
    // A bar of 17 by 100 pixels: the same ramp along the rows.
    Bar top(2, 17, 100);
    ASSERT_FALSE(top.bar.setValue(51).has_value());
    EXPECT_EQ(top.Pixel(8, 0), Rgb(5, 255));
    EXPECT_EQ(top.Pixel(8, 49), Rgb(255, 255));
    EXPECT_EQ(top.Pixel(8, 50), Rgb(255, 251));
    EXPECT_EQ(top.Pixel(8, 51), top.Background());
    Bar bottom(3, 17, 100);
    ASSERT_FALSE(bottom.bar.setValue(51).has_value());
    EXPECT_EQ(bottom.Pixel(8, 99), Rgb(5, 255));
    EXPECT_EQ(bottom.Pixel(8, 50), Rgb(255, 255));
    EXPECT_EQ(bottom.Pixel(8, 49), Rgb(255, 251));
    EXPECT_EQ(bottom.Pixel(8, 48), bottom.Background());
}

TEST(ColorBar, RampRoundsHalvesToEven) {
    // W = 1024: b = 2, a = 512, c = 10.2; value 51 gives second-half lines at x = 1, 3, 5, 7, 9
    // with green 255 - x/2 = 254.5, 253.5, 252.5, 251.5, 250.5.
    const std::vector<RampLine> lines = RampLines(1024, 51, false);
    ASSERT_EQ(lines.size(), 256u + 5u);
    EXPECT_EQ(lines[255], (RampLine{510, 255, 255}));
    const RampLine second[] = {
        {513, 255, 254}, {515, 255, 254}, {517, 255, 252}, {519, 255, 252}, {521, 255, 250}};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(lines[256 + i], second[i]) << i;
    // Mirrored, the same lines from the far end.
    const std::vector<RampLine> mirrored = RampLines(1024, 51, true);
    EXPECT_EQ(mirrored[0], (RampLine{1024, 0, 255}));
    EXPECT_EQ(mirrored[256], (RampLine{511, 255, 254}));
    // A bar without length draws nothing (and does not loop forever).
    EXPECT_TRUE(RampLines(0, 100, false).empty());
}

TEST(ColorBar, PrintsZeroPercentInTheMiddle) {
    Bar bar(0);
    bar.bar.setForeColor(0xFF0000);  // blue
    bar.bar.setPercents(true);
    ASSERT_FALSE(bar.bar.setValue(0).has_value());
    const QImage& image = bar.bar.surface();
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == bar.Background()) continue;
            const QColor c(image.pixel(x, y));
            EXPECT_EQ(c.red(), c.green()) << "only text colours on an empty bar";
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    ASSERT_GE(right, 0) << "no text printed";
    // "0%" is a few pixels wide, centred on the 100-pixel bar.
    EXPECT_LT(right - left, 30);
    EXPECT_LE(std::abs((left + right) - 99), 3);
    EXPECT_GT(left, 30);
    // The same text with Percents off leaves the bar empty.
    bar.bar.setPercents(false);
    EXPECT_EQ(bar.bar.surface().pixel((left + right) / 2, (top + bottom) / 2), bar.Background());
}

TEST(ColorBar, UnknownOrientationKeepsThePicture) {
    Bar bar(0);
    ASSERT_FALSE(bar.bar.setValue(50).has_value());
    const QImage before = bar.bar.surface().copy();
    bar.bar.setOrientation(4);
    ASSERT_FALSE(bar.bar.setValue(100).has_value());
    bar.bar.setPercents(true);
    bar.bar.DrawBar();
    EXPECT_EQ(bar.bar.Value(), 100);
    EXPECT_EQ(bar.bar.surface(), before);
    bar.bar.setOrientation(-1);
    EXPECT_EQ(bar.bar.surface(), before);
}

TEST(ColorBar, ValueOutOfRangeIsRefused) {
    Bar bar(0);
    ASSERT_FALSE(bar.bar.setValue(37).has_value());
    const QImage before = bar.bar.surface().copy();
    const auto error = bar.bar.setValue(150);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->number, 1);
    EXPECT_EQ(error->description, QString("Invalid value.\r\nValue can not be 150."));
    EXPECT_EQ(error->source, QString("37"));
    EXPECT_EQ(bar.bar.Value(), 37);
    EXPECT_EQ(bar.bar.surface(), before);
    const auto negative = bar.bar.setValue(-1);
    ASSERT_TRUE(negative.has_value());
    EXPECT_EQ(negative->description, QString("Invalid value.\r\nValue can not be -1."));
    EXPECT_FALSE(bar.bar.setValue(100).has_value());
    EXPECT_FALSE(bar.bar.setValue(0).has_value());
}

TEST(ColorBar, PropertiesRoundTripAndDefaultsWriteNothing) {
    App();
    QWidget container;
    ColorBar plain(&container);
    PropertyBag empty;
    plain.WriteProperties(empty);
    EXPECT_TRUE(empty.empty());

    ColorBar bar(&container);
    QFont font("Arial");
    font.setPointSizeF(10);
    bar.setFont(font);
    bar.setOrientation(3);
    ASSERT_FALSE(bar.setValue(42).has_value());
    bar.setForeColor(kButtonText);
    bar.setPercents(false);
    PropertyBag bag;
    bar.WriteProperties(bag);
    QStringList names;
    for (const auto& [name, value] : bag.entries()) names << name;
    EXPECT_EQ(names, QStringList({"Percents", "Value", "ForeColor", "Font", "Orientation"}));

    // Through the text form and back into a fresh control.
    const PropertyBag stored = PropertyBag::FromText(bag.ToText());
    ColorBar copy(&container);
    copy.ReadProperties(stored);
    EXPECT_EQ(copy.Percents(), false);
    EXPECT_EQ(copy.Value(), 42);
    EXPECT_EQ(copy.ForeColor(), kButtonText);
    EXPECT_EQ(copy.Orientation(), 3);
    EXPECT_EQ(copy.Font().toString(), bar.Font().toString());
    EXPECT_EQ(copy.Font().family(), QString("Arial"));
    PropertyBag again;
    copy.WriteProperties(again);
    EXPECT_EQ(again.ToText(), bag.ToText());

    // Only what differs from its default is written; an empty store reads back the defaults.
    ColorBar reset(&container);
    reset.ReadProperties(PropertyBag());
    EXPECT_EQ(reset.Percents(), true);
    EXPECT_EQ(reset.Value(), 0);
    EXPECT_EQ(reset.ForeColor(), 0u);
    EXPECT_EQ(reset.Orientation(), 0);
    EXPECT_EQ(reset.Font().toString(), container.font().toString());
    ColorBar oneChange(&container);
    oneChange.setOrientation(2);
    PropertyBag one;
    oneChange.WriteProperties(one);
    EXPECT_EQ(one.ToText(), QString("Orientation = 2\n"));
}

TEST(ColorBar, FontChangeIsReported) {
    Bar bar(0);
    QStringList reported;
    QObject::connect(&bar.bar, &ColorBar::propertyChanged,
                     [&](const QString& name) { reported << name; });
    bar.bar.setFont(QFont("Arial"));
    EXPECT_EQ(reported, QStringList({"Font"}));
}

}  // namespace
}  // namespace torvek::viewer
