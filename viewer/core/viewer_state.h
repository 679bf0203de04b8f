// The viewer's own copies of the library's records, kept for the whole run. Texts are converted
// into the viewer's strings as soon as a record arrives, so later library calls never change what
// the windows show until the next refresh.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "torvek.h"
#include "viewer/core/fidvid_tables.h"
#include "viewer/core/format.h"
#include "viewer/windows/system_sources.h"

namespace torvek::viewer {

struct CpuInfo {
    std::string Vendor, Name, BrandString, Type, Package;
    int32_t RevisionMajor = 0;
    int32_t RevisionMinor = 0;
    int16_t PlatformId = 0;
};

struct StepInfo {
    int16_t Stepping = 0, Model = 0, Family = 0, ExtStepping = 0, ExtModel = 0, ExtFamily = 0,
            BrandId = 0, BrandSub = 0;
    std::string Revision, Process;
};

struct SpeedInfo {
    float CoreClock = 0, BusClock = 0, Multiplier = 0, PrRating = 0, MaxMultiplier = 0,
          MinMultiplier = 0;
    std::string BusText;
};

struct CacheEntryInfo {
    std::string Text, Assoc;
    int16_t Count = 0;
};

struct CacheInfo {
    std::string DataSize, CodeSize;
    std::array<CacheEntryInfo, 6> Entries{};
    int16_t CodeLineSize = 0, DataLineSize = 0, CodeLinesPerTag = 0, DataLinesPerTag = 0;
    std::string Ratio;
};

CpuInfo Convert(const CpuRecord& record);
StepInfo Convert(const StepRecord& record);
SpeedInfo Convert(const SpeedRecord& record);
CacheInfo Convert(const CacheStatRecord& record);

struct ViewerState {
    CpuInfo Cpu;
    StepInfo Step;
    SpeedInfo Speed;
    CacheInfo L1Cache, L2Cache;
    std::string L3Cache;
    StdFlagsRecord StdFlags{};
    ExtFlagsRecord ExtFlags{};
    OsVersionRecord OsVersion;
    MemoryStatusRecord Memory;
    Mbm5Snapshot Mbm;
    Bool16 MbmLoaded = kFalse;
    Bool16 Is64BitWindows = kFalse;
    std::array<uint8_t, 8> ApicRecord{};
    FidVidRecord FidVid{};
    FidVidTables Tables;
};

}  // namespace torvek::viewer
