#include "viewer/core/format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace torvek::viewer {

namespace {

struct MaskShape {
    bool leadingSpace = false;
    bool hasPoint = false;
    int decimals = 0;
};

MaskShape ParseMask(std::string_view mask) {
    MaskShape shape;
    size_t i = 0;
    if (!mask.empty() && mask.front() == ' ') {
        shape.leadingSpace = true;
        i = 1;
    }
    for (; i < mask.size(); ++i) {
        if (mask[i] == '.') {
            shape.hasPoint = true;
        } else if (mask[i] == '#' && shape.hasPoint) {
            ++shape.decimals;
        }
    }
    return shape;
}

// The magnitude as decimal digits split at the point, from 15 significant digits (the precision
// a double carries), so binary artefacts such as 1.00499999... do not decide the rounding.
void DecimalDigits(double magnitude, std::string& whole, std::string& fraction) {
    whole.clear();
    fraction.clear();
    if (magnitude == 0) return;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14e", magnitude);
    std::string text(buffer);
    const size_t e = text.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i]))) digits += text[i];
    }
    const int exponent = std::stoi(text.substr(e + 1));
    const int pointPos = exponent + 1;  // digits before the point
    const int count = static_cast<int>(digits.size());
    if (pointPos <= 0) {
        fraction = std::string(static_cast<size_t>(-pointPos), '0') + digits;
    } else if (pointPos >= count) {
        whole = digits + std::string(static_cast<size_t>(pointPos - count), '0');
    } else {
        whole = digits.substr(0, static_cast<size_t>(pointPos));
        fraction = digits.substr(static_cast<size_t>(pointPos));
    }
}

// Adds one unit in the last place of whole.fraction (decimal strings).
void AddUnit(std::string& whole, std::string& fraction) {
    for (size_t i = fraction.size(); i-- > 0;) {
        if (fraction[i] != '9') {
            ++fraction[i];
            return;
        }
        fraction[i] = '0';
    }
    for (size_t i = whole.size(); i-- > 0;) {
        if (whole[i] != '9') {
            ++whole[i];
            return;
        }
        whole[i] = '0';
    }
    whole.insert(whole.begin(), '1');
}

}  // namespace

std::string FormatMask(double value, std::string_view mask) {
    const MaskShape shape = ParseMask(mask);
    if (!std::isfinite(value)) value = 0;
    std::string whole, fraction;
    DecimalDigits(std::fabs(value), whole, fraction);
    const size_t keep = static_cast<size_t>(shape.decimals);
    if (fraction.size() > keep) {
        const bool up = fraction[keep] >= '5';
        fraction.resize(keep);
        if (up) AddUnit(whole, fraction);
    }
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    const size_t firstDigit = whole.find_first_not_of('0');
    whole = firstDigit == std::string::npos ? std::string() : whole.substr(firstDigit);

    std::string out;
    if (shape.leadingSpace) out += ' ';
    if (value < 0 && !(whole.empty() && fraction.empty())) out += '-';
    out += whole;
    if (shape.hasPoint) out += '.' + fraction;
    return out;
}

std::string FloatText(float value) {
    if (!std::isfinite(value)) return "0";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    std::string text(buffer);
    if (text.find('e') != std::string::npos) {
        // Far outside the magnitudes shown; still plain decimal notation.
        std::snprintf(buffer, sizeof buffer, "%.7f", static_cast<double>(value));
        text = buffer;
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0') text.pop_back();
            if (text.back() == '.') text.pop_back();
        }
    }
    if (text == "-0") text = "0";
    return text;
}

std::string CleanText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code < 127) out += c;
    }
    return out;
}

std::string FlagText(int flag) {
    return flag != 0 ? "Supported" : "Not Supported";
}

std::string FormatBytes(int64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + " Bytes";
    const bool kilo = bytes < 1022976;
    const double v = static_cast<double>(bytes) / (kilo ? 1024.0 : 1048576.0);
    const char* mask = FormatMask(v, "###.") == FormatMask(v, "###.##") ? "###" : "###.##";
    return FormatMask(v, mask) + (kilo ? " KBytes" : " MBytes");
}

std::string& PadDecimals(std::string& text, int decimals) {
    if (!text.empty() && text.front() == '.') text.insert(text.begin(), '0');
    const size_t point = text.find('.');
    int have =
        static_cast<int>(point == std::string::npos ? text.size() : text.size() - (point + 1));
    while (have < decimals) {
        text += '0';
        ++have;
    }
    return text;
}

std::string& NextRowColor(std::string& color) {
    if (color == "#CCCCCC") {
        color = "#F0F0F0";
    } else if (color == "#F0F0F0") {
        color = "#CCCCCC";
    }
    return color;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
    auto lower = [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    };
    auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it != text.end() || part.empty();
}

}  // namespace torvek::viewer
