// Builds probe states over emulated machines for tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/profile.h"
#include "probe/core/state.h"

namespace torvek::test {

// A profile's CPUID line for a leaf (sub-leaf 0) and its EAX, EBX, ECX, EDX.
inline std::string Leaf(uint32_t leaf, std::array<uint32_t, 4> r) {
    char line[80];
    std::snprintf(line, sizeof line, "leaf %08x sub 00000000 : %08x %08x %08x %08x\n", leaf, r[0],
                  r[1], r[2], r[3]);
    return line;
}

// The three brand-string leaves holding the given 48 bytes.
inline std::string BrandLeaves(const std::array<uint8_t, 48>& brand) {
    std::string out;
    for (uint32_t i = 0; i < 3; ++i) {
        std::array<uint32_t, 4> regs{};
        std::memcpy(regs.data(), brand.data() + i * 16, 16);
        out += Leaf(0x80000002 + i, regs);
    }
    return out;
}

// A brand string's 48 bytes, NUL-padded.
inline std::array<uint8_t, 48> Brand(const std::string& text) {
    std::array<uint8_t, 48> b{};
    std::memcpy(b.data(), text.data(), text.size() < 48 ? text.size() : 48);
    return b;
}

// Leaf 0 of the two vendors: the highest leaf and the vendor text.
inline constexpr std::array<uint32_t, 4> kIntelLeaf0 = {2, 0x756e6547, 0x6c65746e, 0x49656e69};
inline constexpr std::array<uint32_t, 4> kAmdLeaf0 = {1, 0x68747541, 0x444d4163, 0x69746e65};

// Parses profile text (failing the test on an error) into an emulated platform.
inline std::unique_ptr<platform::Platform> EmulatedFromText(const std::string& text) {
    auto parsed = platform::parseProfile(text, "test-profile");
    if (parsed.error) {
        ADD_FAILURE() << parsed.error->text();
        return platform::createEmulatedPlatform(platform::MachineProfile{});
    }
    return platform::createEmulatedPlatform(std::move(*parsed.profile));
}

inline std::unique_ptr<platform::Platform> EmulatedFromFile(const std::string& path) {
    auto parsed = platform::loadProfile(path);
    if (parsed.error) {
        ADD_FAILURE() << parsed.error->text();
        return platform::createEmulatedPlatform(platform::MachineProfile{});
    }
    return platform::createEmulatedPlatform(std::move(*parsed.profile));
}

// A probe state after the load sequence (driver start, pin, acquire, identify).
std::unique_ptr<probe::ProbeState> LoadedProbe(std::unique_ptr<platform::Platform> p);
inline std::unique_ptr<probe::ProbeState> LoadedProbeFromText(const std::string& text) {
    return LoadedProbe(EmulatedFromText(text));
}
inline std::unique_ptr<probe::ProbeState> LoadedProbeFromFile(const std::string& path) {
    return LoadedProbe(EmulatedFromFile(path));
}

// Every record of the library as one text, the level-3 text and the processor count included.
std::string RecordsText(probe::ProbeState& s);

}  // namespace torvek::test
