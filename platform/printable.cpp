#include "platform/printable.h"

#include <cstdint>

namespace torvek::platform {

namespace {

// Length of the well-formed UTF-8 character at the start of text that is printable (no C1
// control, no surrogate, not overlong, at most U+10FFFF); 0 when there is none.
size_t PrintableUtf8(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<uint8_t>(text[i]);
        if ((next & 0xC0u) != 0x80u) return 0;
        code = code << 6 | (next & 0x3Fu);
    }
    constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF) return 0;
    if (code >= 0xD800 && code <= 0xDFFF) return 0;  // surrogates
    if (code < 0xA0) return 0;                       // C1 controls
    return length;
}

}  // namespace

std::string Printable(std::string_view text, size_t limit) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t width = 0;  // columns the text takes on a terminal
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<uint8_t>(text[i]);
        std::string piece;
        size_t take = 1;
        if (c == '\\') {
            piece = "\\\\";
        } else if (c == '\t') {
            piece = "\\t";
        } else if (c == '\n') {
            piece = "\\n";
        } else if (c == '\r') {
            piece = "\\r";
        } else if (c >= 0x20 && c < 0x7F) {
            piece = static_cast<char>(c);
        } else if (c >= 0x80 && (take = PrintableUtf8(text.substr(i))) > 0) {
            piece = text.substr(i, take);
        } else {
            take = 1;
            piece = {'\\', 'x', kHex[c >> 4], kHex[c & 0x0F]};
        }
        const size_t columns = c >= 0x80 && take > 1 ? 1 : piece.size();
        if (limit != std::string::npos && width + columns > limit) return out + "...";
        out += piece;
        width += columns;
        i += take;
    }
    return out;
}

}  // namespace torvek::platform
