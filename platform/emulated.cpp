#include "platform/emulated.h"

#include <cmath>
#include <utility>

#include "platform/devices.h"
#include "platform/native_util.h"
#include "platform/registers.h"

namespace torvek::platform {

namespace {
constexpr int64_t kCounterFrequency = 1'000'000;  // the virtual performance counter counts µs
}

EmulatedMachine::EmulatedMachine(MachineProfile profile) : profile_(std::move(profile)) {
    if (profile_.cpus.empty()) profile_.cpus.emplace_back();
    clockMhz_ = profile_.clockMhz;
}

bool EmulatedMachine::cpuidSupported() {
    return profile_.hasCpuid;
}

CpuidRegs EmulatedMachine::cpuid(uint32_t leaf, uint32_t subleaf) {
    const auto& leaves = currentCpu().leaves;
    if (auto it = leaves.find({leaf, subleaf}); it != leaves.end()) return it->second;
    // A leaf recorded only at sub-leaf 0 does not look at the sub-leaf.
    auto first = leaves.lower_bound({leaf, 0});
    if (first != leaves.end() && first->first == std::make_pair(leaf, 0u)) {
        auto next = std::next(first);
        if (next == leaves.end() || next->first.first != leaf) return first->second;
    }
    return {};
}

void EmulatedMachine::advanceUs(uint64_t us) {
    nowUs_ += us;
}

uint64_t EmulatedMachine::readTsc() {
    const double elapsed = static_cast<double>(nowUs_ - tscBaseUs_);
    return static_cast<uint64_t>(std::llround(tscBase_ + elapsed * clockMhz_));
}

void EmulatedMachine::setClockMhz(double mhz) {
    tscBase_ = static_cast<double>(readTsc());
    tscBaseUs_ = nowUs_;
    clockMhz_ = mhz;
}

int64_t EmulatedMachine::performanceCounter() {
    return static_cast<int64_t>(nowUs_) * kCounterFrequency / 1'000'000;
}
int64_t EmulatedMachine::performanceFrequency() {
    return kCounterFrequency;
}

uint32_t EmulatedMachine::tickCountMs() {
    advanceUs(1000);
    return static_cast<uint32_t>(nowUs_ / 1000);
}

void EmulatedMachine::sleepMs(uint32_t ms) {
    advanceUs(uint64_t{ms} * 1000);
}

bool EmulatedMachine::setAffinityMask(uint64_t mask) {
    const size_t n = profile_.cpus.size();
    const uint64_t all = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    if (mask == 0 || (mask & ~all) != 0) return false;
    mask_ = mask;
    int first = 0;
    while (((mask >> first) & 1) == 0) ++first;
    current_ = first;
    return true;
}

bool EmulatedMachine::runOn(int n) {
    if (n < 0 || static_cast<size_t>(n) >= profile_.cpus.size()) return false;
    mask_ = n < kMaskProcessors ? uint64_t{1} << n : 0;
    current_ = n;
    return true;
}

uint64_t EmulatedMachine::affinityMask() {
    return mask_;
}
int EmulatedMachine::currentProcessor() {
    return current_;
}
int EmulatedMachine::processorCount() {
    return static_cast<int>(profile_.cpus.size());
}

std::optional<VersionInfo> EmulatedMachine::version() {
    if (profile_.versionFails) return std::nullopt;
    VersionInfo v = profile_.version;
    // The 95/98/Me family reports major and minor version in the high word of the build number.
    if (v.platformId == 1 && v.build <= 0xFFFF)
        v.build |= (v.major & 0xFF) << 24 | (v.minor & 0xFF) << 16;
    return v;
}

int EmulatedMachine::isWow64() {
    return profile_.wow64;
}
std::string EmulatedMachine::executablePath() {
    return NativeExecutablePath();
}
MemoryStatus EmulatedMachine::memoryStatus() {
    return profile_.memory.value_or(MemoryStatus{});
}

bool EmulatedMachine::readMsr(uint32_t index, uint64_t* value) {
    const auto& msrs = currentCpu().msrs;
    auto it = msrs.find(index);
    if (it == msrs.end() || currentCpu().failedMsrs.count(index) != 0) return false;
    if (index == FidVidEmulation::kStatus) fidVid_.statusRead(*this, current_);
    *value = it->second;
    return true;
}

bool EmulatedMachine::writeMsr(uint32_t index, uint64_t value) {
    auto& msrs = currentCpu().msrs;
    auto it = msrs.find(index);
    if (it == msrs.end() || currentCpu().failedMsrs.count(index) != 0) return false;
    it->second = value;
    if (index == FidVidEmulation::kControl) fidVid_.controlWritten(*this, current_, value);
    return true;
}

std::unique_ptr<ServiceManager> EmulatedMachine::openServiceManager() {
    return createEmulatedServiceManager(*this);
}

std::unique_ptr<Device> EmulatedMachine::openDevice(const std::string& name) {
    return createEmulatedDevice(*this, name);
}

std::string EmulatedMachine::registerFailure() {
    if (profile_.versionFails) return "no register access (the system's version is unknown)";
    if (profile_.version.platformId == 2) return "the register driver is not running";
    return "not in the machine profile";
}

bool EmulatedMachine::callGateMsr(bool write, uint32_t index, uint32_t* low, uint32_t* high) {
    // Only the 95/98/Me family reaches ring 0 this way.
    if (profile_.versionFails || profile_.version.platformId == 2) return false;
    if (!write) {
        uint64_t v = 0;
        if (!readMsr(index, &v)) return false;
        *low = static_cast<uint32_t>(v);
        *high = static_cast<uint32_t>(v >> 32);
        return true;
    }
    if (index != kMsrFidVidControl) return false;  // the only register the library writes
    return writeMsr(index, uint64_t{*high} << 32 | *low);
}

std::optional<std::vector<uint8_t>> EmulatedMachine::readSharedMemory(const std::string& name,
                                                                      size_t size) {
    return ReadPosixSharedMemory(name, size);
}

std::unique_ptr<Platform> createEmulatedPlatform(MachineProfile profile) {
    return std::make_unique<EmulatedMachine>(std::move(profile));
}

}  // namespace torvek::platform
