// Little-endian 32-bit fields of request buffers.
#pragma once

#include <cstdint>
#include <cstring>

namespace torvek::platform {

inline uint32_t Get32(const void* p, uint32_t offset) {
    uint8_t b[4];
    std::memcpy(b, static_cast<const uint8_t*>(p) + offset, 4);
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

inline void Put32(void* p, uint32_t offset, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    std::memcpy(static_cast<uint8_t*>(p) + offset, b, 4);
}

}  // namespace torvek::platform
