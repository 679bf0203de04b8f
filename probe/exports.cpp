// The library's exported routines (torvek.h): thin wrappers over the one probe state of this
// process. No exception leaves a routine: a routine whose work fails returns what it returns when
// there is nothing to report.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "probe/core/cache.h"
#include "probe/core/cpuid.h"
#include "probe/core/driver.h"
#include "probe/core/fidvid.h"
#include "probe/core/processor_info.h"
#include "probe/core/state.h"
#include "probe/core/system.h"
#include "probe/identify/passes.h"
#include "probe/identify/report.h"
#include "torvek.h"

using torvek::probe::ProbeState;

namespace {

// The probe state, made at the first call of any routine: until then a host may choose the
// machine it describes. It lives until the library is unloaded.
class Library {
  public:
    static Library& Instance() {
        static Library library;
        return library;
    }

    ProbeState& Probe() {
        if (!state_) {
            const std::string file =
                machine_.value_or(torvek::platform::MachineFileFromEnvironment());
            auto state = std::make_unique<ProbeState>(torvek::platform::createPlatform(file));
            torvek::probe::RunLoadSequence(*state);
            torvek::probe::TellProcessorsLeftOut(*state, std::cerr);
            state_ = std::move(state);
        }
        return *state_;
    }

    bool Started() const { return state_ != nullptr; }
    void UseMachine(std::string file) { machine_ = std::move(file); }

  private:
    std::optional<std::string> machine_;  // empty: the one TORVEK_MACHINE names, if any
    std::unique_ptr<ProbeState> state_;
};

// Runs work on the probe state; failure is the result when the work throws.
template <typename Result, typename Work>
Result Guarded(Result failure, Work&& work) noexcept {
    try {
        return work(Library::Instance().Probe());
    } catch (...) {
        return failure;
    }
}

template <typename Record>
Record* CopyOut(Record* out, const Record& record) {
    if (out != nullptr) std::memcpy(out, &record, sizeof(Record));
    return out;
}

// Fills the caller's sized structure with the part of full that fits in its size.
template <typename Info>
int32_t FillSized(Info* out, const Info& full) {
    uint32_t size = 0;
    if (out == nullptr) return TORVEK_EINVAL;
    std::memcpy(&size, out, sizeof size);
    if (size < sizeof size) return TORVEK_EINVAL;
    const uint32_t filled = std::min<uint32_t>(size, sizeof(Info));
    std::memcpy(reinterpret_cast<char*>(out) + sizeof size,
                reinterpret_cast<const char*>(&full) + sizeof size, filled - sizeof size);
    std::memcpy(out, &filled, sizeof filled);
    return TORVEK_OK;
}

// The notice MyName hands out: 62 characters in a 75-byte buffer.
constexpr char kNotice[] = "TORVEK probe library - identifies Intel and AMD x86 processors";
static_assert(sizeof(kNotice) - 1 == 62);

}  // namespace

int32_t RetCPUIDSup() noexcept {
    return Guarded(int32_t{0}, [](ProbeState& s) {
        return torvek::probe::CpuidSupported(s) ? int32_t{-1} : int32_t{0};
    });
}

CpuRecord* RetCPU(CpuRecord* out) noexcept {
    return Guarded(out, [out](ProbeState& s) { return CopyOut(out, s.cpu); });
}

StepRecord* RetStep(StepRecord* out) noexcept {
    return Guarded(out, [out](ProbeState& s) { return CopyOut(out, s.step); });
}

SpeedRecord* RetSpeed(SpeedRecord* out, int32_t remeasure) noexcept {
    return Guarded(out, [out, remeasure](ProbeState& s) {
        if (remeasure != 0) torvek::probe::RemeasureSpeed(s);
        return CopyOut(out, s.speed);
    });
}

CacheStatRecord* RetL1CacheStat(CacheStatRecord* out) noexcept {
    return Guarded(out, [out](ProbeState& s) { return CopyOut(out, s.l1); });
}

CacheStatRecord* RetL2CacheStat(CacheStatRecord* out) noexcept {
    return Guarded(out, [out](ProbeState& s) {
        torvek::probe::BuildL2Ratio(s);
        return CopyOut(out, s.l2);
    });
}

const char* RetL3CacheStat() noexcept {
    return Guarded(static_cast<const char*>(nullptr),
                   [](ProbeState& s) { return torvek::probe::L3CacheText(s); });
}

StdFlagsRecord* RetStdFlags(StdFlagsRecord* out) noexcept {
    return Guarded(out, [out](ProbeState& s) { return CopyOut(out, s.stdFlags); });
}

ExtFlagsRecord* RetExtFlags(ExtFlagsRecord* out) noexcept {
    return Guarded(out, [out](ProbeState& s) { return CopyOut(out, s.extFlags); });
}

FidVidRecord* RetFIDVID(FidVidRecord* out) noexcept {
    return Guarded(out, [out](ProbeState& s) {
        torvek::probe::RefreshFidVid(s);
        return CopyOut(out, s.fidVid);
    });
}

int32_t SetFID(int32_t code) noexcept {
    return Guarded(int32_t{0}, [code](ProbeState& s) {
        torvek::probe::ChangeFid(s, code);
        return int32_t{0};
    });
}

int32_t SetVID(int32_t code) noexcept {
    return Guarded(int32_t{0}, [code](ProbeState& s) {
        torvek::probe::ChangeVid(s, code);
        return int32_t{0};
    });
}

int32_t RetCPUCount() noexcept {
    return Guarded(int32_t{1}, [](ProbeState& s) { return torvek::probe::ProcessorCount(s); });
}

void SetCPU(int32_t index) noexcept {
    Guarded(0, [index](ProbeState& s) {
        torvek::probe::SelectProcessor(s, index);
        return 0;
    });
}

uint8_t RetWinType() noexcept {
    return Guarded(uint8_t{0}, [](ProbeState& s) {
        return torvek::probe::IsWow64(s) != 0 ? uint8_t{1} : uint8_t{0};
    });
}

uint8_t SaveTXT(int32_t argument) noexcept {
    return Guarded(uint8_t{1}, [argument](ProbeState& s) {
        torvek::probe::WriteTextReport(s, argument);
        return uint8_t{1};
    });
}

int32_t DrvUnload() noexcept {
    return Guarded(int32_t{-1}, [](ProbeState& s) {
        torvek::probe::UnloadDriver(s);
        return int32_t{-1};
    });
}

const char* MyName() noexcept {
    return Guarded(static_cast<const char*>(nullptr), [](ProbeState& s) {
        // Every call hands out a new buffer; the library keeps them until it unloads.
        auto& buffer = s.notices.emplace_back();
        buffer.fill('\0');
        std::memcpy(buffer.data(), kNotice, sizeof(kNotice));
        return static_cast<const char*>(buffer.data());
    });
}

// --- the extension interface
// ----------------------------------------------------------------------

uint32_t torvek_interface_version() noexcept {
    return TORVEK_INTERFACE_VERSION;
}

int32_t torvek_use_machine(const char* path) noexcept {
    try {
        Library& library = Library::Instance();
        if (library.Started()) return TORVEK_ESTATE;
        library.UseMachine(path != nullptr ? path : "");
        return TORVEK_OK;
    } catch (...) {
        return TORVEK_EFAIL;
    }
}

int32_t torvek_get_processor_info(torvek_processor_info* info) noexcept {
    if (info == nullptr) return TORVEK_EINVAL;
    return Guarded(int32_t{TORVEK_EFAIL}, [info](ProbeState& s) {
        return FillSized(info, torvek::probe::DescribeProcessor(s));
    });
}
