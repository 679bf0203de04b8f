// The library's exported routines: thin wrappers over the one probe state of this process.
#include <cstring>
#include <iostream>
#include <memory>

#include "probe/core/cache.h"
#include "probe/core/clock.h"
#include "probe/core/cpuid.h"
#include "probe/core/driver.h"
#include "probe/core/fidvid.h"
#include "probe/core/records.h"
#include "probe/core/state.h"
#include "probe/core/system.h"
#include "probe/identify/amd_names.h"
#include "probe/identify/package.h"
#include "probe/identify/report.h"

using torvek::probe::ProbeState;

namespace {

// The probe state lives from library load to unload.
struct LoadedLibrary {
    std::unique_ptr<ProbeState> state;

    LoadedLibrary() : state(std::make_unique<ProbeState>(torvek::platform::createPlatform())) {
        torvek::probe::StartDriverAndBus(*state);
        torvek::probe::InitialisationPass(*state);
        torvek::probe::TellProcessorsLeftOut(*state, std::cerr);
    }
};

LoadedLibrary gLibrary;

ProbeState& Probe() {
    return *gLibrary.state;
}

template <typename Record>
Record* CopyOut(Record* out, const Record& record) {
    if (out != nullptr) std::memcpy(out, &record, sizeof(Record));
    return out;
}

// The notice MyName hands out: 62 characters in a 75-byte buffer.
constexpr char kNotice[] = "TORVEK probe library - identifies Intel and AMD x86 processors";
static_assert(sizeof(kNotice) - 1 == 62);

}  // namespace

#define TORVEK_EXPORT extern "C" __attribute__((visibility("default")))

TORVEK_EXPORT int32_t RetCPUIDSup() {
    return torvek::probe::CpuidSupported(Probe()) ? -1 : 0;
}

TORVEK_EXPORT CpuRecord* RetCPU(CpuRecord* out) {
    return CopyOut(out, Probe().cpu);
}

TORVEK_EXPORT StepRecord* RetStep(StepRecord* out) {
    return CopyOut(out, Probe().step);
}

TORVEK_EXPORT SpeedRecord* RetSpeed(SpeedRecord* out, int32_t remeasure) {
    ProbeState& s = Probe();
    if (remeasure != 0) {
        const int family = s.step.Family;
        if ((s.isAmd && family >= 5) || (s.isIntel && family >= 6)) {
            torvek::probe::SnapshotClockMsrs(s);
            torvek::probe::DecodeMultiplier(s);
        }
        torvek::probe::MeasureClock(s);
        if (s.isAmd && family == 15) {
            torvek::probe::NameAmdK8(s, s.cache.l2SizeKb);
        } else {
            torvek::probe::DescribePackageAndBus(s, family, s.step.Model, s.step.Stepping,
                                                 static_cast<int>(s.raw.leaf1Ebx & 0xFF),
                                                 s.cache.l2SizeKb, s.packageText, s.cpu.PlatformId);
        }
    }
    return CopyOut(out, s.speed);
}

TORVEK_EXPORT CacheStatRecord* RetL1CacheStat(CacheStatRecord* out) {
    return CopyOut(out, Probe().l1);
}

TORVEK_EXPORT CacheStatRecord* RetL2CacheStat(CacheStatRecord* out) {
    torvek::probe::BuildL2Ratio(Probe());
    return CopyOut(out, Probe().l2);
}

TORVEK_EXPORT const char* RetL3CacheStat() {
    return torvek::probe::L3CacheText(Probe());
}

TORVEK_EXPORT StdFlagsRecord* RetStdFlags(StdFlagsRecord* out) {
    return CopyOut(out, Probe().stdFlags);
}

TORVEK_EXPORT ExtFlagsRecord* RetExtFlags(ExtFlagsRecord* out) {
    return CopyOut(out, Probe().extFlags);
}

TORVEK_EXPORT FidVidRecord* RetFIDVID(FidVidRecord* out) {
    torvek::probe::RefreshFidVid(Probe());
    return CopyOut(out, Probe().fidVid);
}

TORVEK_EXPORT int32_t SetFID(int32_t code) {
    torvek::probe::ChangeFid(Probe(), code);
    return 0;
}

TORVEK_EXPORT int32_t SetVID(int32_t code) {
    torvek::probe::ChangeVid(Probe(), code);
    return 0;
}

TORVEK_EXPORT int32_t RetCPUCount() {
    return torvek::probe::ProcessorCount(Probe());
}

TORVEK_EXPORT void SetCPU(int32_t index) {
    torvek::probe::SelectProcessor(Probe(), index);
}

TORVEK_EXPORT uint8_t RetWinType() {
    return torvek::probe::IsWow64(Probe()) != 0 ? 1 : 0;
}

TORVEK_EXPORT uint8_t SaveTXT(int32_t argument) {
    torvek::probe::WriteTextReport(Probe(), argument);
    return 1;
}

TORVEK_EXPORT int32_t DrvUnload() {
    torvek::probe::UnloadDriver(Probe());
    return -1;
}

TORVEK_EXPORT const char* MyName() {
    // Every call hands out a new buffer; the library keeps them until it unloads.
    auto& buffer = Probe().notices.emplace_back();
    buffer.fill('\0');
    std::memcpy(buffer.data(), kNotice, sizeof(kNotice));
    return buffer.data();
}
