// The sensor table a hardware monitor publishes in shared memory: written by torvek-sensors, read
// by the viewer's system information window. A little-endian block of 8484 bytes:
//
//   0     8         reserved (zero)
//   8     10 x 8    index: a 32-bit kind and a 32-bit count; entry 0 counts the temperatures
//                   (kind 1), entry 1 the voltages (kind 2); the others are zero
//   88    100 x 80  sensor entries, the temperatures first, then the voltages:
//                     0 kind, 1 name (12 characters, blank-padded), 13 reserved,
//                     16 current, 24 low, 32 high (IEEE doubles), 40 32-bit reading count,
//                     44 reserved
//   8088  58        reserved (zero)
//   8146  41        start time "YYYY-MM-DD HH:MM:SS", NUL-padded
//   8187  41        time of the last reading, same form
//   8228  256       the hardware-monitor folder read, NUL-padded (cut to 255 characters)
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvek::platform::sensor_table {

inline constexpr const char* kName = "/$M$B$M$5$S$D$";  // POSIX shared-memory name
inline constexpr size_t kSize = 8484;

inline constexpr size_t kIndexOffset = 8;
inline constexpr size_t kIndexEntries = 10;
inline constexpr size_t kIndexEntrySize = 8;  // kind, then count

inline constexpr size_t kSensorOffset = 88;
inline constexpr size_t kSensorSize = 80;
inline constexpr size_t kSensorCount = 100;
// Fields of a sensor entry.
inline constexpr size_t kKindAt = 0;
inline constexpr size_t kNameAt = 1;
inline constexpr size_t kNameLength = 12;
inline constexpr size_t kCurrentAt = 16;
inline constexpr size_t kLowAt = 24;
inline constexpr size_t kHighAt = 32;
inline constexpr size_t kReadingsAt = 40;

inline constexpr uint8_t kTemperature = 1;
inline constexpr uint8_t kVoltage = 2;

inline constexpr size_t kStartTimeOffset = 8146;
inline constexpr size_t kNowTimeOffset = 8187;
inline constexpr size_t kTimeLength = 41;
inline constexpr size_t kPathOffset = 8228;
inline constexpr size_t kPathLength = 256;

}  // namespace torvek::platform::sensor_table
