// The sensor table as it is published in shared memory (its layout: platform/sensor_table.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/sensor_table.h"
#include "sensors/hwmon.h"

namespace torvek::sensors {

inline constexpr const char* kSegmentName = platform::sensor_table::kName;
inline constexpr size_t kSegmentSize = platform::sensor_table::kSize;
inline constexpr size_t kMaxSensors = platform::sensor_table::kSensorCount;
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
