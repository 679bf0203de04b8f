#include "probe/core/cpuid.h"

#include <cstring>

#include "probe/core/cache.h"
#include "probe/core/match.h"

namespace torvek::probe {

namespace {

bool VendorIs(const ProbeState& s, const char* vendor) {
    return std::strcmp(s.raw.vendor.data(), vendor) == 0;
}

// Which processors a flag applies to.
enum class Vendors { Any, Intel, Amd, IntelOrAmd };

enum class Source { Edx, Ecx, ExtEdx, ExtEcx };

// A flag is set when its bit is set and a row of it applies; a flag may have several rows.
template <typename Record>
struct FlagRow {
    int16_t Record::*flag;
    Source source;
    int bit;
    Vendors vendors;
    Match family;
    Match extModel;  // extended leaf 0x80000001 EAX bits 19..16
};

// clang-format off
constexpr FlagRow<StdFlagsRecord> kStdFlags[] = {
    // flag                    register     bit  vendor          family    ext. model
    {&StdFlagsRecord::FPU,     Source::Edx, 0,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::VME,     Source::Edx, 1,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::DE,      Source::Edx, 2,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::PSE,     Source::Edx, 3,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::TSC,     Source::Edx, 4,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::MSR,     Source::Edx, 5,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::PAE,     Source::Edx, 6,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::MCE,     Source::Edx, 7,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::CX8,     Source::Edx, 8,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::APIC,    Source::Edx, 9,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::SEP,     Source::Edx, 11,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::MTRR,    Source::Edx, 12,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::PGE,     Source::Edx, 13,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::TM,      Source::Edx, 29,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::MCA,     Source::Edx, 14,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::CMOV,    Source::Edx, 15,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::PAT,     Source::Edx, 16,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::PSE36,   Source::Edx, 17,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::PSN,     Source::Edx, 18,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::CLFSH,   Source::Edx, 19,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::DS,      Source::Edx, 21,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::ACPI,    Source::Edx, 22,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::MMX,     Source::Edx, 23,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::FXSR,    Source::Edx, 24,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::SSE,     Source::Edx, 25,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::SSE2,    Source::Edx, 26,  Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::SSE3,    Source::Ecx, 0,   Vendors::Any,   Any(),    Any()},
    {&StdFlagsRecord::SS,      Source::Edx, 27,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::HTT,     Source::Edx, 28,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::HTT,     Source::Edx, 28,  Vendors::Amd,   Is({15}), Is({2})},
    {&StdFlagsRecord::PBE,     Source::Edx, 31,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::MONITOR, Source::Ecx, 3,   Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::DSCPL,   Source::Ecx, 4,   Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::EIST,    Source::Ecx, 7,   Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::TM2,     Source::Ecx, 8,   Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::CNXTID,  Source::Ecx, 10,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::CX16,    Source::Ecx, 13,  Vendors::Intel, Any(),    Any()},
    {&StdFlagsRecord::XTPR,    Source::Ecx, 14,  Vendors::Intel, Any(),    Any()},
};

constexpr FlagRow<ExtFlagsRecord> kExtFlags[] = {
    // flag                         register        bit  vendor               family    ext. model
    {&ExtFlagsRecord::SYSCALL,      Source::ExtEdx, 11,  Vendors::IntelOrAmd, Any(),    Any()},
    {&ExtFlagsRecord::MP,           Source::ExtEdx, 19,  Vendors::Amd,        UpTo(14), Any()},
    {&ExtFlagsRecord::MMX,          Source::Edx,    23,  Vendors::Any,        Any(),    Any()},
    {&ExtFlagsRecord::MMXExt,       Source::ExtEdx, 22,  Vendors::Amd,        Any(),    Any()},
    {&ExtFlagsRecord::ThreeDNow,    Source::ExtEdx, 31,  Vendors::Amd,        Any(),    Any()},
    {&ExtFlagsRecord::ThreeDNowExt, Source::ExtEdx, 30,  Vendors::Amd,        Any(),    Any()},
    {&ExtFlagsRecord::LM,           Source::ExtEdx, 29,  Vendors::Intel,      Any(),    Any()},
    {&ExtFlagsRecord::LM,           Source::ExtEdx, 29,  Vendors::Amd,        From(7),  Any()},
    {&ExtFlagsRecord::NX,           Source::ExtEdx, 20,  Vendors::Amd,        From(7),  Any()},
    {&ExtFlagsRecord::XD,           Source::ExtEdx, 20,  Vendors::Intel,      Any(),    Any()},
    {&ExtFlagsRecord::ExtEcx20,     Source::ExtEcx, 20,  Vendors::Intel,      Any(),    Any()},
};
// clang-format on

bool IsOf(const ProbeState& s, Vendors vendors) {
    switch (vendors) {
        case Vendors::Any:
            return true;
        case Vendors::Intel:
            return s.isIntel;
        case Vendors::Amd:
            return s.isAmd;
        case Vendors::IntelOrAmd:
            return s.isIntel || s.isAmd;
    }
    return false;
}

uint32_t SourceValue(const ProbeState& s, Source source) {
    switch (source) {
        case Source::Edx:
            return s.raw.leaf1Edx;
        case Source::Ecx:
            return s.raw.leaf1Ecx;
        case Source::ExtEdx:
            return s.raw.ext1Edx;
        case Source::ExtEcx:
            return s.raw.ext1Ecx;
    }
    return 0;
}

template <typename Record, size_t N>
void ApplyFlags(const ProbeState& s, Record& record, const FlagRow<Record> (&rows)[N]) {
    const int extModel = static_cast<int>(Bits(s.raw.ext1Eax, 19, 16));
    for (const auto& row : rows) {
        if (Bit(SourceValue(s, row.source), row.bit) && IsOf(s, row.vendors) &&
            row.family(s.step.Family) && row.extModel(extModel)) {
            record.*row.flag = kYes;  // a pass only ever sets flags
        }
    }
}

std::array<uint8_t, 16> ToBytes(const std::array<uint32_t, 4>& regs) {
    std::array<uint8_t, 16> bytes{};
    for (size_t r = 0; r < 4; ++r) {
        for (size_t b = 0; b < 4; ++b) bytes[r * 4 + b] = static_cast<uint8_t>(regs[r] >> (8 * b));
    }
    return bytes;
}

std::array<uint8_t, 12> ToBytes(const std::array<uint32_t, 3>& regs) {
    std::array<uint8_t, 12> bytes{};
    for (size_t r = 0; r < 3; ++r) {
        for (size_t b = 0; b < 4; ++b) bytes[r * 4 + b] = static_cast<uint8_t>(regs[r] >> (8 * b));
    }
    return bytes;
}

}  // namespace

bool CpuidSupported(ProbeState& s) {
    return s.platform->cpuidSupported();
}

int ReadRawCpuid(ProbeState& s) {
    if (!CpuidSupported(s)) return 0;
    platform::Platform& p = *s.platform;
    RawCpuid& raw = s.raw;

    const platform::CpuidRegs leaf0 = p.cpuid(0, 0);
    std::memcpy(raw.vendor.data() + 0, &leaf0.ebx, 4);
    std::memcpy(raw.vendor.data() + 4, &leaf0.edx, 4);
    std::memcpy(raw.vendor.data() + 8, &leaf0.ecx, 4);
    raw.vendor[12] = '\0';

    raw.extMaxEax = p.cpuid(0x80000000, 0).eax;
    const bool extended = (raw.extMaxEax >> 24) == 0x80;
    const uint32_t n = raw.extMaxEax & 0xFF;
    if (extended && n >= 1) {
        const auto e1 = p.cpuid(0x80000001, 0);
        raw.ext1Eax = e1.eax;
        raw.ext1Ebx = e1.ebx;
        raw.ext1Ecx = e1.ecx;
        raw.ext1Edx = e1.edx;
        if (n >= 5) {
            const auto e5 = p.cpuid(0x80000005, 0);
            raw.ext5 = {e5.eax, e5.ebx, e5.ecx, e5.edx};
        }
        if (n >= 4) {
            for (uint32_t i = 0; i < 3; ++i) {
                const auto b = p.cpuid(0x80000002 + i, 0);
                const uint32_t regs[4] = {b.eax, b.ebx, b.ecx, b.edx};
                std::memcpy(raw.brand.data() + i * 16, regs, 16);
            }
        }
        if (n >= 7) raw.ext7Edx = p.cpuid(0x80000007, 0).edx;
    }

    const auto l1 = p.cpuid(1, 0);
    raw.leaf1Eax = l1.eax;
    raw.leaf1Ebx = l1.ebx;
    raw.leaf1Ecx = l1.ecx;
    raw.leaf1Edx = l1.edx;

    if (VendorIs(s, "AuthenticAMD") && extended && n >= 6) {
        const auto e6 = p.cpuid(0x80000006, 0);
        raw.ext6 = {e6.eax, e6.ebx, e6.ecx};
        s.cache.l2SizeKb = static_cast<int>(e6.ecx >> 16);
        const uint32_t signature = ((raw.leaf1Eax >> 8) & 0xF) * 256 + (raw.leaf1Eax & 0xFF);
        if (signature == 0x630) s.cache.l2SizeKb = 64;
    }

    // Cut trailing blanks of the brand string; index 0 is never examined.
    for (size_t i = raw.brand.size() - 1; i > 0 && raw.brand[i] == ' '; --i) raw.brand[i] = 0;

    s.step.Stepping = static_cast<int16_t>(raw.leaf1Eax & 0xF);
    s.step.Model = static_cast<int16_t>((raw.leaf1Eax >> 4) & 0xF);
    s.step.Family = static_cast<int16_t>((raw.leaf1Eax >> 8) & 0xF);
    s.step.ExtStepping = static_cast<int16_t>(raw.ext1Eax & 0xF);
    s.step.ExtModel = static_cast<int16_t>((raw.ext1Eax >> 4) & 0xF);
    s.step.ExtFamily = static_cast<int16_t>((raw.ext1Eax >> 8) & 0xF);

    // Frequency-ID control: never on Intel; elsewhere from the power-management leaf.
    s.stdFlags.FidControl = !VendorIs(s, "GenuineIntel") && Bit(raw.ext7Edx, 1) ? kYes : kNo;
    return 1;
}

void ClassifyVendor(ProbeState& s) {
    s.isIntel = VendorIs(s, "GenuineIntel");
    s.isAmd = !s.isIntel && VendorIs(s, "AuthenticAMD");
}

void DecodeFeatureFlags(ProbeState& s) {
    ApplyFlags(s, s.stdFlags, kStdFlags);
    ApplyFlags(s, s.extFlags, kExtFlags);
    if (s.stdFlags.HTT == kYes) s.stdFlags.HttOrThermal = kYes;
    // Thermal sensor.
    const bool sensor =
        (s.isAmd && Bit(s.raw.ext7Edx, 0)) || (s.isIntel && Bit(s.raw.leaf1Edx, 29));
    if (sensor) s.stdFlags.HttOrThermal = kYes;
}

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

void AcquireCpuid(ProbeState& s) {
    ReadRawCpuid(s);
    ClassifyVendor(s);
    DecodeFeatureFlags(s);
    DecodeCacheDescriptors(s, s.raw.vendor.data(), ToBytes(s.raw.ext5), ToBytes(s.raw.ext6),
                           s.step.Family);
}

}  // namespace torvek::probe
