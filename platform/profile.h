// Machine profiles: a text description of a machine that the emulated platform replays.
// The format is documented in docs/machine-profiles.md.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace torvek::platform {

struct CpuProfile {
    // (leaf, sub-leaf) -> registers. A leaf not listed answers zeros.
    std::map<std::pair<uint32_t, uint32_t>, CpuidRegs> leaves;
    // MSR index -> value (EDX:EAX). A register not listed fails to read.
    std::map<uint32_t, uint64_t> msrs;
    // Registers the machine has but cannot read (a dump recorded the read as failed): they fail
    // to read and to write. An index is never in both.
    std::set<uint32_t> failedMsrs;
};

struct MachineProfile {
    std::string name;
    VersionInfo version;  // defaults: Windows XP Professional, Service Pack 2
    bool versionFails = false;
    int wow64 = 0;
    double clockMhz = 0;  // 0: the time-stamp counter stands still
    bool hasCpuid = true;
    std::vector<CpuProfile> cpus;
    // PCI configuration spaces by bus << 8 | device << 3 | function.
    std::map<uint32_t, std::array<uint8_t, 256>> pci;
    std::optional<MemoryStatus> memory;
};

struct ProfileError {
    std::string file;
    int line = 0;  // 0: the file as a whole
    std::string message;
    bool fileLast = false;  // the file's name ends the message: "MESSAGE FILE"
    // "FILE:LINE: MESSAGE", or "MESSAGE FILE"
    std::string text() const;
};

// Parses profile text; on error returns the first error found.
struct ParsedProfile {
    std::optional<MachineProfile> profile;
    std::optional<ProfileError> error;
};
// The result of a parse that ended with the given error, or with the profile when there is none.
ParsedProfile FinishParse(MachineProfile profile, std::optional<ProfileError> error);
ParsedProfile parseProfile(std::string_view text, const std::string& fileName);
ParsedProfile loadProfile(const std::string& path);

// The emulated machine that replays a profile, with virtual time.
std::unique_ptr<Platform> createEmulatedPlatform(MachineProfile profile);

}  // namespace torvek::platform
