// Small Linux helpers shared by both machines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvek::platform {

std::string NativeExecutablePath();
// Copies up to size bytes of a POSIX shared-memory segment; empty when it does not exist.
std::optional<std::vector<uint8_t>> ReadPosixSharedMemory(const std::string& name, size_t size);
// Reads a whole small text file (sysfs, procfs); empty when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& path, size_t limit = 1 << 20);
// The byte count of the "KEY: N kB" line of a /proc text (meminfo, status) whose text begins
// with a line feed; 0 when the line is missing or N is not a count of kB that fits 64 bits.
uint64_t MeminfoBytes(std::string_view text, std::string_view key);

}  // namespace torvek::platform
