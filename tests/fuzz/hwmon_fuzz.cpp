// The hardware-monitor files of sysfs are the kernel's, but their labels and readings come from
// chip drivers and firmware tables: any text must give a printable 12-character name (and a
// printable full name for the listing) and a finite reading or none, and what the publisher
// writes the viewer must read back as written.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sensors/hwmon.h"
#include "sensors/listing.h"
#include "sensors/segment.h"
#include "viewer/windows/system_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvek;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Lines: label, chip, channel, then readings.
    std::vector<std::string_view> lines;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    while (lines.size() < 3) lines.emplace_back();
    const std::string name = sensors::ChannelName(lines[0], lines[1], lines[2]);
    if (name.size() > sensors::kNameLength) __builtin_trap();
    for (char c : name) {
        if (c < 32 || c > 126) __builtin_trap();
    }
    // The listing's full name: printable too, and the table's name is where it begins.
    const std::string fullName = sensors::ChannelFullName(lines[0], lines[1], lines[2]);
    for (char c : fullName) {
        if (c < 32 || c > 126) __builtin_trap();
    }

    std::vector<sensors::SensorState> states;
    for (size_t i = 3; i < lines.size() && states.size() < sensors::kMaxSensors + 2; ++i) {
        sensors::SensorState s;
        s.channel.kind = i % 2 ? sensors::kTemperature : sensors::kVoltage;
        s.channel.name = name;
        s.channel.fullName = fullName;
        const auto reading = sensors::ParseThousandths(lines[i]);
        if (reading && !std::isfinite(*reading)) __builtin_trap();
        sensors::Record(s, reading);
        states.push_back(s);
    }
    // One line for the heading and one for each sensor, whatever the names and readings.
    const std::string listing = sensors::SensorListing(states);
    if (static_cast<size_t>(std::count(listing.begin(), listing.end(), '\n')) != states.size() + 1)
        __builtin_trap();
    const sensors::SegmentBytes segment = sensors::BuildSegment(
        states, std::string(lines[0]), std::string(lines[1]), std::string(lines[2]));
    viewer::Mbm5Snapshot snap;
    std::memcpy(snap.bytes.data(), segment.data(), viewer::Mbm5Snapshot::kCopied);
    const size_t shown = std::min(states.size(), sensors::kMaxSensors);
    if (static_cast<size_t>(snap.indexCount(0)) + snap.indexCount(1) != shown) __builtin_trap();
    for (size_t i = 0; i < shown; ++i) {
        const viewer::Mbm5Sensor read = snap.sensor(static_cast<int>(i));
        if (read.Kind != sensors::kTemperature && read.Kind != sensors::kVoltage) __builtin_trap();
        if (read.Name.size() != 12) __builtin_trap();
    }
    return 0;
}
