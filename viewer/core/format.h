// Text helpers of the viewer: number masks, cleaning library texts, byte counts, decimals.
// All are pure functions; they keep no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvek::viewer {

// Booleans of the viewer and the library: true = -1, false = 0.
using Bool16 = int16_t;
inline constexpr Bool16 kTrue = -1;
inline constexpr Bool16 kFalse = 0;

// Formats a number through a picture mask made of '#' placeholders, an optional leading space and
// an optional point ("#", "###", "###.", "###.##", "#.#", " #.#", "#.##", " #.##", "#.###").
// The value is rounded to the mask's decimals, halves away from zero; trailing zeros are dropped,
// an integer part of 0 writes nothing and the point is always written when the mask has one.
std::string FormatMask(double value, std::string_view mask);

// A single-precision value as plain text: at most 7 significant digits, no trailing zeros,
// a "0" before a leading point, "." as separator (6, 12.5, 0.5, 1.35).
std::string FloatText(float value);

// Keeps the characters from 32 to 126; drops control characters, padding zeros and codes >= 127.
std::string CleanText(std::string_view text);

// "Supported" for any non-zero flag, "Not Supported" for zero.
std::string FlagText(int flag);

// A byte count with " Bytes", " KBytes" (from 1000) or " MBytes" (from 1022976 = 999 * 1024).
std::string FormatBytes(int64_t bytes);

// Completes a masked number to at least `decimals` decimals ("2000." -> "2000.00", ".5" -> "0.5");
// changes the text in place and returns it. Never shortens.
std::string& PadDecimals(std::string& text, int decimals);

// Alternates the HTML row colours "#CCCCCC" and "#F0F0F0"; any other text stays as it is.
std::string& NextRowColor(std::string& color);

// Whether a text contains another, in any letter case (ASCII).
bool ContainsNoCase(std::string_view text, std::string_view part);

}  // namespace torvek::viewer
