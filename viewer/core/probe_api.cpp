#include "viewer/core/probe_api.h"

#include <cstring>
#include <utility>

namespace torvek::viewer {

namespace {

// Copies a record through its export and converts it; out is left alone when the call fails.
template <typename Record, typename Info, typename... A>
bool CopyConverted(Library& library, const char* name, Info& out, A... args) {
    Record record{};
    if (!library.copy(name, record, args...)) return false;
    out = Convert(record);
    return true;
}

}  // namespace

LibraryProbe::LibraryProbe(std::string fileName) : library_(std::move(fileName)) {}

bool LibraryProbe::RetCPU(CpuInfo& out) {
    return CopyConverted<CpuRecord>(library_, "RetCPU", out);
}

std::optional<int32_t> LibraryProbe::RetCPUIDSup() {
    return library_.call<int32_t>("RetCPUIDSup");
}

std::optional<uint8_t> LibraryProbe::RetWinType() {
    return library_.call<uint8_t>("RetWinType");
}

bool LibraryProbe::RetSpeed(SpeedInfo& out, int32_t remeasure) {
    return CopyConverted<SpeedRecord>(library_, "RetSpeed", out, remeasure);
}

bool LibraryProbe::RetStep(StepInfo& out) {
    return CopyConverted<StepRecord>(library_, "RetStep", out);
}

bool LibraryProbe::RetL1CacheStat(CacheInfo& out) {
    return CopyConverted<CacheStatRecord>(library_, "RetL1CacheStat", out);
}

bool LibraryProbe::RetL2CacheStat(CacheInfo& out) {
    return CopyConverted<CacheStatRecord>(library_, "RetL2CacheStat", out);
}

std::optional<std::string> LibraryProbe::RetL3CacheStat() {
    const auto text = library_.call<const char*>("RetL3CacheStat");
    if (!text) return std::nullopt;
    return Ansi(*text);
}

bool LibraryProbe::RetStdFlags(StdFlagsRecord& out) {
    StdFlagsRecord record{};
    if (!library_.copy("RetStdFlags", record)) return false;
    out = record;
    return true;
}

bool LibraryProbe::RetExtFlags(ExtFlagsRecord& out) {
    ExtFlagsRecord record{};
    if (!library_.copy("RetExtFlags", record)) return false;
    out = record;
    return true;
}

bool LibraryProbe::RetFIDVID(FidVidRecord& out) {
    FidVidRecord record{};
    if (!library_.copy("RetFIDVID", record)) return false;
    out = record;
    return true;
}

bool LibraryProbe::SetFID(int32_t code) {
    return library_.call<int32_t>("SetFID", code).has_value();
}

bool LibraryProbe::SetVID(int32_t code) {
    return library_.call<int32_t>("SetVID", code).has_value();
}

std::optional<int32_t> LibraryProbe::RetCPUCount() {
    return library_.call<int32_t>("RetCPUCount");
}

bool LibraryProbe::SetCPU(int32_t index) {
    return library_.callVoid("SetCPU", index);
}

bool LibraryProbe::DrvUnload() {
    return library_.call<int32_t>("DrvUnload").has_value();
}

bool LibraryProbe::SaveTXT(int32_t argument) {
    return library_.call<uint8_t>("SaveTXT", argument).has_value();
}

bool LibraryProbe::RetAPICID(std::array<uint8_t, 8>& out) {
    // Bound by name like every other routine; the 8 bytes come back as one 64-bit value.
    const auto value = library_.call<uint64_t>("RetAPICID");
    if (!value) return false;
    std::memcpy(out.data(), &*value, out.size());
    return true;
}

}  // namespace torvek::viewer
