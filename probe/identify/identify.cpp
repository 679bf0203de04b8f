// The identification pass: turns the raw CPUID values, the register snapshot and the clock into
// the record texts and numbers, in a fixed order.
#include "probe/identify/identify.h"

#include <cstring>
#include <string_view>

#include "probe/core/cache.h"
#include "probe/core/clock.h"
#include "probe/identify/amd_names.h"
#include "probe/identify/intel_names.h"
#include "probe/identify/package.h"

namespace torvek::probe {

namespace {

// Type texts by leaf 1 EAX bits 13..12 (Intel).
constexpr const char* kProcessorTypes[4] = {
    "Original OEM processor",
    "OverDrive processor",
    "Dual processor",
    "Unknown",
};

std::string_view BrandBytes(const std::array<uint8_t, 48>& brand, size_t from) {
    const char* p = reinterpret_cast<const char*>(brand.data());
    size_t end = from;
    while (end < brand.size() && brand[end] != 0) ++end;
    return std::string_view(p + from, end - from);
}

bool Printable(uint8_t c) {
    return c >= 32 && c <= 126;
}

}  // namespace

int ExtendedModel(uint32_t signature) {
    return static_cast<int>((signature >> 16) & 0xF);
}

int ExtendedFamily(uint32_t signature) {
    return static_cast<int>((signature >> 20) & 0xFF);
}

const char* ProcessorTypeText(bool intel, bool amd, uint32_t leaf1Eax) {
    if (intel) return kProcessorTypes[(leaf1Eax >> 12) & 3];
    if (amd) return kProcessorTypes[0];
    return "Unknown";
}

std::optional<std::string> KeptIntelBrand(const std::array<uint8_t, 48>& brand) {
    size_t printable = 0;
    for (uint8_t c : brand) printable += Printable(c) ? 1 : 0;
    if (printable == 0) return std::nullopt;
    size_t start = brand.size();
    for (size_t i = 0; i < brand.size(); ++i) {
        if (brand[i] == 'I') {
            start = i;
            break;
        }
    }
    if (start == brand.size()) {
        // No capital "I": keep the text from its first printable non-blank character.
        for (size_t i = 0; i < brand.size(); ++i) {
            if (Printable(brand[i]) && brand[i] != ' ') {
                start = i;
                break;
            }
        }
    }
    return std::string(BrandBytes(brand, start));
}

void IdentifyProcessor(ProbeState& s) {
    // 1-2. Register requests go to the device opened at load; the platform id is read afresh.
    s.driver.current = s.driver.kept.get();
    s.cpu.PlatformId = -1;

    const int family = s.step.Family, model = s.step.Model, stepping = s.step.Stepping;
    const int brandIndex = static_cast<int>(s.raw.leaf1Ebx & 0xFF);

    // 3-4. Register snapshot, multiplier and clock.
    MeasureSpeed(s);

    // 5. Package and bus.
    DescribePackageAndBus(s);

    // 6-8. Type, vendor and the raw manufacturing identification.
    s.typeText.set(ProcessorTypeText(s.isIntel, s.isAmd, s.raw.leaf1Eax));
    s.vendorText.set(std::string_view(s.raw.vendor.data(), strnlen(s.raw.vendor.data(), 12)));
    s.cpu.RevisionMajor = s.isAmd ? s.clock.manufacturingId : -1;

    // 9. Extended model and family.
    const int extModel = ExtendedModel(s.raw.ext1Eax);
    const int extFamily = ExtendedFamily(s.raw.ext1Eax);

    // 10-11. Revision and process.
    if (!(s.isAmd && family == 15)) s.revisionText.set(RevisionLookup(s, family, model, stepping));
    s.processText.set(ProcessLookup(s, family, model, stepping));

    // 12. AMD naming.
    if (s.isAmd) {
        const int32_t id = s.clock.manufacturingId;
        if (id != -1) {
            s.cpu.RevisionMajor = (id >> 4) & 0xF;
            s.cpu.RevisionMinor = id & 0xF;
        }
        if (family <= 6) {
            const bool mobile = ((s.raw.ext7Edx >> 1) & 1) != 0;
            s.nameText.set(AmdModelName(family, model, stepping, s.cache.l2SizeKb, mobile));
        } else if (family == 15) {
            NameAmdK8(s);
        }
        s.brandText.set(BrandBytes(s.raw.brand, 0));
    }

    // 13. Intel naming; other vendors end here.
    if (!s.isIntel) return;
    DecodeIntelCaches(s, family);
    s.step.BrandId = static_cast<int16_t>(brandIndex);
    NameIntel(s);
    const std::optional<std::string> brand = KeptIntelBrand(s.raw.brand);
    if (brand) s.brandText.set(*brand);
    FinishIntelBrandString(s, !brand);
    s.step.ExtModel = static_cast<int16_t>(extModel);
    s.step.ExtFamily = static_cast<int16_t>(extFamily);
}

}  // namespace torvek::probe
