// `torvek --json`: every record of the probe library as one JSON object. The layout is described
// in docs/json.md.
#pragma once

#include <ostream>
#include <string>

#include "viewer/core/library.h"

namespace torvek::viewer {

// The version of the layout, the object's first member "Schema". It goes up when a member
// changes its meaning; new members do not change it.
inline constexpr int kJsonSchema = 1;

// Single-byte record text as UTF-8: each byte is the Latin-1 character of its value.
std::string Latin1ToUtf8(const std::string& text);

// A single-precision value as the double that prints as its shortest decimal: 133.33333f gives
// 133.33333, not 133.3333282470703.
double ShortestFloat(float value);

// Writes the JSON object; returns the exit status (0, or 1 when the library cannot be bound).
int WriteJsonReport(Library& library, std::ostream& out, std::ostream& err);

}  // namespace torvek::viewer
