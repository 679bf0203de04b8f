// Outside text quoted in a message: every byte shown as what it is, never as a terminal control.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace torvek::platform {

// Columns of an excerpt: enough to recognise a line, short enough for one
// line of a terminal together with the message around it.
inline constexpr size_t kExcerptLength = 60;

// The text with every byte that is not printable escaped: "\t", "\n", "\r", "\\" for a backslash
// and "\xNN" for any other control byte or a byte that is no part of a well-formed UTF-8
// character. Printable ASCII and well-formed UTF-8 characters (not C1 controls) stay as they are.
// When the result would take more than `limit` columns of a terminal, it is cut before the
// character (or escape) that passes the limit and "..." follows.
std::string Printable(std::string_view text, size_t limit = std::string::npos);

// Printable() cut at kExcerptLength columns.
inline std::string Excerpt(std::string_view text) {
    return Printable(text, kExcerptLength);
}

}  // namespace torvek::platform
