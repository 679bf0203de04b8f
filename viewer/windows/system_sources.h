// What the system information window shows beside the processor: the operating system's name and
// version, the memory counts, and the sensor table a hardware monitor publishes in shared memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/sensor_table.h"
#include "viewer/core/format.h"

namespace torvek::viewer {

struct OsVersionRecord {
    std::string Name;         // Windows XP Professional, Service Pack 2
    std::string Version;      // NT 5.1
    std::string Build;        // 2600
    std::string ServicePack;  // 2.0 or None
    bool operator==(const OsVersionRecord&) const = default;
};

struct MemoryStatusRecord {
    std::string TotalPhys, AvailPhys, TotalPageFile, AvailPageFile, TotalVirtual, AvailVirtual;
    std::string UsedPhys, UsedPageFile, UsedVirtual;
    std::string PhysUsedPercent, PageFileUsedPercent, VirtualUsedPercent;
};

// One sensor entry of the monitor's table.
struct Mbm5Sensor {
    uint8_t Kind = 0;  // 1 temperature, 2 voltage
    std::string Name;  // 12 characters as stored
    double Current = 0, Low = 0, High = 0;
};

// A byte copy of the first 8259 bytes of the monitor's shared memory (platform/sensor_table.h).
struct Mbm5Snapshot {
    static constexpr size_t kCopied = 8259;
    static constexpr size_t kSize = platform::sensor_table::kSize;
    static constexpr int kSensorCount = static_cast<int>(platform::sensor_table::kSensorCount);
    std::array<uint8_t, kSize> bytes{};

    // The low 16 bits of Count of SensorIndex entry i (0..9).
    uint16_t indexCount(int i) const;
    // Sensor entry i (0..99).
    Mbm5Sensor sensor(int i) const;
};

// The shared-memory name the monitor publishes under.
inline constexpr const char* kMbm5SharedMemory = platform::sensor_table::kName;

// Naming texts kept between calls of GetOSVersion: a field a later call does not set keeps its
// earlier value.
struct OsNamingState {
    std::string name, edition, suite, servicePackText, servicePackNumber, platformWord, buildText;
    // The last version record the system answered (all zero until one arrives).
    platform::VersionInfo version{0, 0, 0, 0, "", 0, 0, 0, 0};
};

// Four hexadecimal digits ("0"-"9", "A"-"F") to a number; empty unless exactly four characters.
std::optional<long> HexToLong(std::string_view digits);

// The naming steps of the NT family and of the 95/98/Me family, on the naming state.
void NameNTVersion(const platform::VersionInfo& version, bool is64BitWindows, OsNamingState& state);
// False when the build number has fewer than four hexadecimal digits (the naming is abandoned).
bool Name9xVersion(const platform::VersionInfo& version, OsNamingState& state);

// GetOSVersion on a version answer (empty: the query failed and the last answer is reused).
// Empty when the naming fails; the caller keeps its earlier record then.
std::optional<OsVersionRecord> NameOsVersion(const std::optional<platform::VersionInfo>& answer,
                                             bool is64BitWindows, OsNamingState& state);

// The record for a Linux system: PRETTY_NAME of /etc/os-release (os-release text given),
// "Linux" with the kernel's major.minor, the kernel release, "None".
OsVersionRecord LinuxOsVersion(std::string_view osRelease, std::string_view kernelRelease);

// The used share as "37.5%", "38%", "100%" (nothing available) or "%" (nothing used).
std::string UsedPercent(uint64_t total, uint64_t available);
// The twelve memory texts from the six counts.
MemoryStatusRecord MemoryStatusTexts(const platform::MemoryStatus& status);

// The three sources on a platform.
class SystemSources {
  public:
    // The operating system record; empty when naming fails.
    std::optional<OsVersionRecord> GetOSVersion(platform::Platform& platform, bool is64BitWindows);
    MemoryStatusRecord GetMemoryStatus(platform::Platform& platform);
    // An all-zero snapshot when the monitor's memory does not exist (mbmLoaded unchanged);
    // otherwise the copy, and mbmLoaded becomes true.
    Mbm5Snapshot ReadMBM5(platform::Platform& platform, Bool16& mbmLoaded);

    const OsNamingState& naming() const { return naming_; }

  private:
    OsNamingState naming_;
};

}  // namespace torvek::viewer
