// Command-line options that change the multiplier and the voltage.
#include "viewer/core/options.h"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "viewer/core/format.h"
#include "viewer/core/viewer.h"

namespace torvek::viewer {

namespace {

constexpr int kMaxMultLength = 4;  // "12.5"
constexpr int kMaxVoltLength = 5;  // "1.475"
constexpr int kHighestVid = 31;

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// 1-based position of `what` in `text` at or after the 1-based position `start`; 0 when absent.
size_t Position(std::string_view text, std::string_view what, size_t start) {
    if (start == 0) start = 1;
    if (start > text.size()) return 0;
    const size_t at = text.find(what, start - 1);
    return at == std::string_view::npos ? 0 : at + 1;
}

bool WholeOrHalf(float m) {
    const float fraction = m - std::floor(m);
    return fraction == 0.0f || fraction == 0.5f;
}

std::string MultTooLowText(float m) {
    return "The multiplier x" + FloatText(m) + " is too low";
}

OptionDecision Message(std::string text, float value = 0) {
    OptionDecision d;
    d.message = std::move(text);
    d.value = value;
    return d;
}

}  // namespace

double ReadLenientNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string number;
    bool point = false;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        number += c;
    }
    if (!digits) return 0;
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() ? value : 0;
}

OptionArgument FindOptionArgument(std::string_view commandLine, std::string_view name,
                                  int maxLength) {
    OptionArgument argument;
    const std::string lower = Lower(commandLine);
    const size_t p = Position(lower, name, 1);
    if (p == 0) return argument;
    argument.present = true;
    const size_t q = Position(lower, "(", p);
    const size_t s = q + 1;
    const size_t r = Position(lower, ")", p);
    // "(" directly after the five letters of the name; at most maxLength characters inside.
    const bool opening = s > p && s - p < 7;
    if (!opening || r == 0 || r < s || r - s >= static_cast<size_t>(maxLength) + 1) {
        return argument;
    }
    argument.syntaxOk = true;
    argument.text = std::string(commandLine.substr(s - 1, r - s));
    return argument;
}

std::string MultTooHighText(float multiplier) {
    return "The multiplier x" + FloatText(multiplier) + " is too high";
}

OptionDecision DecideMultOption(std::string_view commandLine, int family, const FidVidTables& t) {
    const OptionArgument argument = FindOptionArgument(commandLine, "-mult", kMaxMultLength);
    if (!argument.present) return {};
    if (!argument.syntaxOk) return Message("Wrong syntax in ''-mult''");
    const auto m = static_cast<float>(ReadLenientNumber(argument.text));
    if (!WholeOrHalf(m)) return Message("Invalid multiplier setting entered", m);

    OptionDecision d;
    d.value = m;
    if (family == 6) {
        if (m < 3.0f) return Message(MultTooLowText(m), m);
        if (m > 24.0f) return Message(MultTooHighText(m), m);
        // A whole or half value the table does not hold (3.5, 18.5) sets nothing.
        for (size_t i = 0; i < t.FidMultipliers.size(); ++i) {
            if (t.FidMultipliers[i] == m) d.codes.push_back(static_cast<int32_t>(i));
        }
    } else if (family == 15) {
        if (m < 4.0f) return Message(MultTooLowText(m), m);
        if (m > 25.0f) return Message(MultTooHighText(m), m);
        d.codes.push_back(static_cast<int32_t>(std::lround((m - 4.0f) * 2.0f)));
    }
    return d;
}

OptionDecision DecideVoltOption(std::string_view commandLine, int family, const FidVidTables& t) {
    const OptionArgument argument = FindOptionArgument(commandLine, "-volt", kMaxVoltLength);
    if (!argument.present) return {};
    if (!argument.syntaxOk) return Message("Wrong syntax in ''-volt''");
    const auto v = static_cast<float>(ReadLenientNumber(argument.text));
    const auto tooLow = [v] { return Message("The voltage " + FloatText(v) + "v is too low", v); };
    const auto tooHigh = [v] {
        return Message("The voltage " + FloatText(v) + "v is too high", v);
    };
    const auto invalid = [v] { return Message("Invalid voltage setting entered", v); };

    OptionDecision d;
    d.value = v;
    if (family == 6) {
        if (v < 0.925f) return tooLow();
        if (v > 2.0f) return tooHigh();
        for (size_t i = 0; i <= kHighestVid; ++i) {
            if (t.VidVoltages[i] == v) {
                d.codes.push_back(static_cast<int32_t>(i));
                return d;
            }
        }
        return invalid();
    }
    if (family == 15) {
        if (v < 0.8f) return tooLow();
        if (v > 1.55f) return tooHigh();
        for (size_t i = 9; i < t.VidVoltages.size(); ++i) {
            if (t.VidVoltages[i] == v) {
                d.codes.push_back(
                    static_cast<int32_t>(std::lround((1.55 - static_cast<double>(v)) / 0.025)));
                return d;
            }
        }
        return invalid();
    }
    return d;
}

void Viewer::ApplyMultOption(const std::string& commandLine) {
    const int family = state.Step.Family;
    const OptionDecision d = DecideMultOption(commandLine, family, state.Tables);
    if (!d.message.empty()) {
        boxes_.Show(d.message, kMultTitle, BoxIcon::Exclamation);
        return;
    }
    if (d.codes.empty()) return;
    const float max = state.Speed.MaxMultiplier;
    if (family == 15 && max > 0 && !(d.value <= max)) {
        // A K8 is never asked for more than the maximum multiplier it reports; one that reports
        // none (0) is held to the 4-25 range alone.
        boxes_.Show(MultTooHighText(d.value), kMultTitle, BoxIcon::Exclamation);
        return;
    }
    for (const int32_t code : d.codes) {
        if (!probe_->SetFID(code)) return;
    }
}

void Viewer::ApplyVoltOption(const std::string& commandLine) {
    const OptionDecision d = DecideVoltOption(commandLine, state.Step.Family, state.Tables);
    if (!d.message.empty()) {
        boxes_.Show(d.message, kVoltTitle, BoxIcon::Exclamation);
        return;
    }
    for (const int32_t code : d.codes) {
        if (code < 0 || code > kHighestVid) return;
        if (!probe_->SetVID(code)) return;
    }
}

}  // namespace torvek::viewer
