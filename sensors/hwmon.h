// Discovery and reading of the kernel's hardware-monitor channels (/sys/class/hwmon).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sensor_table.h"

namespace torvek::sensors {

inline constexpr uint8_t kTemperature = platform::sensor_table::kTemperature;
inline constexpr uint8_t kVoltage = platform::sensor_table::kVoltage;
inline constexpr size_t kNameLength = platform::sensor_table::kNameLength;

// One input channel of a monitor chip.
struct Channel {
    uint8_t kind = 0;       // kTemperature or kVoltage
    std::string name;       // at most kNameLength single-byte characters, for the table
    std::string inputPath;  // the channel's *_input file
    std::string fullName;   // the name uncut, for a listing
};

// The name a channel is shown under: its label when the chip gives one, else the chip's name and
// the channel ("nct6775 in0"), the chip name shortened so the channel stays visible. Characters
// outside printable ASCII become '?'; the result is cut to kNameLength.
std::string ChannelName(std::string_view label, std::string_view chip, std::string_view channel);

// The same name without any shortening ("Vcore voltage regulator", "nct6775 in0"), for a listing.
std::string ChannelFullName(std::string_view label, std::string_view chip,
                            std::string_view channel);

// A reading in thousandths ("45500\n") to units (45.5); empty for anything else.
std::optional<double> ParseThousandths(std::string_view text);

// Every temperature and voltage input below root (the hwmonN folders, in the order of N; channels
// in the order of their numbers): temperatures first, then voltages.
std::vector<Channel> DiscoverChannels(const std::filesystem::path& root);

// The current reading of a channel in degrees Celsius or volts; empty when it cannot be read.
std::optional<double> ReadChannel(const Channel& channel);

}  // namespace torvek::sensors
