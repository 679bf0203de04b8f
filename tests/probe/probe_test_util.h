// Builds probe states over emulated machines for tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/profile.h"
#include "probe/core/state.h"

namespace torvek::test {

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

}  // namespace torvek::test
