#include "viewer/core/json_report.h"

#include <nlohmann/json.hpp>

namespace torvek::viewer {

std::string Latin1ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

using nlohmann::ordered_json;

ordered_json Text(const char* text) {
    return Latin1ToUtf8(Ansi(text));
}

ordered_json CacheJson(const CacheStatRecord& r) {
    ordered_json entries = ordered_json::array();
    for (const CacheEntry& e : r.Entries) {
        entries.push_back({{"Text", Text(e.Text)}, {"Assoc", Text(e.Assoc)}, {"Count", e.Count}});
    }
    return {{"DataSize", Text(r.DataSize)},
            {"CodeSize", Text(r.CodeSize)},
            {"Entries", entries},
            {"CodeLineSize", r.CodeLineSize},
            {"DataLineSize", r.DataLineSize},
            {"CodeLinesPerTag", r.CodeLinesPerTag},
            {"DataLinesPerTag", r.DataLinesPerTag},
            {"Ratio", Text(r.Ratio)}};
}

#define TORVEK_FIELD(rec, name) \
    { #name, rec.name }

}  // namespace

int WriteJsonReport(Library& library, std::ostream& out, std::ostream& err) {
    CpuRecord cpu{};
    StepRecord step{};
    SpeedRecord speed{};
    CacheStatRecord l1{}, l2{};
    StdFlagsRecord std{};
    ExtFlagsRecord ext{};
    FidVidRecord fidvid{};
    const bool ok = library.copy(TORVEK_ROUTINE(RetCPU), cpu) &&
                    library.copy(TORVEK_ROUTINE(RetStep), step) &&
                    library.copy(TORVEK_ROUTINE(RetSpeed), speed, int32_t{0}) &&
                    library.copy(TORVEK_ROUTINE(RetL1CacheStat), l1) &&
                    library.copy(TORVEK_ROUTINE(RetL2CacheStat), l2) &&
                    library.copy(TORVEK_ROUTINE(RetStdFlags), std) &&
                    library.copy(TORVEK_ROUTINE(RetExtFlags), ext) &&
                    library.copy(TORVEK_ROUTINE(RetFIDVID), fidvid);
    const auto l3 = library.call(TORVEK_ROUTINE(RetL3CacheStat));
    const auto count = library.call(TORVEK_ROUTINE(RetCPUCount));
    const auto cpuid = library.call(TORVEK_ROUTINE(RetCPUIDSup));
    const auto winType = library.call(TORVEK_ROUTINE(RetWinType));
    if (!ok || !l3 || !count || !cpuid || !winType) {
        err << "torvek: " << library.lastError() << '\n';
        return 1;
    }

    ordered_json j;
    j["CpuRecord"] = {{"Vendor", Text(cpu.Vendor)},           {"Name", Text(cpu.Name)},
                      {"BrandString", Text(cpu.BrandString)}, {"Type", Text(cpu.Type)},
                      {"Package", Text(cpu.Package)},         TORVEK_FIELD(cpu, RevisionMajor),
                      TORVEK_FIELD(cpu, RevisionMinor),       TORVEK_FIELD(cpu, PlatformId)};
    j["StepRecord"] = {TORVEK_FIELD(step, Stepping),      TORVEK_FIELD(step, Model),
                       TORVEK_FIELD(step, Family),        TORVEK_FIELD(step, ExtStepping),
                       TORVEK_FIELD(step, ExtModel),      TORVEK_FIELD(step, ExtFamily),
                       TORVEK_FIELD(step, BrandId),       TORVEK_FIELD(step, BrandSub),
                       {"Revision", Text(step.Revision)}, {"Process", Text(step.Process)}};
    j["SpeedRecord"] = {TORVEK_FIELD(speed, CoreClock),     TORVEK_FIELD(speed, BusClock),
                        TORVEK_FIELD(speed, Multiplier),    TORVEK_FIELD(speed, PrRating),
                        TORVEK_FIELD(speed, MaxMultiplier), TORVEK_FIELD(speed, MinMultiplier),
                        {"BusText", Text(speed.BusText)}};
    j["L1CacheStatRecord"] = CacheJson(l1);
    j["L2CacheStatRecord"] = CacheJson(l2);
    // A null address (no level-3 text on this processor) stays null.
    j["L3CacheStat"] = *l3 != nullptr ? Text(*l3) : ordered_json(nullptr);
    j["StdFlagsRecord"] = {
        TORVEK_FIELD(std, FPU),        TORVEK_FIELD(std, VME),   TORVEK_FIELD(std, DE),
        TORVEK_FIELD(std, PSE),        TORVEK_FIELD(std, TSC),   TORVEK_FIELD(std, MSR),
        TORVEK_FIELD(std, PAE),        TORVEK_FIELD(std, MCE),   TORVEK_FIELD(std, CX8),
        TORVEK_FIELD(std, APIC),       TORVEK_FIELD(std, SEP),   TORVEK_FIELD(std, MTRR),
        TORVEK_FIELD(std, PGE),        TORVEK_FIELD(std, TM),    TORVEK_FIELD(std, MCA),
        TORVEK_FIELD(std, CMOV),       TORVEK_FIELD(std, PAT),   TORVEK_FIELD(std, PSE36),
        TORVEK_FIELD(std, PSN),        TORVEK_FIELD(std, CLFSH), TORVEK_FIELD(std, DS),
        TORVEK_FIELD(std, ACPI),       TORVEK_FIELD(std, MMX),   TORVEK_FIELD(std, FXSR),
        TORVEK_FIELD(std, SSE),        TORVEK_FIELD(std, SSE2),  TORVEK_FIELD(std, SSE3),
        TORVEK_FIELD(std, SS),         TORVEK_FIELD(std, HTT),   TORVEK_FIELD(std, HttOrThermal),
        TORVEK_FIELD(std, FidControl), TORVEK_FIELD(std, PBE),   TORVEK_FIELD(std, MONITOR),
        TORVEK_FIELD(std, DSCPL),      TORVEK_FIELD(std, EIST),  TORVEK_FIELD(std, TM2),
        TORVEK_FIELD(std, CNXTID),     TORVEK_FIELD(std, CX16),  TORVEK_FIELD(std, XTPR)};
    j["ExtFlagsRecord"] = {TORVEK_FIELD(ext, SYSCALL),   TORVEK_FIELD(ext, MP),
                           TORVEK_FIELD(ext, MMX),       TORVEK_FIELD(ext, MMXExt),
                           TORVEK_FIELD(ext, ThreeDNow), TORVEK_FIELD(ext, ThreeDNowExt),
                           TORVEK_FIELD(ext, LM),        TORVEK_FIELD(ext, NX),
                           TORVEK_FIELD(ext, XD),        TORVEK_FIELD(ext, ExtEcx20)};
    j["FidVidRecord"] = {TORVEK_FIELD(fidvid, MaxFid),     TORVEK_FIELD(fidvid, CurrentFid),
                         TORVEK_FIELD(fidvid, StartFid),   TORVEK_FIELD(fidvid, MaxVid),
                         TORVEK_FIELD(fidvid, CurrentVid), TORVEK_FIELD(fidvid, StartVid)};
    j["RetCPUCount"] = *count;
    j["RetCPUIDSup"] = *cpuid;
    j["RetWinType"] = *winType;
    out << j.dump(2) << '\n';
    return 0;
}

}  // namespace torvek::viewer
