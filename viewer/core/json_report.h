// `torvek --json`: every record of the probe library as one JSON object.
#pragma once

#include <ostream>
#include <string>

#include "viewer/core/library.h"

namespace torvek::viewer {

// Single-byte record text as UTF-8: each byte is the Latin-1 character of its value.
std::string Latin1ToUtf8(const std::string& text);

// Writes the JSON object; returns the exit status (0, or 1 when the library cannot be bound).
int WriteJsonReport(Library& library, std::ostream& out, std::ostream& err);

}  // namespace torvek::viewer
