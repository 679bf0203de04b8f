#include "viewer/core/probe_api.h"

#include <cstring>
#include <utility>

namespace torvek::viewer {

namespace {

// Copies a record through its routine and converts it; out is left alone when the call fails.
template <typename Function, typename Info, typename... A>
bool CopyConverted(Library& library, Routine<Function> routine, Info& out, A... args) {
    std::remove_pointer_t<std::invoke_result_t<Function, std::nullptr_t, A...>> record{};
    if (!library.copy(routine, record, args...)) return false;
    out = Convert(record);
    return true;
}

// Records the viewer keeps as they come.
template <typename Function, typename Record>
bool CopyRecord(Library& library, Routine<Function> routine, Record& out) {
    Record record{};
    if (!library.copy(routine, record)) return false;
    out = record;
    return true;
}

}  // namespace

LibraryProbe::LibraryProbe(std::string fileName, std::string machineFile)
    : library_(std::move(fileName), std::move(machineFile)) {}

bool LibraryProbe::RetCPU(CpuInfo& out) {
    return CopyConverted(library_, TORVEK_ROUTINE(RetCPU), out);
}

std::optional<int32_t> LibraryProbe::RetCPUIDSup() {
    return library_.call(TORVEK_ROUTINE(RetCPUIDSup));
}

std::optional<uint8_t> LibraryProbe::RetWinType() {
    return library_.call(TORVEK_ROUTINE(RetWinType));
}

bool LibraryProbe::RetSpeed(SpeedInfo& out, int32_t remeasure) {
    return CopyConverted(library_, TORVEK_ROUTINE(RetSpeed), out, remeasure);
}

bool LibraryProbe::RetStep(StepInfo& out) {
    return CopyConverted(library_, TORVEK_ROUTINE(RetStep), out);
}

bool LibraryProbe::RetL1CacheStat(CacheInfo& out) {
    return CopyConverted(library_, TORVEK_ROUTINE(RetL1CacheStat), out);
}

bool LibraryProbe::RetL2CacheStat(CacheInfo& out) {
    return CopyConverted(library_, TORVEK_ROUTINE(RetL2CacheStat), out);
}

std::optional<std::string> LibraryProbe::RetL3CacheStat() {
    const auto text = library_.call(TORVEK_ROUTINE(RetL3CacheStat));
    if (!text) return std::nullopt;
    return Ansi(*text);
}

bool LibraryProbe::RetStdFlags(StdFlagsRecord& out) {
    return CopyRecord(library_, TORVEK_ROUTINE(RetStdFlags), out);
}

bool LibraryProbe::RetExtFlags(ExtFlagsRecord& out) {
    return CopyRecord(library_, TORVEK_ROUTINE(RetExtFlags), out);
}

bool LibraryProbe::RetFIDVID(FidVidRecord& out) {
    return CopyRecord(library_, TORVEK_ROUTINE(RetFIDVID), out);
}

bool LibraryProbe::SetFID(int32_t code) {
    return library_.call(TORVEK_ROUTINE(SetFID), code).has_value();
}

bool LibraryProbe::SetVID(int32_t code) {
    return library_.call(TORVEK_ROUTINE(SetVID), code).has_value();
}

std::optional<int32_t> LibraryProbe::RetCPUCount() {
    return library_.call(TORVEK_ROUTINE(RetCPUCount));
}

bool LibraryProbe::SetCPU(int32_t index) {
    return library_.call(TORVEK_ROUTINE(SetCPU), index);
}

bool LibraryProbe::DrvUnload() {
    return library_.call(TORVEK_ROUTINE(DrvUnload)).has_value();
}

bool LibraryProbe::SaveTXT(int32_t argument) {
    return library_.call(TORVEK_ROUTINE(SaveTXT), argument).has_value();
}

bool LibraryProbe::RetAPICID(std::array<uint8_t, 8>& out) {
    // Not in the library's header (this system's library does not export it): bound by name like
    // every other routine, its 8 bytes coming back as one 64-bit value.
    const auto value = library_.call(Routine<uint64_t (*)()>{"RetAPICID"});
    if (!value) return false;
    std::memcpy(out.data(), &*value, out.size());
    return true;
}

}  // namespace torvek::viewer
