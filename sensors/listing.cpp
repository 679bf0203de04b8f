#include "sensors/listing.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace torvek::sensors {

namespace {

constexpr std::array<const char*, 5> kHeads = {"SENSOR", "VALUE", "UNIT", "LOW", "HIGH"};

// A reading in thousandths as few digits as it needs: 45.5, 38.25, 3.312, 31.
std::string Reading(double value, bool read) {
    if (!read || value == kNoReading) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

const char* Unit(uint8_t kind) {
    return kind == kTemperature ? "\u00B0C" : kind == kVoltage ? "V" : "";
}

}  // namespace

std::string SensorListing(const std::vector<SensorState>& sensors) {
    using Row = std::array<std::string, 5>;
    std::vector<Row> rows{{kHeads[0], kHeads[1], kHeads[2], kHeads[3], kHeads[4]}};
    for (const SensorState& s : sensors) {
        const bool everRead = s.readings > 0;
        rows.push_back({s.channel.fullName.empty() ? s.channel.name : s.channel.fullName,
                        Reading(s.current, true), Unit(s.channel.kind), Reading(s.low, everRead),
                        Reading(s.high, everRead)});
    }
    // Columns as wide as their widest cell ("°C" counts as two columns).
    auto width = [](const std::string& cell) {
        return static_cast<size_t>(std::count_if(cell.begin(), cell.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    };
    std::array<size_t, 5> widths{};
    for (const Row& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], width(row[i]));
    }
    std::string out;
    for (const Row& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            const std::string pad(widths[i] - width(row[i]), ' ');
            if (i > 0) line += "  ";
            // Names and units to the left, numbers to the right.
            line += i == 0 || i == 2 ? row[i] + pad : pad + row[i];
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace torvek::sensors
