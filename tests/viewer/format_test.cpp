#include "viewer/core/format.h"

#include <gtest/gtest.h>

#include <string>

namespace torvek::viewer {
namespace {

TEST(FormatMask, RoundsHalvesAwayFromZeroAndDropsTrailingZeros) {
    struct Case {
        double value;
        const char* mask;
        const char* text;
    };
    const Case cases[] = {
        {0.5, "#.#", ".5"},   // integer part 0 writes nothing
        {12, "#.##", "12."},  // the point is always written
        {12, "###.", "12."},
        {12.50, "#.##", "12.5"},  // trailing zeros dropped
        {12.25, "#.#", "12.3"},   // half away from zero
        {-12.25, "#.#", "-12.3"},
        {2.5, "#", "3"},  // no point: whole number
        {0, "#", ""},     // 0 gives the empty text
        {0.4, "###", ""},
        {2000, " #.##", " 2000."},  // leading space copied
        {12.5, " #.#", " 12.5"},
        {1.475, "#.###", "1.475"},
        {1.005, "#.##", "1.01"},  // decided on the decimal digits, not the binary value
        {9.995, "#.##", "10."},   // carry into the integer part
        {0.996, "#.##", "1."},
        {0.004, "#.##", "."},
        {2199.9999, " #.##", " 2200."},
        {static_cast<double>(2.675f), "#.##", "2.67"},  // a float that is just below the half
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatMask(c.value, c.mask), c.text) << c.value << " with " << c.mask;
    }
}

TEST(FloatText, SevenSignificantDigitsPlainDecimal) {
    EXPECT_EQ(FloatText(6.0f), "6");
    EXPECT_EQ(FloatText(12.5f), "12.5");
    EXPECT_EQ(FloatText(0.5f), "0.5");
    EXPECT_EQ(FloatText(1.35f), "1.35");
    EXPECT_EQ(FloatText(0.0f), "0");
    EXPECT_EQ(FloatText(1234567.0f), "1234567");
}

TEST(CleanText, KeepsPrintableAsciiOnly) {
    EXPECT_EQ(CleanText(std::string("AuthenticAMD\0\0\0\0", 16)), "AuthenticAMD");
    EXPECT_EQ(CleanText("\x7F\x80\xFF\xE9"), "");
    EXPECT_EQ(CleanText("  Intel(R) Pentium(R) 4 \t\r\n"), "  Intel(R) Pentium(R) 4 ");
    EXPECT_EQ(CleanText(""), "");
}

TEST(FlagText, AnyNonZeroIsSupported) {
    EXPECT_EQ(FlagText(-1), "Supported");
    EXPECT_EQ(FlagText(1), "Supported");
    EXPECT_EQ(FlagText(0), "Not Supported");
}

TEST(FormatBytes, SwitchesUnitsAt1000And1022976) {
    struct Case {
        int64_t bytes;
        const char* text;
    };
    const Case cases[] = {
        {512, "512 Bytes"},
        {0, "0 Bytes"},
        {-5, "-5 Bytes"},
        {999, "999 Bytes"},
        {1000, ".98 KBytes"},  // 1000 / 1024 = 0.9765625
        {1536, "1.5 KBytes"},
        {262144, "256 KBytes"},
        {1022975, "999 KBytes"},  // 998.999 KBytes rounds to a whole number at two decimals
        {1022976, ".98 MBytes"},  // 999 * 1024 / 1048576 = 0.9755859375
        {1048575, "1 MBytes"},
        {536870912, "512 MBytes"},
        {int64_t{8} << 30, "8192 MBytes"},  // 32-bit counts would wrap here
        {(int64_t{1} << 32) + 5 * 1048576 / 2, "4098.5 MBytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatBytes(c.bytes), c.text) << c.bytes;
}

TEST(PadDecimals, CompletesButNeverShortens) {
    struct Case {
        const char* in;
        int decimals;
        const char* out;
    };
    const Case cases[] = {
        {"2000.", 2, "2000.00"},   {" 12.5", 1, " 12.5"}, {"1.5", 3, "1.500"},
        {"3.14159", 2, "3.14159"}, {".", 2, "0.00"},      {".5", 1, "0.5"},
        {" .5", 1, " .5"},         {"", 0, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(PadDecimals(text, c.decimals), c.out) << '"' << c.in << '"';
        EXPECT_EQ(text, c.out);
    }
}

TEST(NextRowColor, AlternatesTheTwoRowColours) {
    std::string color = "#F0F0F0";
    EXPECT_EQ(NextRowColor(color), "#CCCCCC");
    EXPECT_EQ(NextRowColor(color), "#F0F0F0");
    std::string empty;
    EXPECT_EQ(NextRowColor(empty), "");
    std::string other = "#cccccc";
    EXPECT_EQ(NextRowColor(other), "#cccccc");
}

}  // namespace
}  // namespace torvek::viewer
