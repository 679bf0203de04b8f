// The multiplier and voltage tables of the FID/VID control window and the command-line options.
#pragma once

#include <array>

namespace torvek::viewer {

struct FidVidTables {
    std::array<float, 32> FidMultipliers{};     // index: K7 FID code
    std::array<float, 32> SortedMultipliers{};  // the same values, ascending
    std::array<float, 42> VidVoltages{};        // index: VID code; 0 stands for "off"
};

FidVidTables InitFidVidTables();

}  // namespace torvek::viewer
