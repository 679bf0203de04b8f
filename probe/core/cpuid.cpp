#include "probe/core/cpuid.h"

#include <cstring>

#include "probe/core/cache.h"

namespace torvek::probe {

namespace {

constexpr uint32_t Bit(uint32_t value, int bit) {
    return (value >> bit) & 1u;
}

bool VendorIs(const ProbeState& s, const char* vendor) {
    return std::strcmp(s.raw.vendor.data(), vendor) == 0;
}

// Who a flag applies to.
enum class When { Any, Intel, Amd, AmdOrIntel, AmdBelow15, AmdAbove6, AmdAbove6OrIntel, HttRule };

enum class Source { Edx, Ecx, ExtEdx, ExtEcx };

template <typename Record>
struct FlagRow {
    int16_t Record::*flag;
    Source source;
    int bit;
    When when;
};

constexpr FlagRow<StdFlagsRecord> kStdFlags[] = {
    {&StdFlagsRecord::FPU, Source::Edx, 0, When::Any},
    {&StdFlagsRecord::VME, Source::Edx, 1, When::Any},
    {&StdFlagsRecord::DE, Source::Edx, 2, When::Any},
    {&StdFlagsRecord::PSE, Source::Edx, 3, When::Any},
    {&StdFlagsRecord::TSC, Source::Edx, 4, When::Any},
    {&StdFlagsRecord::MSR, Source::Edx, 5, When::Any},
    {&StdFlagsRecord::PAE, Source::Edx, 6, When::Any},
    {&StdFlagsRecord::MCE, Source::Edx, 7, When::Any},
    {&StdFlagsRecord::CX8, Source::Edx, 8, When::Any},
    {&StdFlagsRecord::APIC, Source::Edx, 9, When::Any},
    {&StdFlagsRecord::SEP, Source::Edx, 11, When::Any},
    {&StdFlagsRecord::MTRR, Source::Edx, 12, When::Any},
    {&StdFlagsRecord::PGE, Source::Edx, 13, When::Any},
    {&StdFlagsRecord::TM, Source::Edx, 29, When::Intel},
    {&StdFlagsRecord::MCA, Source::Edx, 14, When::Any},
    {&StdFlagsRecord::CMOV, Source::Edx, 15, When::Any},
    {&StdFlagsRecord::PAT, Source::Edx, 16, When::Any},
    {&StdFlagsRecord::PSE36, Source::Edx, 17, When::Any},
    {&StdFlagsRecord::PSN, Source::Edx, 18, When::Intel},
    {&StdFlagsRecord::CLFSH, Source::Edx, 19, When::Any},
    {&StdFlagsRecord::DS, Source::Edx, 21, When::Intel},
    {&StdFlagsRecord::ACPI, Source::Edx, 22, When::Intel},
    {&StdFlagsRecord::MMX, Source::Edx, 23, When::Any},
    {&StdFlagsRecord::FXSR, Source::Edx, 24, When::Any},
    {&StdFlagsRecord::SSE, Source::Edx, 25, When::Any},
    {&StdFlagsRecord::SSE2, Source::Edx, 26, When::Any},
    {&StdFlagsRecord::SSE3, Source::Ecx, 0, When::Any},
    {&StdFlagsRecord::SS, Source::Edx, 27, When::Intel},
    {&StdFlagsRecord::HTT, Source::Edx, 28, When::HttRule},
    {&StdFlagsRecord::PBE, Source::Edx, 31, When::Intel},
    {&StdFlagsRecord::MONITOR, Source::Ecx, 3, When::Intel},
    {&StdFlagsRecord::DSCPL, Source::Ecx, 4, When::Intel},
    {&StdFlagsRecord::EIST, Source::Ecx, 7, When::Intel},
    {&StdFlagsRecord::TM2, Source::Ecx, 8, When::Intel},
    {&StdFlagsRecord::CNXTID, Source::Ecx, 10, When::Intel},
    {&StdFlagsRecord::CX16, Source::Ecx, 13, When::Intel},
    {&StdFlagsRecord::XTPR, Source::Ecx, 14, When::Intel},
};

constexpr FlagRow<ExtFlagsRecord> kExtFlags[] = {
    {&ExtFlagsRecord::SYSCALL, Source::ExtEdx, 11, When::AmdOrIntel},
    {&ExtFlagsRecord::MP, Source::ExtEdx, 19, When::AmdBelow15},
    {&ExtFlagsRecord::MMX, Source::Edx, 23, When::Any},
    {&ExtFlagsRecord::MMXExt, Source::ExtEdx, 22, When::Amd},
    {&ExtFlagsRecord::ThreeDNow, Source::ExtEdx, 31, When::Amd},
    {&ExtFlagsRecord::ThreeDNowExt, Source::ExtEdx, 30, When::Amd},
    {&ExtFlagsRecord::LM, Source::ExtEdx, 29, When::AmdAbove6OrIntel},
    {&ExtFlagsRecord::NX, Source::ExtEdx, 20, When::AmdAbove6},
    {&ExtFlagsRecord::XD, Source::ExtEdx, 20, When::Intel},
    {&ExtFlagsRecord::ExtEcx20, Source::ExtEcx, 20, When::Intel},
};

bool Applies(const ProbeState& s, When when) {
    const int family = s.step.Family;
    switch (when) {
        case When::Any:
            return true;
        case When::Intel:
            return s.isIntel;
        case When::Amd:
            return s.isAmd;
        case When::AmdOrIntel:
            return s.isAmd || s.isIntel;
        case When::AmdBelow15:
            return s.isAmd && family < 15;
        case When::AmdAbove6:
            return s.isAmd && family > 6;
        case When::AmdAbove6OrIntel:
            return (s.isAmd && family > 6) || s.isIntel;
        case When::HttRule:
            return s.isIntel || (s.isAmd && family == 15 && ((s.raw.ext1Eax >> 16) & 0xF) == 2);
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
    for (const auto& row : rows) {
        if (Bit(SourceValue(s, row.source), row.bit) && Applies(s, row.when)) {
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

void AcquireCpuid(ProbeState& s) {
    ReadRawCpuid(s);
    ClassifyVendor(s);
    DecodeFeatureFlags(s);
    DecodeCacheDescriptors(s, s.raw.vendor.data(), ToBytes(s.raw.ext5), ToBytes(s.raw.ext6),
                           s.step.Family);
}

}  // namespace torvek::probe
