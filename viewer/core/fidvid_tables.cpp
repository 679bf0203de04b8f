#include "viewer/core/fidvid_tables.h"

#include <cstddef>
#include <utility>

namespace torvek::viewer {

namespace {

constexpr std::array<float, 32> kFidMultipliers = {
    11, 11.5f, 12, 12.5f, 5,  5.5f,  6,  6.5f, 7,  7.5f, 8,  8.5f,  9,  9.5f, 10, 10.5f,
    3,  19,    4,  20,    13, 13.5f, 14, 21,   15, 22,   16, 16.5f, 17, 18,   23, 24};

constexpr std::array<float, 42> kVidVoltages = {
    2.0f,   1.95f, 1.9f,   1.85f, 1.8f,   1.75f,  1.7f,   1.65f,  1.6f,   1.55f,  1.5f,
    1.45f,  1.4f,  1.35f,  1.3f,  0,      1.275f, 1.25f,  1.225f, 1.2f,   1.175f, 1.15f,
    1.125f, 1.1f,  1.075f, 1.05f, 1.025f, 1.0f,   0.975f, 0.95f,  0.925f, 0,      0.9f,
    0.875f, 0.85f, 0.825f, 0.8f,  1.525f, 1.475f, 1.425f, 1.375f, 1.325f};

}  // namespace

FidVidTables InitFidVidTables() {
    FidVidTables t;
    t.FidMultipliers = kFidMultipliers;
    t.VidVoltages = kVidVoltages;
    t.SortedMultipliers = kFidMultipliers;
    // 32 passes of neighbour exchanges.
    for (std::size_t pass = 0; pass < t.SortedMultipliers.size(); ++pass) {
        for (std::size_t i = 0; i + 1 < t.SortedMultipliers.size(); ++i) {
            if (t.SortedMultipliers[i] > t.SortedMultipliers[i + 1]) {
                std::swap(t.SortedMultipliers[i], t.SortedMultipliers[i + 1]);
            }
        }
    }
    return t;
}

}  // namespace torvek::viewer
