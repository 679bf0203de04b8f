// The library routines the viewer calls, each failing on its own (a missing library or routine
// fails only the call that names it). Records arrive already converted into the viewer's types.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "viewer/core/library.h"
#include "viewer/core/viewer_state.h"

namespace torvek::viewer {

class ProbeApi {
  public:
    virtual ~ProbeApi() = default;
    virtual bool RetCPU(CpuInfo& out) = 0;
    virtual std::optional<int32_t> RetCPUIDSup() = 0;
    virtual std::optional<uint8_t> RetWinType() = 0;
    virtual bool RetSpeed(SpeedInfo& out, int32_t remeasure) = 0;
    virtual bool RetStep(StepInfo& out) = 0;
    virtual bool RetL1CacheStat(CacheInfo& out) = 0;
    virtual bool RetL2CacheStat(CacheInfo& out) = 0;
    virtual std::optional<std::string> RetL3CacheStat() = 0;
    virtual bool RetStdFlags(StdFlagsRecord& out) = 0;
    virtual bool RetExtFlags(ExtFlagsRecord& out) = 0;
    virtual bool RetFIDVID(FidVidRecord& out) = 0;
    virtual bool SetFID(int32_t code) = 0;
    virtual bool SetVID(int32_t code) = 0;
    virtual std::optional<int32_t> RetCPUCount() = 0;
    virtual bool SetCPU(int32_t index) = 0;
    virtual bool DrvUnload() = 0;
    virtual bool SaveTXT(int32_t argument) = 0;
    // Not exported by this system's library: the call fails.
    virtual bool RetAPICID(std::array<uint8_t, 8>& out) = 0;
};

// The routines of the probe library, bound by name at their first call.
class LibraryProbe : public ProbeApi {
  public:
    // machineFile: the machine the library describes (empty: the library's own choice).
    explicit LibraryProbe(std::string fileName = kLibraryFile, std::string machineFile = {});

    bool RetCPU(CpuInfo& out) override;
    std::optional<int32_t> RetCPUIDSup() override;
    std::optional<uint8_t> RetWinType() override;
    bool RetSpeed(SpeedInfo& out, int32_t remeasure) override;
    bool RetStep(StepInfo& out) override;
    bool RetL1CacheStat(CacheInfo& out) override;
    bool RetL2CacheStat(CacheInfo& out) override;
    std::optional<std::string> RetL3CacheStat() override;
    bool RetStdFlags(StdFlagsRecord& out) override;
    bool RetExtFlags(ExtFlagsRecord& out) override;
    bool RetFIDVID(FidVidRecord& out) override;
    bool SetFID(int32_t code) override;
    bool SetVID(int32_t code) override;
    std::optional<int32_t> RetCPUCount() override;
    bool SetCPU(int32_t index) override;
    bool DrvUnload() override;
    bool SaveTXT(int32_t argument) override;
    bool RetAPICID(std::array<uint8_t, 8>& out) override;

    Library& library() { return library_; }

  private:
    Library library_;
};

}  // namespace torvek::viewer
