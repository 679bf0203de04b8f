#include "viewer/windows/system_sources.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/native_util.h"

namespace torvek::viewer {

namespace {

struct SuiteBit {
    uint16_t bit;
    const char* word;
};

// Suite words in the order they are joined.
constexpr SuiteBit kSuiteBits[] = {
    {0x1, "Small Business"}, {0x20, "Small Business Restricted"},
    {0x2, "Enterprise"},     {0x10, "Terminal"},
    {0x40, "Embedded"},      {0x80, "Data Center"},
    {0x200, "Home Edition"}, {0x400, "Server Appliance"},
};

struct ProductEdition {
    uint8_t productType;
    const char* edition;
};

constexpr ProductEdition kEditions[] = {
    {1, "Professional"}, {2, "Domain Controller"}, {3, "Server"}};

constexpr uint16_t kHomeEditionBit = 0x200;

std::string UpperHex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

double ReadDouble(const uint8_t* at) {
    double value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

uint16_t Mbm5Snapshot::indexCount(int i) const {
    using namespace platform::sensor_table;
    if (i < 0 || i >= static_cast<int>(kIndexEntries)) return 0;
    const size_t at = kIndexOffset + static_cast<size_t>(i) * kIndexEntrySize + 4;
    return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

Mbm5Sensor Mbm5Snapshot::sensor(int i) const {
    Mbm5Sensor s;
    using namespace platform::sensor_table;
    if (i < 0 || i >= kSensorCount) return s;
    const uint8_t* entry = bytes.data() + kSensorOffset + static_cast<size_t>(i) * kSensorSize;
    s.Kind = entry[kKindAt];
    s.Name.assign(reinterpret_cast<const char*>(entry + kNameAt), kNameLength);
    s.Current = ReadDouble(entry + kCurrentAt);
    s.Low = ReadDouble(entry + kLowAt);
    s.High = ReadDouble(entry + kHighAt);
    return s;
}

std::optional<long> HexToLong(std::string_view digits) {
    if (digits.size() != 4) return std::nullopt;
    long result = 0;
    for (char c : digits) {
        const int code = static_cast<unsigned char>(c);
        const bool decimal = code >= '0' && code <= '9';
        if (!decimal && !(code >= 'A' && code <= 'F')) return std::nullopt;
        const int worth = code - 55 + (decimal ? 7 : 0);
        result = result * 16 + worth;
    }
    return result;
}

void NameNTVersion(const platform::VersionInfo& v, bool is64BitWindows, OsNamingState& state) {
    for (const ProductEdition& e : kEditions) {
        if (e.productType == v.productType) state.edition = e.edition;
    }
    state.suite.clear();
    for (const SuiteBit& s : kSuiteBits) {
        if ((v.suiteMask & s.bit) == 0) continue;
        if (s.bit == kHomeEditionBit && state.suite.empty()) {
            state.edition = s.word;
        } else if (state.suite.empty()) {
            state.suite = s.word;
        } else {
            state.suite += std::string(", ") + s.word;
        }
    }
    if (v.major == 3 || v.major == 4) {
        state.name = "Windows NT " + std::to_string(v.major) + "." + std::to_string(v.minor);
    } else if (v.major == 5) {
        if (v.minor == 0) state.name = "Windows 2000";
        if (v.minor == 1) state.name = "Windows XP";
        if (v.minor == 2) {
            state.name = is64BitWindows && v.productType < 2 ? "Windows XP" : "Windows 2003";
        }
    } else if (v.major == 6) {
        state.name = "Windows XP (Longhorn)";
    } else {
        state.name = "Unknown";
    }
    if (v.servicePackMajor != 0) {
        state.servicePackText = ", Service Pack " + std::to_string(v.servicePackMajor);
        state.servicePackNumber =
            std::to_string(v.servicePackMajor) + "." + std::to_string(v.servicePackMinor);
    } else {
        state.servicePackText.clear();
        state.servicePackNumber = "None";
    }
    state.platformWord = "NT";
    state.buildText = std::to_string(v.build);
}

bool Name9xVersion(const platform::VersionInfo& v, OsNamingState& state) {
    const bool hasC = v.csdVersion.find('C') != std::string::npos;
    const bool hasA = v.csdVersion.find('A') != std::string::npos;
    if (v.minor == 0) {
        state.name = "Windows 95";
        if (hasC) state.edition = "OSR2";
    } else if (v.minor == 10) {
        state.name = "Windows 98";
        if (hasA) state.edition = "Second Edition";
    } else if (v.minor == 90) {
        state.name = "Windows Millenium Edition";
    } else {
        state.name = "Unknown";
    }
    state.servicePackNumber = "None";
    state.servicePackText.clear();
    state.platformWord = "9x";
    const std::string hex = UpperHex(v.build);
    if (hex.size() < 4) return false;
    const std::optional<long> low = HexToLong(std::string_view(hex).substr(hex.size() - 4));
    if (!low) return false;
    state.buildText = std::to_string(*low);
    return true;
}

std::optional<OsVersionRecord> NameOsVersion(const std::optional<platform::VersionInfo>& answer,
                                             bool is64BitWindows, OsNamingState& state) {
    if (answer) state.version = *answer;
    const platform::VersionInfo& v = state.version;
    std::string name;
    if (v.platformId == 2) {
        NameNTVersion(v, is64BitWindows, state);
        name = state.name;
        if (!state.suite.empty()) name += " " + state.suite;
        if (!state.edition.empty()) name += " " + state.edition;
        if (is64BitWindows) name += " x64 Edition";
    } else {
        if (!Name9xVersion(v, state)) return std::nullopt;
        name = state.name + " " + state.edition;
    }
    OsVersionRecord record;
    record.Name = name + state.servicePackText;
    record.Version =
        state.platformWord + " " + std::to_string(v.major) + "." + std::to_string(v.minor);
    record.Build = state.buildText;
    record.ServicePack = state.servicePackNumber;
    return record;
}

OsVersionRecord LinuxOsVersion(std::string_view osRelease, std::string_view kernelRelease) {
    OsVersionRecord record;
    std::istringstream lines{std::string(osRelease)};
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string value = line.substr(12);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        record.Name = CleanText(value);
    }
    if (record.Name.empty()) record.Name = "Linux";
    // major.minor: the release up to the second point (or its first non-digit).
    std::string majorMinor;
    int points = 0;
    for (char c : kernelRelease) {
        if (c == '.') {
            if (++points == 2) break;
        } else if (c < '0' || c > '9') {
            break;
        }
        majorMinor += c;
    }
    record.Version = "Linux" + (majorMinor.empty() ? std::string() : " " + majorMinor);
    record.Build = CleanText(kernelRelease);
    record.ServicePack = "None";
    return record;
}

std::string UsedPercent(uint64_t total, uint64_t available) {
    if (available == 0) return "100%";
    const double share = static_cast<double>(available) / (static_cast<double>(total) / 100.0);
    float used = static_cast<float>(100.0 - share);
    if (!std::isfinite(used)) used = 0;  // no total: nothing to show as used
    const bool fractional = used - std::trunc(used) > 0;
    return FormatMask(used, fractional ? "#.#" : "#") + "%";
}

MemoryStatusRecord MemoryStatusTexts(const platform::MemoryStatus& m) {
    auto bytes = [](uint64_t n) { return FormatBytes(static_cast<int64_t>(n)); };
    auto used = [](uint64_t total, uint64_t avail) {
        return FormatBytes(static_cast<int64_t>(total) - static_cast<int64_t>(avail));
    };
    MemoryStatusRecord r;
    r.TotalPhys = bytes(m.totalPhys);
    r.AvailPhys = bytes(m.availPhys);
    r.TotalPageFile = bytes(m.totalPageFile);
    r.AvailPageFile = bytes(m.availPageFile);
    r.TotalVirtual = bytes(m.totalVirtual);
    r.AvailVirtual = bytes(m.availVirtual);
    r.UsedPhys = used(m.totalPhys, m.availPhys);
    r.UsedPageFile = used(m.totalPageFile, m.availPageFile);
    r.UsedVirtual = used(m.totalVirtual, m.availVirtual);
    r.PhysUsedPercent = UsedPercent(m.totalPhys, m.availPhys);
    r.PageFileUsedPercent = UsedPercent(m.totalPageFile, m.availPageFile);
    r.VirtualUsedPercent = UsedPercent(m.totalVirtual, m.availVirtual);
    return r;
}

std::optional<OsVersionRecord> SystemSources::GetOSVersion(platform::Platform& platform,
                                                           bool is64BitWindows) {
    if (platform.isEmulated()) return NameOsVersion(platform.version(), is64BitWindows, naming_);
    // This machine runs Linux: name the distribution and the kernel.
    utsname u{};
    const std::string release = uname(&u) == 0 ? u.release : "";
    return LinuxOsVersion(platform::ReadTextFile("/etc/os-release").value_or(""), release);
}

MemoryStatusRecord SystemSources::GetMemoryStatus(platform::Platform& platform) {
    return MemoryStatusTexts(platform.memoryStatus());
}

Mbm5Snapshot SystemSources::ReadMBM5(platform::Platform& platform, Bool16& mbmLoaded) {
    Mbm5Snapshot snapshot;
    const auto copy = platform.readSharedMemory(kMbm5SharedMemory, Mbm5Snapshot::kCopied);
    if (!copy) return snapshot;
    std::memcpy(snapshot.bytes.data(), copy->data(), std::min(copy->size(), Mbm5Snapshot::kCopied));
    mbmLoaded = kTrue;
    return snapshot;
}

}  // namespace torvek::viewer
