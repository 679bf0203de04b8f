// The model-specific registers the library reads (clock, FID/VID control, text report), the one
// it writes, and the list the machine capture saves so that a replayed machine answers them all.
#pragma once

#include <cstdint>

namespace torvek::platform {

// Intel
inline constexpr uint32_t kMsrPlatformId = 0x00000017;     // bits 52..50 platform id, bit 49
inline constexpr uint32_t kMsrPowerOnConfig = 0x0000002A;  // P6 bus ratio and bus code
inline constexpr uint32_t kMsrP4Frequency = 0x0000002C;    // Pentium 4 ratio and bus code
inline constexpr uint32_t kMsrBiosSignature = 0x0000008B;  // microcode revision
// AMD
inline constexpr uint32_t kMsrK6PowerControl = 0xC0000087;  // K6-2+/III+ bus divisor
inline constexpr uint32_t kMsrK7ClockControl = 0xC0010011;  // early Athlon: level-2 ratio
inline constexpr uint32_t kMsrHardwareConfig = 0xC0010015;  // multiplier at reset
inline constexpr uint32_t kMsrManufacturingId = 0xC001001E;
inline constexpr uint32_t kMsrFidVidControl = 0xC0010041;  // the only register ever written
inline constexpr uint32_t kMsrFidVidStatus = 0xC0010042;

// Every register the library reads, in the order a capture saves them.
inline constexpr uint32_t kLibraryMsrs[] = {
    kMsrPlatformId,     kMsrPowerOnConfig,  kMsrP4Frequency,    kMsrBiosSignature,
    kMsrK6PowerControl, kMsrK7ClockControl, kMsrHardwareConfig, kMsrManufacturingId,
    kMsrFidVidControl,  kMsrFidVidStatus,
};

}  // namespace torvek::platform
