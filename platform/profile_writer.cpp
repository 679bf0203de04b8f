#include "platform/profile_writer.h"

#include <charconv>
#include <cstdio>

namespace torvek::platform {

namespace {

std::string Hex(uint64_t value, int digits) {
    static const char* kDigits = "0123456789abcdef";
    std::string out(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        out[static_cast<size_t>(i)] = kDigits[value & 0xF];
    }
    return out;
}

// The shortest text that reads back as the same double.
std::string Number(double value) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof(buf), value);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("0");
}

std::string OneLine(const std::string& text) {
    std::string out;
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
}

std::string TrimLeft(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

std::string writeProfile(const MachineProfile& p) {
    std::string out;
    const std::string name = TrimLeft(OneLine(p.name));
    if (!name.empty()) out += "name " + name + "\n";
    const VersionInfo& v = p.version;
    out += "os-platform " + std::to_string(v.platformId) + "\n";
    out += "os-version " + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
           std::to_string(v.build) + "\n";
    out += "os-servicepack " + std::to_string(v.servicePackMajor) + "." +
           std::to_string(v.servicePackMinor);
    const std::string csd = OneLine(v.csdVersion);
    if (!TrimLeft(csd).empty()) out += " " + csd;
    out += "\n";
    out += "os-suite " + Hex(v.suiteMask, 4) + "\n";
    out += "os-product " + std::to_string(v.productType) + "\n";
    if (p.versionFails) out += "os-version-fails\n";
    out += "wow64 " + std::string(p.wow64 ? "1" : "0") + "\n";
    if (p.clockMhz > 0) out += "clock " + Number(p.clockMhz) + "\n";
    if (!p.hasCpuid) out += "no-cpuid\n";
    if (p.memory) {
        const MemoryStatus& m = *p.memory;
        out += "memory " + std::to_string(m.totalPhys) + " " + std::to_string(m.availPhys) + " " +
               std::to_string(m.totalPageFile) + " " + std::to_string(m.availPageFile) + " " +
               std::to_string(m.totalVirtual) + " " + std::to_string(m.availVirtual) + "\n";
    }
    for (const auto& [key, bytes] : p.pci) {
        out += "pci " + Hex(key >> 8, 2) + ":" + Hex(key >> 3 & 0x1F, 2) + "." + Hex(key & 7, 1) +
               " :";
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % 4 == 0) out += ' ';
            out += Hex(bytes[i], 2);
        }
        out += "\n";
    }
    if (p.cpus.empty()) out += "cpu 0\n";
    for (size_t n = 0; n < p.cpus.size(); ++n) {
        out += "cpu " + std::to_string(n) + "\n";
        for (const auto& [key, r] : p.cpus[n].leaves) {
            out += "leaf " + Hex(key.first, 8) + " sub " + Hex(key.second, 8) + " : " +
                   Hex(r.eax, 8) + " " + Hex(r.ebx, 8) + " " + Hex(r.ecx, 8) + " " + Hex(r.edx, 8) +
                   "\n";
        }
        for (const auto& [index, value] : p.cpus[n].msrs) {
            out += "msr " + Hex(index, 8) + " : " + Hex(value >> 32, 8) + " " +
                   Hex(value & 0xFFFFFFFFu, 8) + "\n";
        }
        for (uint32_t index : p.cpus[n].failedMsrs) {
            if (p.cpus[n].msrs.count(index) == 0) out += "msr " + Hex(index, 8) + " : failed\n";
        }
    }
    return out;
}

}  // namespace torvek::platform
