// The sensor table as it is published in shared memory: a little-endian block of 8484 bytes.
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

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sensors/hwmon.h"

namespace torvek::sensors {

inline constexpr const char* kSegmentName = "/$M$B$M$5$S$D$";
inline constexpr size_t kSegmentSize = 8484;
inline constexpr size_t kIndexOffset = 8;
inline constexpr size_t kSensorOffset = 88;
inline constexpr size_t kSensorSize = 80;
inline constexpr size_t kMaxSensors = 100;
inline constexpr size_t kStartTimeOffset = 8146;
inline constexpr size_t kNowTimeOffset = 8187;
inline constexpr size_t kTimeLength = 41;
inline constexpr size_t kPathOffset = 8228;
inline constexpr size_t kPathLength = 256;
// The reading published for a channel that has never been read, or cannot be read now.
inline constexpr double kNoReading = 255.0;

using SegmentBytes = std::array<uint8_t, kSegmentSize>;

// One sensor with its extremes since the publisher started.
struct SensorState {
    Channel channel;
    double current = kNoReading;
    double low = kNoReading;  // kNoReading until a first reading arrives
    double high = kNoReading;
    uint32_t readings = 0;  // successful readings so far
};

// Takes a reading: a value updates current, low and high; none sets current to kNoReading and
// leaves low and high as they were.
void Record(SensorState& sensor, std::optional<double> reading);

// The published block for the sensors (the first kMaxSensors of them), with the two time texts and
// the folder read.
SegmentBytes BuildSegment(const std::vector<SensorState>& sensors, const std::string& startTime,
                          const std::string& nowTime, const std::string& folder);

}  // namespace torvek::sensors
