#include "viewer/core/json_report.h"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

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

double ShortestFloat(float value) {
    // The shortest decimal that reads back to the same single-precision value, as the double
    // nearest to it: that double prints as the same short decimal.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text - 1, value);
    if (ec != std::errc()) return value;
    *end = '\0';
    return std::strtod(text, nullptr);
}

namespace {

using Json = nlohmann::ordered_json;

// What the library hands out, copied once.
struct Probed {
    CpuRecord cpu{};
    StepRecord step{};
    SpeedRecord speed{};
    CacheStatRecord l1{}, l2{};
    const char* l3 = nullptr;
    StdFlagsRecord std{};
    ExtFlagsRecord ext{};
    FidVidRecord fidVid{};
    int32_t count = 0;
    int32_t cpuid = 0;
    uint8_t winType = 0;
};

// A text as it is ("" stays "").
Json Text(const char* text) {
    return Latin1ToUtf8(Ansi(text));
}

// A text the machine gives, or null when it gave none.
Json Given(const char* text) {
    return text == nullptr || *text == '\0' ? Json(nullptr) : Text(text);
}

// A count or size of which 0 means that the machine told none.
Json Count(int value) {
    return value == 0 ? Json(nullptr) : Json(value);
}

// A measured or decoded value of which 0 means that none was found.
Json Measured(float value) {
    return value == 0.0f ? Json(nullptr) : Json(ShortestFloat(value));
}

Json Flag(int16_t value) {
    return value != 0;
}

Json CpuJson(const Probed& p) {
    const CpuRecord& c = p.cpu;
    const bool revisionRead = c.RevisionMajor != -1;
    return {{"Vendor", Given(c.Vendor)},
            {"Name", Text(c.Name)},
            {"BrandString", Given(c.BrandString)},
            {"Type", Text(c.Type)},
            {"Package", Text(c.Package)},
            {"RevisionMajor", revisionRead ? Json(c.RevisionMajor) : Json(nullptr)},
            {"RevisionMinor", revisionRead ? Json(c.RevisionMinor) : Json(nullptr)},
            {"PlatformId", c.PlatformId != -1 ? Json(c.PlatformId) : Json(nullptr)}};
}

Json StepJson(const Probed& p) {
    const StepRecord& s = p.step;
    // The second part of the brand identification exists on AMD family 15 only.
    const bool brandSub = Ansi(p.cpu.Vendor) == "AuthenticAMD" && s.Family == 15;
    return {
        {"Stepping", s.Stepping},       {"Model", s.Model},
        {"Family", s.Family},           {"ExtStepping", s.ExtStepping},
        {"ExtModel", s.ExtModel},       {"ExtFamily", s.ExtFamily},
        {"BrandId", s.BrandId},         {"BrandSub", brandSub ? Json(s.BrandSub) : Json(nullptr)},
        {"Revision", Text(s.Revision)}, {"Process", Text(s.Process)}};
}

Json SpeedJson(const Probed& p) {
    const SpeedRecord& s = p.speed;
    return {{"CoreClock", Measured(s.CoreClock)},
            {"BusClock", Measured(s.BusClock)},
            {"Multiplier", Measured(s.Multiplier)},
            {"PrRating", Measured(s.PrRating)},
            {"MaxMultiplier", Measured(s.MaxMultiplier)},
            {"MinMultiplier", Measured(s.MinMultiplier)},
            {"BusText", Text(s.BusText)}};
}

Json CacheJson(const CacheStatRecord& r) {
    Json entries = Json::array();
    for (const CacheEntry& e : r.Entries) {
        entries.push_back(
            {{"Text", Given(e.Text)}, {"Assoc", Given(e.Assoc)}, {"Count", Count(e.Count)}});
    }
    return {{"DataSize", Given(r.DataSize)},
            {"CodeSize", Given(r.CodeSize)},
            {"Entries", entries},
            {"CodeLineSize", Count(r.CodeLineSize)},
            {"DataLineSize", Count(r.DataLineSize)},
            {"CodeLinesPerTag", Count(r.CodeLinesPerTag)},
            {"DataLinesPerTag", Count(r.DataLinesPerTag)},
            {"Ratio", Given(r.Ratio)}};
}

template <typename Record, size_t N>
Json FlagsJson(const Record& record, const std::pair<const char*, int16_t Record::*> (&flags)[N]) {
    Json j = Json::object();
    for (const auto& [name, field] : flags) j[name] = Flag(record.*field);
    return j;
}

#define TORVEK_FLAG(record, name) \
    { #name, &record::name }

constexpr std::pair<const char*, int16_t StdFlagsRecord::*> kStdFlags[] = {
    TORVEK_FLAG(StdFlagsRecord, FPU),        TORVEK_FLAG(StdFlagsRecord, VME),
    TORVEK_FLAG(StdFlagsRecord, DE),         TORVEK_FLAG(StdFlagsRecord, PSE),
    TORVEK_FLAG(StdFlagsRecord, TSC),        TORVEK_FLAG(StdFlagsRecord, MSR),
    TORVEK_FLAG(StdFlagsRecord, PAE),        TORVEK_FLAG(StdFlagsRecord, MCE),
    TORVEK_FLAG(StdFlagsRecord, CX8),        TORVEK_FLAG(StdFlagsRecord, APIC),
    TORVEK_FLAG(StdFlagsRecord, SEP),        TORVEK_FLAG(StdFlagsRecord, MTRR),
    TORVEK_FLAG(StdFlagsRecord, PGE),        TORVEK_FLAG(StdFlagsRecord, TM),
    TORVEK_FLAG(StdFlagsRecord, MCA),        TORVEK_FLAG(StdFlagsRecord, CMOV),
    TORVEK_FLAG(StdFlagsRecord, PAT),        TORVEK_FLAG(StdFlagsRecord, PSE36),
    TORVEK_FLAG(StdFlagsRecord, PSN),        TORVEK_FLAG(StdFlagsRecord, CLFSH),
    TORVEK_FLAG(StdFlagsRecord, DS),         TORVEK_FLAG(StdFlagsRecord, ACPI),
    TORVEK_FLAG(StdFlagsRecord, MMX),        TORVEK_FLAG(StdFlagsRecord, FXSR),
    TORVEK_FLAG(StdFlagsRecord, SSE),        TORVEK_FLAG(StdFlagsRecord, SSE2),
    TORVEK_FLAG(StdFlagsRecord, SSE3),       TORVEK_FLAG(StdFlagsRecord, SS),
    TORVEK_FLAG(StdFlagsRecord, HTT),        TORVEK_FLAG(StdFlagsRecord, HttOrThermal),
    TORVEK_FLAG(StdFlagsRecord, FidControl), TORVEK_FLAG(StdFlagsRecord, PBE),
    TORVEK_FLAG(StdFlagsRecord, MONITOR),    TORVEK_FLAG(StdFlagsRecord, DSCPL),
    TORVEK_FLAG(StdFlagsRecord, EIST),       TORVEK_FLAG(StdFlagsRecord, TM2),
    TORVEK_FLAG(StdFlagsRecord, CNXTID),     TORVEK_FLAG(StdFlagsRecord, CX16),
    TORVEK_FLAG(StdFlagsRecord, XTPR)};

constexpr std::pair<const char*, int16_t ExtFlagsRecord::*> kExtFlags[] = {
    TORVEK_FLAG(ExtFlagsRecord, SYSCALL),   TORVEK_FLAG(ExtFlagsRecord, MP),
    TORVEK_FLAG(ExtFlagsRecord, MMX),       TORVEK_FLAG(ExtFlagsRecord, MMXExt),
    TORVEK_FLAG(ExtFlagsRecord, ThreeDNow), TORVEK_FLAG(ExtFlagsRecord, ThreeDNowExt),
    TORVEK_FLAG(ExtFlagsRecord, LM),        TORVEK_FLAG(ExtFlagsRecord, NX),
    TORVEK_FLAG(ExtFlagsRecord, XD),        TORVEK_FLAG(ExtFlagsRecord, ExtEcx20)};

#undef TORVEK_FLAG

Json FidVidJson(const Probed& p) {
    // Without frequency control the processor has no codes to tell.
    const bool control = p.std.FidControl != 0;
    const FidVidRecord& f = p.fidVid;
    auto code = [control](int32_t value) { return control ? Json(value) : Json(nullptr); };
    return {{"MaxFid", code(f.MaxFid)},         {"CurrentFid", code(f.CurrentFid)},
            {"StartFid", code(f.StartFid)},     {"MaxVid", code(f.MaxVid)},
            {"CurrentVid", code(f.CurrentVid)}, {"StartVid", code(f.StartVid)}};
}

// The members of the object after "Schema", in order; a new member is a new row.
struct Member {
    const char* key;
    Json (*build)(const Probed&);
};

constexpr Member kMembers[] = {
    {"CpuRecord", CpuJson},
    {"StepRecord", StepJson},
    {"SpeedRecord", SpeedJson},
    {"L1CacheStatRecord", [](const Probed& p) { return CacheJson(p.l1); }},
    {"L2CacheStatRecord", [](const Probed& p) { return CacheJson(p.l2); }},
    {"L3CacheStat", [](const Probed& p) { return Given(p.l3); }},
    {"StdFlagsRecord", [](const Probed& p) { return FlagsJson(p.std, kStdFlags); }},
    {"ExtFlagsRecord", [](const Probed& p) { return FlagsJson(p.ext, kExtFlags); }},
    {"FidVidRecord", FidVidJson},
    {"RetCPUCount", [](const Probed& p) { return Json(p.count); }},
    {"RetCPUIDSup", [](const Probed& p) { return Json(p.cpuid != 0); }},
    {"RetWinType", [](const Probed& p) { return Json(p.winType != 0); }},
};

}  // namespace

int WriteJsonReport(Library& library, std::ostream& out, std::ostream& err) {
    Probed p;
    const bool ok = library.copy(TORVEK_ROUTINE(RetCPU), p.cpu) &&
                    library.copy(TORVEK_ROUTINE(RetStep), p.step) &&
                    library.copy(TORVEK_ROUTINE(RetSpeed), p.speed, int32_t{0}) &&
                    library.copy(TORVEK_ROUTINE(RetL1CacheStat), p.l1) &&
                    library.copy(TORVEK_ROUTINE(RetL2CacheStat), p.l2) &&
                    library.copy(TORVEK_ROUTINE(RetStdFlags), p.std) &&
                    library.copy(TORVEK_ROUTINE(RetExtFlags), p.ext) &&
                    library.copy(TORVEK_ROUTINE(RetFIDVID), p.fidVid);
    const auto l3 = library.call(TORVEK_ROUTINE(RetL3CacheStat));
    const auto count = library.call(TORVEK_ROUTINE(RetCPUCount));
    const auto cpuid = library.call(TORVEK_ROUTINE(RetCPUIDSup));
    const auto winType = library.call(TORVEK_ROUTINE(RetWinType));
    if (!ok || !l3 || !count || !cpuid || !winType) {
        err << "torvek: " << library.lastError() << '\n';
        return 1;
    }
    p.l3 = *l3;
    p.count = *count;
    p.cpuid = *cpuid;
    p.winType = *winType;

    Json j;
    j["Schema"] = kJsonSchema;
    for (const Member& m : kMembers) j[m.key] = m.build(p);
    out << j.dump(2) << '\n';
    return 0;
}

}  // namespace torvek::viewer
