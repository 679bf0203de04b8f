// Intel processor naming: the marketing name with its code name, the family 6 clock names and the
// family 15 engineering-sample names. The rules are pure functions of plain values; the functions
// taking ProbeState gather those values and write the record texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "probe/core/state.h"

namespace torvek::probe {

// What the Name rules look at.
struct IntelNameInputs {
    int family = 0;
    int model = 0;
    int stepping = 0;
    int brandId = 0;     // low byte of CPUID leaf 1 EBX
    int l2SizeKb = 0;    // level-2 size in KBytes; 0 when none was found
    int l3SizeKb = 0;    // 0 when there is no level 3
    int platformId = 0;  // bits 52..50 of register 0x17; 0 until first read
};

// Name by model (brand index 0).
std::string IntelNameByModel(const IntelNameInputs& in);
// Name by brand: the brand name and the code name.
std::string IntelBrandName(const IntelNameInputs& in);
std::string IntelCodeName(const IntelNameInputs& in);
// The whole Name: by model when the brand index is 0, else brand name and code name joined.
std::string IntelName(const IntelNameInputs& in);

// What the family 6 and family 15 brand-string rules look at.
struct IntelP6Inputs {
    int family = 0;
    int model = 0;
    float multiplier = 0;
    int l2SizeKb = 0;  // 0 when no level-2 cache was found
    int platformId = 0;
    uint32_t msr2aLow = 0;  // family 6: register 0x2A, read afresh
    uint32_t msr2cLow = 0;  // family 15: register 0x2C (low half of snapshot B)
};

// Family 6 bus clock from register 0x2A bits 19..18; empty for a code with no bus clock.
std::optional<float> IntelP6BusClock(int model, uint32_t msr2aLow);
// Family 15 (model 2 and above) bus clock from register 0x2C bits 18..16; empty for codes 4 to 7.
std::optional<float> IntelP4BusClock(int model, uint32_t msr2cLow);
// The text that replaces the brand string, or empty when the text it had stays.
std::optional<std::string> IntelP6BrandText(const IntelP6Inputs& in);

// The family 15 engineering-sample mark on a reported brand string: model 2 and above, register
// 0x17 actually read in this pass and its bit 49 clear. An unread register proves nothing.
bool IntelEngineeringSampleMark(int family, int model, bool msr17ReadThisPass, int bit49);

// Sets Name by the Intel name rules (processors beyond the tables get their own brand string).
void NameIntel(ProbeState& s);
// The text that replaces BrandString of the library's processor by the family 6 and family 15
// rules (register 0x2A is read afresh on family 6); empty when BrandString stays as it is.
std::optional<std::string> IntelP6BrandTextFor(ProbeState& s);
// Rewrites BrandString by those rules.
void NameIntelP6(ProbeState& s);
// The brand-string step after the brand string was kept: family 6 runs NameIntelP6; family 15
// runs it when the processor reports no brand string, else appends the " (ES)" mark when due.
void FinishIntelBrandString(ProbeState& s, bool brandStringEmpty);

}  // namespace torvek::probe
