#include "probe/core/processor_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "probe/core/match.h"
#include "probe/core/system.h"

namespace torvek::probe {

uint32_t DisplayFamily(uint32_t leaf1Eax) {
    const uint32_t family = Bits(leaf1Eax, 11, 8);
    return family == 15 ? family + Bits(leaf1Eax, 27, 20) : family;
}

uint32_t DisplayModel(uint32_t leaf1Eax) {
    const uint32_t family = Bits(leaf1Eax, 11, 8);
    const uint32_t model = Bits(leaf1Eax, 7, 4);
    return family == 6 || family == 15 ? model + (Bits(leaf1Eax, 19, 16) << 4) : model;
}

torvek_processor_info DescribeProcessor(ProbeState& s) {
    torvek_processor_info info{};
    info.size = sizeof info;
    info.logical_processors = static_cast<uint32_t>(std::max(ProcessorCount(s), 0));
    info.signature = s.raw.leaf1Eax;
    info.family = DisplayFamily(s.raw.leaf1Eax);
    info.model = DisplayModel(s.raw.leaf1Eax);
    info.stepping = Bits(s.raw.leaf1Eax, 3, 0);
    std::memcpy(info.vendor, s.raw.vendor.data(), strnlen(s.raw.vendor.data(), 12));
    // The brand string up to its first NUL, without the blanks around it.
    const auto* bytes = reinterpret_cast<const char*>(s.raw.brand.data());
    std::string_view brand(bytes, strnlen(bytes, s.raw.brand.size()));
    const size_t first = brand.find_first_not_of(' ');
    brand = first == std::string_view::npos ? std::string_view() : brand.substr(first);
    brand = brand.substr(0, brand.find_last_not_of(' ') + 1);
    std::memcpy(info.brand, brand.data(), std::min(brand.size(), sizeof info.brand - 1));
    return info;
}

}  // namespace torvek::probe
