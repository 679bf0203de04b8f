// The command-line options "-mult" and "-volt": reading them from the command line and deciding
// which FID or VID codes they ask for. Pure functions; the viewer shows the messages and passes
// the codes to the library (options.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/core/fidvid_tables.h"

namespace torvek::viewer {

inline constexpr const char* kMultTitle = "Cannot set new multiplier";
inline constexpr const char* kVoltTitle = "Cannot set new voltage";

// Reads a number as the options and the FID/VID window do: leading blanks skipped, digits with at
// most one "." read, reading stops at the first other character, no digits give 0.
double ReadLenientNumber(std::string_view text);

// The text between the brackets of an option ("-mult", "-volt") found in any letter case; only
// the first occurrence counts.
struct OptionArgument {
    bool present = false;   // the option is on the command line
    bool syntaxOk = false;  // "(" right after the name, ")" found, argument not too long
    std::string text;       // the argument, when the syntax is right
};
OptionArgument FindOptionArgument(std::string_view commandLine, std::string_view name,
                                  int maxLength);

// What an option asks for: a message to show (nothing is set then), or the codes to pass in
// order, or nothing at all.
struct OptionDecision {
    std::string message;
    std::vector<int32_t> codes;
    float value = 0;  // the multiplier or voltage read
};

// "-mult" on a processor of the family (6: K7, 15: K8; others: nothing).
OptionDecision DecideMultOption(std::string_view commandLine, int family, const FidVidTables& t);
// "-volt" likewise.
OptionDecision DecideVoltOption(std::string_view commandLine, int family, const FidVidTables& t);

// "The multiplier x12.5 is too high" and its kin.
std::string MultTooHighText(float multiplier);

}  // namespace torvek::viewer
