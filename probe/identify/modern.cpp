// Naming of processors newer than the naming tables.
#include "probe/identify/modern.h"

#include <string_view>

namespace torvek::probe {

std::string OwnBrandName(const std::array<uint8_t, 48>& brand) {
    size_t length = 0;
    while (length < brand.size() && brand[length] != 0) ++length;
    std::string_view text(reinterpret_cast<const char*>(brand.data()), length);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return "Unknown";
    const size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

void NameBeyondTables(ProbeState& s) {
    s.nameText.set(OwnBrandName(s.raw.brand));
    s.packageText.set("Unknown");
    s.revisionText.set("N/A");
    s.processText.set("N/A");
    s.busText.set("MHz");
}

}  // namespace torvek::probe
