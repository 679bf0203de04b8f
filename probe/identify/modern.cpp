// Naming of processors newer than the naming tables.
#include "probe/identify/modern.h"

#include <string_view>

namespace torvek::probe {

bool IsBeyondTables(bool isIntel, bool isAmd, int family, uint32_t leaf1Eax) {
    const uint32_t extFamily = (leaf1Eax >> 20) & 0xFF;
    const uint32_t extModel = (leaf1Eax >> 16) & 0xF;
    if (isAmd && family == 15) return extFamily > 0;
    if (isIntel && family == 6) return extModel > 0;
    return false;
}

bool IsBeyondTables(const ProbeState& s) {
    return IsBeyondTables(s.isIntel, s.isAmd, s.step.Family, s.raw.leaf1Eax);
}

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
