#include "sensors/hwmon.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <system_error>

#include "platform/native_util.h"

namespace torvek::sensors {

namespace {

namespace fs = std::filesystem;

// Reads at most limit bytes of a small attribute file; empty when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& path, size_t limit = 256) {
    return platform::ReadTextFile(path.string(), limit);
}

std::string_view TrimLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return text;
}

// "temp12_input" with prefix "temp" and suffix "_input" gives 12.
std::optional<unsigned> NumberBetween(std::string_view text, std::string_view prefix,
                                      std::string_view suffix) {
    if (text.size() <= prefix.size() + suffix.size() || !text.starts_with(prefix) ||
        !text.ends_with(suffix))
        return std::nullopt;
    const std::string_view digits =
        text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        out.push_back(code >= 0x20 && code < 0x7F ? c : '?');
    }
    return out;
}

// Directory entries of a folder by name; an unreadable folder gives none.
std::vector<std::string> EntryNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        names.push_back(it->path().filename().string());
    }
    return names;
}

struct KindRule {
    uint8_t kind;
    std::string_view prefix;  // "temp", "in"
};
constexpr KindRule kKinds[] = {{kTemperature, "temp"}, {kVoltage, "in"}};

}  // namespace

std::string ChannelName(std::string_view label, std::string_view chip, std::string_view channel) {
    label = TrimLine(label);
    std::string name;
    if (!label.empty()) {
        name = Printable(label);
    } else {
        const std::string suffix = " " + Printable(channel);
        std::string head = Printable(TrimLine(chip));
        if (head.empty()) head = "hwmon";
        if (suffix.size() < kNameLength)
            head.resize(std::min(head.size(), kNameLength - suffix.size()));
        name = head + suffix;
    }
    if (name.size() > kNameLength) name.resize(kNameLength);
    return name;
}

std::string ChannelFullName(std::string_view label, std::string_view chip,
                            std::string_view channel) {
    label = TrimLine(label);
    if (!label.empty()) return Printable(label);
    std::string head = Printable(TrimLine(chip));
    if (head.empty()) head = "hwmon";
    return head + " " + Printable(channel);
}

std::optional<double> ParseThousandths(std::string_view text) {
    text = TrimLine(text);
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return static_cast<double>(value) / 1000.0;
}

std::vector<Channel> DiscoverChannels(const fs::path& root) {
    std::vector<std::pair<unsigned, std::string>> chips;
    for (const std::string& entry : EntryNames(root))
        if (const auto n = NumberBetween(entry + ":", "hwmon", ":")) chips.emplace_back(*n, entry);
    std::sort(chips.begin(), chips.end());

    std::vector<Channel> channels;
    for (const KindRule& rule : kKinds) {
        for (const auto& [unused, folderName] : chips) {
            const fs::path folder = root / folderName;
            const std::string chip = ReadAttribute(folder / "name").value_or("");
            std::vector<unsigned> numbers;
            for (const std::string& entry : EntryNames(folder))
                if (const auto n = NumberBetween(entry, rule.prefix, "_input"))
                    numbers.push_back(*n);
            std::sort(numbers.begin(), numbers.end());
            for (unsigned n : numbers) {
                const std::string channel = std::string(rule.prefix) + std::to_string(n);
                const std::string label = ReadAttribute(folder / (channel + "_label")).value_or("");
                channels.push_back({rule.kind, ChannelName(label, chip, channel),
                                    (folder / (channel + "_input")).string(),
                                    ChannelFullName(label, chip, channel)});
            }
        }
    }
    return channels;
}

std::optional<double> ReadChannel(const Channel& channel) {
    const auto text = ReadAttribute(channel.inputPath, 64);
    if (!text) return std::nullopt;
    const auto value = ParseThousandths(*text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace torvek::sensors
