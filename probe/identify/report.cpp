// The text report: every processor's identification, raw CPUID and register dumps, and the PCI
// devices with their configuration space, written to "Output.txt" with CR LF line ends.
#include "probe/identify/report.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/output_file.h"
#include "platform/registers.h"
#include "probe/core/cache.h"
#include "probe/core/cpuid.h"
#include "probe/core/driver.h"
#include "probe/core/match.h"
#include "probe/core/system.h"
#include "probe/identify/amd_names.h"
#include "probe/identify/intel_names.h"
#include "probe/identify/modern.h"
#include "probe/identify/package.h"

namespace torvek::probe {

namespace {

constexpr const char* kReportFile = "Output.txt";
constexpr const char* kRule = "-----------------------------------------------------------------\n";
// The text is handed to the file in pieces of about this size at most.
constexpr size_t kPieceSize = 50000;
// A highest leaf is believed up to this many leaves in one range; beyond that the value is not a
// leaf count (a real processor reports a few dozen) and the dump stops there.
constexpr uint32_t kMaxDumpLeaves = 4096;

// snprintf into a growing string.
template <typename... Args>
void Append(std::string& text, const char* format, Args... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    if (n <= 0) return;
    const size_t old = text.size();
    text.resize(old + static_cast<size_t>(n) + 1);
    std::snprintf(text.data() + old, static_cast<size_t>(n) + 1, format, args...);
    text.resize(old + static_cast<size_t>(n));
}

// The report file; each piece is written with CR LF line ends. The file takes the place of an
// earlier report only when it is whole.
class ReportFile {
  public:
    ReportFile() : file_(platform::OutputFile::Open(kReportFile, nullptr)) {}
    bool open() const { return file_.has_value(); }
    void write(std::string& text) {
        std::string out;
        out.reserve(text.size() + text.size() / 16);
        for (char c : text) {
            if (c == '\n') out += '\r';
            out += c;
        }
        file_->Write(out);
        text.clear();
    }
    void commit() { file_->Commit(); }

  private:
    std::optional<platform::OutputFile> file_;
};

// What a report line shows for a register that could not be read: "not read", with the reason
// the first time and whenever it differs from the one given last.
std::string NotRead(ProbeState& s, std::string& told) {
    const std::string why = RegisterFailure(s);
    if (why == told) return "not read";
    told = why;
    return "not read (" + why + ")";
}

// "MSR 0xIIIIIIII:" with the register read afresh, its high half first; or that it was not read.
void AppendRegister(ProbeState& s, std::string& text, std::string& told, uint32_t index) {
    uint32_t low = 0, high = 0;
    if (ReadMsr(s, index, &low, &high) && !s.driver.lastReadFailed) {
        Append(text, "MSR 0x%08X:\t\t0x%08X\t0x%08X\n", index, high, low);
    } else {
        Append(text, "MSR 0x%08X:\t\t%s\n", index, NotRead(s, told).c_str());
    }
}

std::string KBytes(uint32_t n) {
    std::string t;
    Append(t, "%dKBytes", static_cast<int>(n));
    return t;
}

// What one processor section works with, taken on that processor.
struct Section {
    platform::CpuidRegs leaf0, leaf1, ext1;
    uint32_t maxExt = 0;
    int family = 0, model = 0, stepping = 0;
    std::array<uint8_t, 48> brandBytes{};  // extended leaves 0x80000002-4; zeros without them
    std::string name, brand, l1Data, l1Code, l2, l3, revision;
    int l2SizeKb = 0;
};

// The section's name is built by the naming rules from this processor's own values; the
// library's records and decode state are not touched.

// AMD: cache texts from the extended leaves, the name by the AMD rules.
void NameAmdSection(const ProbeState& s, Section& c) {
    platform::Platform& p = *s.platform;
    if (c.maxExt >= 0x80000005) {
        const auto l5 = p.cpuid(0x80000005, 0);
        c.l1Code = KBytes(Bits(l5.edx, 31, 24));
        c.l1Data = KBytes(Bits(l5.ecx, 31, 24));
    }
    if (c.maxExt >= 0x80000006) {
        const uint32_t kb = Bits(p.cpuid(0x80000006, 0).ecx, 31, 16);
        c.l2 = KBytes(kb);
        c.l2SizeKb = static_cast<int>(kb);
    }
    if (c.family < 15) {
        const bool mobile = c.maxExt >= 0x80000007 && Bit(p.cpuid(0x80000007, 0).edx, 1);
        c.name = AmdModelName(c.family, c.model, c.stepping, c.l2SizeKb, mobile);
        return;
    }
    if (IsBeyondTables(s.isIntel, s.isAmd, c.family, c.leaf1.eax)) {
        c.name = OwnBrandName(c.brandBytes).substr(0, 48);
        c.revision = "N/A";
        return;
    }
    // Family 15: the brand identification, model, stepping and extended model (leaf 1 EAX bits
    // 19..16) of this processor; a revision the table leaves open is the library's own.
    const int extModel = static_cast<int>(Bits(c.leaf1.eax, 19, 16));
    const K8Brand brand = DecodeK8Brand(c.ext1.ebx, c.leaf1.ebx);
    c.name = K8Name(brand, c.model, extModel).name.substr(0, 48);
    c.revision =
        K8Revision(extModel, c.model, c.stepping).value_or(std::string(s.revisionText.view()));
}

// Intel: cache texts from leaf 2 on this processor, the name by the Intel rules.
void NameIntelSection(const ProbeState& s, Section& c) {
    const IntelCacheSizes caches = DecodeIntelCachesOf(s, c.family, c.model);
    c.l1Data = caches.l1Data;
    c.l1Code = caches.l1Code;
    c.l2 = caches.l2;
    c.l3 = caches.l3;
    c.l2SizeKb = caches.l2SizeKb;
    if (IsBeyondTables(s.isIntel, s.isAmd, c.family, c.leaf1.eax)) {
        c.name = OwnBrandName(c.brandBytes);
        return;
    }
    IntelNameInputs in;
    in.family = c.family;
    in.model = c.model;
    in.stepping = c.stepping;
    in.brandId = static_cast<int>(Bits(c.leaf1.ebx, 7, 0));
    in.l2SizeKb = caches.l2SizeKb;
    in.l3SizeKb = caches.l3SizeKb;
    in.platformId = s.clock.platformIdBits;
    c.name = IntelName(in).substr(0, s.nameText.room());
}

// The brand string bytes of extended leaves 0x80000002-0x80000004.
std::array<uint8_t, 48> ReadBrandBytes(platform::Platform& p) {
    std::array<uint8_t, 48> bytes{};
    for (uint32_t i = 0; i < 3; ++i) {
        const auto r = p.cpuid(0x80000002 + i, 0);
        const uint32_t regs[4] = {r.eax, r.ebx, r.ecx, r.edx};
        for (size_t reg = 0; reg < 4; ++reg) {
            for (size_t b = 0; b < 4; ++b)
                bytes[i * 16 + reg * 4 + b] = static_cast<uint8_t>(regs[reg] >> (8 * b));
        }
    }
    return bytes;
}

// The brand string of the 48 bytes: up to its first NUL byte.
std::string BrandString(const std::array<uint8_t, 48>& bytes) {
    const std::string brand(bytes.begin(), bytes.end());
    return brand.substr(0, brand.find('\0'));
}

void AppendCpuidDump(ProbeState& s, ReportFile& file, std::string& text, uint32_t first,
                     uint32_t last) {
    if (last < first) return;
    const uint32_t count = last - first >= kMaxDumpLeaves ? kMaxDumpLeaves : last - first + 1;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t leaf = first + n;
        const auto r = s.platform->cpuid(leaf, 0);
        Append(text, "Function 0x%08X:\t0x%08X\t0x%08X\t0x%08X\t0x%08X\n", leaf, r.eax, r.ebx,
               r.ecx, r.edx);
        if (text.size() >= kPieceSize) file.write(text);
    }
}

void AppendProcessorSection(ProbeState& s, ReportFile& file, std::string& text, std::string& told,
                            int i, bool nt) {
    platform::Platform& p = *s.platform;
    if (nt) {
        p.setAffinityMask(i >= 0 && i < 64 ? uint64_t{1} << i : 0);
        p.sleepMs(10);
    }
    Append(text, "\nCPU #%d:\n\n", i);
    Append(text, "CPU Vendor:\t\t\t%s\n", s.cpu.Vendor != nullptr ? s.cpu.Vendor : "");

    Section c;
    c.leaf0 = p.cpuid(0, 0);
    c.maxExt = p.cpuid(0x80000000, 0).eax;
    const uint32_t maxStd = c.leaf0.eax;
    if (maxStd >= 1) {
        c.leaf1 = p.cpuid(1, 0);
        c.family = static_cast<int>(Bits(c.leaf1.eax, 11, 8));
        c.model = static_cast<int>(Bits(c.leaf1.eax, 7, 4));
        c.stepping = static_cast<int>(Bits(c.leaf1.eax, 3, 0));
    }
    if (c.maxExt >= 0x80000001) c.ext1 = p.cpuid(0x80000001, 0);
    if (c.maxExt >= 0x80000004) c.brandBytes = ReadBrandBytes(p);

    if (s.isAmd) NameAmdSection(s, c);
    if (s.isIntel) NameIntelSection(s, c);
    Append(text, "CPU Name:\t\t\t%s\n", c.name.c_str());

    TextBuffer<23> package;
    if (s.isAmd && c.family == 15) package.set(s.packageText.view());
    if (s.isIntel) {
        int platformId = 0;
        if ((c.family == 6 && c.model > 3 && c.stepping >= 2) || c.family == 15) {
            uint32_t low = 0, high = 0;
            ReadMsr(s, platform::kMsrPlatformId, &low, &high);
            platformId = static_cast<int>(Bits(high, 20, 18));
        }
        DescribePackageAndBus(s, c.family, c.model, c.stepping,
                              static_cast<int>(Bits(c.leaf1.ebx, 7, 0)), package, platformId);
    } else if (s.isAmd) {
        DescribePackageAndBus(s, c.family, c.model, c.stepping, 0, package, 0);
    }
    Append(text, "Platform:\t\t\t%s\n", package.c_str());

    if (s.isAmd && ((c.family == 6 && c.model >= 6) || c.family == 15)) {
        uint32_t low = 0, high = 0;
        if (ReadMsr(s, platform::kMsrManufacturingId, &low, &high) && !s.driver.lastReadFailed) {
            Append(text, "CPU Version:\t\t\t%d.%d\n", static_cast<int>(Bits(low, 7, 4)),
                   static_cast<int>(Bits(low, 3, 0)));
        } else {
            Append(text, "CPU Version:\t\t\t%s\n", NotRead(s, told).c_str());
        }
    }
    if (s.isIntel && s.cpu.PlatformId != -1)
        Append(text, "PlatformID:\t\t\t%d\n", static_cast<int>(s.cpu.PlatformId));

    if (c.maxExt >= 0x80000004) {
        c.brand = BrandString(c.brandBytes);
        if (s.isIntel) {
            const size_t at = c.brand.find('I');
            c.brand = at == std::string::npos ? std::string() : c.brand.substr(at);
        }
    } else if (s.isIntel && c.family >= 6) {
        // The brand string the Intel rules build for the library's processor.
        c.brand = IntelP6BrandTextFor(s).value_or("").substr(0, s.brandText.room());
    }
    if (s.isAmd || (s.isIntel && c.family >= 6))
        Append(text, "CPU Name String:\t\t%s\n", c.brand.c_str());

    const uint32_t extEdx = c.maxExt >= 0x80000001 ? c.ext1.edx : 0;
    AppendInstructionSets(text, maxStd >= 1 ? c.leaf1.edx : 0, maxStd >= 1 ? c.leaf1.ecx : 0,
                          extEdx);
    Append(text, "CPU Signature:\t\t\t0x%X\n", c.leaf1.eax);
    Append(text, "CPU Extended Family/Model:\t0x%X/%X\n", Bits(c.ext1.eax, 11, 8),
           Bits(c.ext1.eax, 7, 4));
    Append(text, "Lithography size:\t\t%s\n",
           ProcessLookup(s, c.family, c.model, c.stepping).c_str());
    if (s.isAmd && c.family == 15)
        Append(text, "Revision:\t\t\t%s\n\n", c.revision.c_str());
    else if (s.isAmd || s.isIntel)
        Append(text, "Revision:\t\t\t%s\n\n",
               RevisionLookup(s, c.family, c.model, c.stepping).c_str());

    Append(text, "CPU Speed:\t\t\t%.2f%s\n", static_cast<double>(s.speed.CoreClock), " MHz");
    AppendMultiplierLines(text, s.speed, s.isAmd && c.family == 15);

    Append(text, "L1 Data cache size:\t\t%s\n", c.l1Data.c_str());
    Append(text, "L1 Instruction cache size:\t%s\n", c.l1Code.c_str());
    if (!c.l2.empty()) Append(text, "L2 cache size:\t\t\t%s\n", c.l2.c_str());
    if (!c.l3.empty()) Append(text, "L3 cache size:\t\t\t%s\n", c.l3.c_str());
    text += "\n";
    if (maxStd >= 1)
        Append(text, "APIC ID:\t\t\t%d\n\n", static_cast<int>(Bits(c.leaf1.ebx, 31, 24)));

    text += "\t\t\teax\t\tebx\t\tecx\t\tedx\n";
    AppendCpuidDump(s, file, text, 0, maxStd);
    if (c.maxExt >= 0x80000000) AppendCpuidDump(s, file, text, 0x80000000, c.maxExt);

    if ((s.isIntel && c.family >= 6) ||
        (s.isAmd && (c.family >= 6 || (c.family == 5 && c.model >= 8))))
        text += "\n\t\t\tedx\t\teax\n";
    if (s.isIntel && c.family == 6) {
        AppendRegister(s, text, told, platform::kMsrPowerOnConfig);
        AppendRegister(s, text, told, platform::kMsrBiosSignature);
        if (c.model >= 5 && c.stepping >= 2)
            AppendRegister(s, text, told, platform::kMsrPlatformId);
    } else if (s.isIntel && c.family == 15) {
        AppendRegister(s, text, told, platform::kMsrPowerOnConfig);
        AppendRegister(s, text, told, platform::kMsrP4Frequency);
        AppendRegister(s, text, told, platform::kMsrPlatformId);
        AppendRegister(s, text, told, platform::kMsrBiosSignature);
    } else if (s.isAmd && c.family == 5 && c.model >= 8) {
        AppendRegister(s, text, told, platform::kMsrK6PowerControl);
    } else if (s.isAmd && c.family >= 6) {
        AppendRegister(s, text, told, platform::kMsrHardwareConfig);
        if (c.model <= 2) AppendRegister(s, text, told, platform::kMsrK7ClockControl);
        if (Bit(s.raw.ext7Edx, 1)) AppendRegister(s, text, told, platform::kMsrFidVidStatus);
        if ((c.family == 6 && c.model >= 6) || c.family == 15)
            AppendRegister(s, text, told, platform::kMsrManufacturingId);
    }
    if (s.isAmd && c.family == 15) {
        text += "\n\t\t\tLDT\n";
        // The northbridge's link registers; configuration reads need the NT family's driver.
        if (nt) {
            for (uint32_t reg : {0x88u, 0xA8u, 0xC8u}) {
                uint32_t v = 0;
                if (!ReadPciConfigValue(s, 0, 24, 0, reg, &v)) {
                    Append(text, "PCI 0x%08X:\t\t%s\n", reg, NotRead(s, told).c_str());
                } else if (v != 0) {
                    Append(text, "PCI 0x%08X:\t\t0x%08X\n", reg, v);
                }
            }
        }
    }
}

}  // namespace

void AppendInstructionSets(std::string& text, uint32_t edx, uint32_t ecx, uint32_t extEdx) {
    if (!Bit(edx, 23)) {
        text += "CPU Instruction set:\tN/A\n";
        return;
    }
    text += "CPU Instruction set:\t\tMMX";
    if (Bit(extEdx, 22)) text += ", Extended MMX";
    if (Bit(extEdx, 31)) text += ", 3DNow!";
    if (Bit(extEdx, 30)) text += ", Extended 3DNow!";
    if (Bit(edx, 25)) text += ", SSE";
    if (Bit(edx, 26)) text += ", SSE2";
    if (Bit(ecx, 0)) text += ", SSE3";
    if (Bit(extEdx, 29)) text += ", x86-64";
    text += "\n";
}

void AppendMultiplierLines(std::string& text, const SpeedRecord& speed, bool amdFamily15) {
    if (!(speed.Multiplier > 0)) return;
    Append(text, "CPU Multiplier:\t\t\t%s%.1f", "x", static_cast<double>(speed.Multiplier));
    if (speed.MaxMultiplier > 0 && speed.MinMultiplier > 0)
        Append(text, "%s%.0f%s%.1f%s", " (", static_cast<double>(speed.MinMultiplier), " - ",
               static_cast<double>(speed.MaxMultiplier), ")");
    text += "\n";
    const char* bus = speed.BusText != nullptr ? speed.BusText : "";
    if (amdFamily15) {
        Append(text, "Source Speed:\t\t\t%.2f%s\n", static_cast<double>(speed.BusClock), " MHz");
        Append(text, "HTT Speed:\t\t\t%s\n\n", bus);
    } else {
        Append(text, "CPU FSB Speed:\t\t\t%.2f%s\n", static_cast<double>(speed.BusClock), " MHz");
        Append(text, "Bus Speed:\t\t\t%s\n\n", bus);
    }
}

void AppendPciDevice(std::string& text, const PciDeviceRecord& d) {
    Append(text, "Bus #: 0x%02X, Device #: 0x%02X, Function #: 0x%02X\t\t\n", d.Bus, d.Device,
           d.Function);
    Append(text, "Vendor ID:\t\t0x%04X\n", d.VendorId);
    Append(text, "Device ID:\t\t0x%04X\n", d.DeviceId);
    Append(text, "Class Code ID:\t\t0x%04X\n", d.ClassCode);
    Append(text, "Sub Class Code ID:\t0x%04X\n", d.SubClassCode);
    Append(text, "Revision ID:\t\t0x%04X\n", d.RevisionId);
    Append(text, "Sub System Device ID:\t0x%04X\n", d.SubsystemId);
    Append(text, "Sub System Vendor ID:\t0x%04X\n\n", d.SubsystemVendorId);
    text += "\t 0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F\n";
    for (int row = 0; row < 16; ++row) {
        Append(text, "%X0\t", row);
        for (int col = 0; col < 16; ++col) {
            const int byte = row * 16 + col;
            Append(text, "%02X  ", (d.Config[byte / 4] >> (8 * (byte % 4))) & 0xFF);
        }
        text += "\n";
    }
    text += "\n";
}

void WriteTextReport(ProbeState& s, int32_t) {
    ReportFile file;
    if (!file.open()) return;
    const bool nt = IsNtFamily(s);
    const int count = nt ? ProcessorCount(s) : 1;

    std::string text;
    std::string told;  // the reason last given for a register not read
    text += "\t\t\tTORVEK\n";
    text += kRule;
    text += "\n\tCPUID Information\n";
    text += kRule;
    Append(text, "Number of CPUs: %d\n", count);
    for (int i = 0; i < count; ++i) {
        AppendProcessorSection(s, file, text, told, i, nt);
        text += "\n";
        text += kRule;
        file.write(text);
    }
    if (nt && !s.pciDevices.empty()) {
        Append(text, "\tPCI Device list - %d devices\n", static_cast<int>(s.pciDevices.size()));
        text += kRule;
        text += "\n";
        if (!s.pciFailure.empty())
            Append(text, "Some functions could not be read: %s\n\n", s.pciFailure.c_str());
        file.write(text);
        for (const PciDeviceRecord& d : s.pciDevices) {
            AppendPciDevice(text, d);
            file.write(text);
        }
    } else if (nt && !s.pciFailure.empty()) {
        Append(text, "\tPCI Device list - not read: %s\n", s.pciFailure.c_str());
        text += kRule;
        text += "\n";
        file.write(text);
    }
    file.commit();
}

}  // namespace torvek::probe
