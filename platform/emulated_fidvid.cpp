#include "platform/emulated_fidvid.h"

#include <array>

#include "platform/emulated.h"

namespace torvek::platform {

namespace {

constexpr uint64_t kPendingBit = uint64_t{1} << 31;
constexpr uint64_t kFidStart = uint64_t{1} << 16;  // family 6: FID change; family 15: the change
constexpr uint64_t kVidStart = uint64_t{1} << 17;  // family 6: VID change

// Multipliers of the K7 FID codes.
constexpr std::array<double, 32> kK7FidRatios = {
    11, 11.5, 12, 12.5, 5,  5.5,  6,  6.5, 7,  7.5, 8,  8.5,  9,  9.5, 10, 10.5,
    3,  19,   4,  20,   13, 13.5, 14, 21,  15, 22,  16, 16.5, 17, 18,  23, 24};

int FamilyOf(EmulatedMachine& m) {
    return static_cast<int>((m.cpuid(1, 0).eax >> 8) & 0xF);
}

}  // namespace

double FidVidEmulation::multiplierOf(int family, uint32_t fid) {
    if (family == 6) return kK7FidRatios[fid & 0x1F];
    if (family == 15) return (fid & 0x3F) / 2.0 + 4;
    return 0;
}

void FidVidEmulation::controlWritten(EmulatedMachine& m, int cpu, uint64_t value) {
    const int family = FamilyOf(m);
    if (family != 6 && family != 15) return;
    auto& msrs = m.currentCpu().msrs;
    auto status = msrs.find(kStatus);
    if (status == msrs.end()) return;
    // Pending without a change of ours: the processor never finishes; nothing new starts.
    if ((status->second & kPendingBit) != 0 && pending_.count(cpu) == 0) return;

    Change change;
    const auto low = static_cast<uint32_t>(value);
    change.fidCode = low & 0x3F;
    change.vidCode = (low >> 8) & 0x1F;
    if (family == 6) {
        change.fidMask = 0x1F;
        change.fid = (value & kFidStart) != 0;
        change.vid = (value & kVidStart) != 0;
    } else {
        change.fid = change.vid = (value & kFidStart) != 0;
    }
    if (!change.fid && !change.vid) return;

    if (change.fid) {
        const double oldRatio = multiplierOf(family, static_cast<uint32_t>(status->second));
        const double newRatio = multiplierOf(family, change.fidCode);
        if (oldRatio > 0 && newRatio > 0 && m.clockMhz() > 0)
            change.newClockMhz = m.clockMhz() / oldRatio * newRatio;
    }
    change.readsLeft = kPendingReads;
    pending_[cpu] = change;
    status->second |= kPendingBit;
    // The start bits do not stay set: a later write starts only what it asks for.
    msrs[kControl] = value & ~(kFidStart | kVidStart);
}

void FidVidEmulation::statusRead(EmulatedMachine& m, int cpu) {
    auto it = pending_.find(cpu);
    if (it == pending_.end()) return;
    Change& change = it->second;
    if (change.readsLeft > 0) {
        --change.readsLeft;
        return;
    }
    auto& msrs = m.currentCpu().msrs;
    auto status = msrs.find(kStatus);
    if (status != msrs.end()) {
        uint64_t v = status->second & ~kPendingBit;
        if (change.fid) v = (v & ~uint64_t{change.fidMask}) | change.fidCode;
        if (change.vid) v = (v & ~(uint64_t{0x1F} << 32)) | (uint64_t{change.vidCode} << 32);
        status->second = v;
    }
    if (change.newClockMhz > 0) m.setClockMhz(change.newClockMhz);
    pending_.erase(it);
}

}  // namespace torvek::platform
