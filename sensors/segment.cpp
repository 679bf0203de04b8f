#include "sensors/segment.h"

#include <algorithm>
#include <cstring>

namespace torvek::sensors {

namespace {

using namespace platform::sensor_table;

void PutU32(SegmentBytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutDouble(SegmentBytes& bytes, size_t at, double value) {
    uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Copies text into a field of the given length, leaving at least one NUL at its end.
void PutText(SegmentBytes& bytes, size_t at, size_t length, const std::string& text) {
    const size_t n = std::min(text.size(), length - 1);
    std::memcpy(bytes.data() + at, text.data(), n);
}

}  // namespace

void Record(SensorState& sensor, std::optional<double> reading) {
    if (!reading) {
        sensor.current = kNoReading;
        return;
    }
    sensor.current = *reading;
    if (sensor.readings == 0) {
        sensor.low = sensor.high = *reading;
    } else {
        sensor.low = std::min(sensor.low, *reading);
        sensor.high = std::max(sensor.high, *reading);
    }
    ++sensor.readings;
}

SegmentBytes BuildSegment(const std::vector<SensorState>& sensors, const std::string& startTime,
                          const std::string& nowTime, const std::string& folder) {
    SegmentBytes bytes{};
    const size_t shown = std::min(sensors.size(), kMaxSensors);
    uint32_t temperatures = 0, voltages = 0;
    for (size_t i = 0; i < shown; ++i) {
        const SensorState& s = sensors[i];
        if (s.channel.kind == kTemperature) ++temperatures;
        if (s.channel.kind == kVoltage) ++voltages;
        const size_t at = kSensorOffset + i * kSensorSize;
        bytes[at + kKindAt] = s.channel.kind;
        std::string name = s.channel.name.substr(0, kNameLength);
        name.resize(kNameLength, ' ');
        std::memcpy(bytes.data() + at + kNameAt, name.data(), kNameLength);
        PutDouble(bytes, at + kCurrentAt, s.current);
        PutDouble(bytes, at + kLowAt, s.low);
        PutDouble(bytes, at + kHighAt, s.high);
        PutU32(bytes, at + kReadingsAt, s.readings);
    }
    PutU32(bytes, kIndexOffset, kTemperature);
    PutU32(bytes, kIndexOffset + 4, temperatures);
    PutU32(bytes, kIndexOffset + kIndexEntrySize, kVoltage);
    PutU32(bytes, kIndexOffset + kIndexEntrySize + 4, voltages);
    PutText(bytes, kStartTimeOffset, kTimeLength, startTime);
    PutText(bytes, kNowTimeOffset, kTimeLength, nowTime);
    PutText(bytes, kPathOffset, kPathLength, folder);
    return bytes;
}

}  // namespace torvek::sensors
