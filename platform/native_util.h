// Small Linux helpers shared by both machines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace torvek::platform {

std::string NativeExecutablePath();
// Copies up to size bytes of a POSIX shared-memory segment; empty when it does not exist.
std::optional<std::vector<uint8_t>> ReadPosixSharedMemory(const std::string& name, size_t size);
// Reads a whole small text file (sysfs, procfs); empty when it cannot be read.
std::optional<std::string> ReadTextFile(const std::string& path, size_t limit = 1 << 20);

}  // namespace torvek::platform
