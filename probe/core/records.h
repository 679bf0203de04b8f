// Records handed across the library boundary. Layouts are part of the interface: a host declares
// the same structures. Text fields point to NUL-terminated single-byte texts owned by the library.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef const char* TorvekText;

struct CpuRecord {
    TorvekText Vendor;
    TorvekText Name;
    TorvekText BrandString;
    TorvekText Type;
    TorvekText Package;
    int32_t RevisionMajor;
    int32_t RevisionMinor;
    int16_t PlatformId;
};

struct StepRecord {
    int16_t Stepping;
    int16_t Model;
    int16_t Family;
    int16_t ExtStepping;
    int16_t ExtModel;
    int16_t ExtFamily;
    int16_t BrandId;
    int16_t BrandSub;
    TorvekText Revision;
    TorvekText Process;
};

struct SpeedRecord {
    float CoreClock;
    float BusClock;
    float Multiplier;
    float PrRating;
    float MaxMultiplier;
    float MinMultiplier;
    TorvekText BusText;
};

struct CacheEntry {
    TorvekText Text;
    TorvekText Assoc;
    int16_t Count;
};

// Entry slots of CacheStatRecord::Entries.
enum CacheSlot {
    kCodeCache = 0,
    kCodeTlb1 = 1,
    kCodeTlb2 = 2,
    kDataCache = 3,
    kDataTlb1 = 4,
    kDataTlb2 = 5,
};

struct CacheStatRecord {
    TorvekText DataSize;
    TorvekText CodeSize;
    CacheEntry Entries[6];
    int16_t CodeLineSize;
    int16_t DataLineSize;
    int16_t CodeLinesPerTag;
    int16_t DataLinesPerTag;
    TorvekText Ratio;
};

struct StdFlagsRecord {
    int16_t FPU, VME, DE, PSE, TSC, MSR, PAE, MCE, CX8, APIC, SEP, MTRR, PGE, TM, MCA, CMOV, PAT,
        PSE36, PSN, CLFSH, DS, ACPI, MMX, FXSR, SSE, SSE2, SSE3, SS, HTT, HttOrThermal, FidControl,
        PBE, MONITOR, DSCPL, EIST, TM2, CNXTID, CX16, XTPR;
};

struct ExtFlagsRecord {
    int16_t SYSCALL, MP, MMX, MMXExt, ThreeDNow, ThreeDNowExt, LM, NX, XD, ExtEcx20;
};

struct FidVidRecord {
    int32_t MaxFid;
    int32_t CurrentFid;
    int32_t StartFid;
    int32_t MaxVid;
    int32_t CurrentVid;
    int32_t StartVid;
};

struct PciDeviceRecord {
    uint32_t Bus;
    uint32_t Device;
    uint32_t Function;
    uint32_t VendorId;
    uint32_t DeviceId;
    uint32_t RevisionId;
    uint32_t ClassCode;
    uint32_t SubClassCode;
    uint32_t SubsystemId;
    uint32_t SubsystemVendorId;
    uint32_t Config[64];
};

}  // extern "C"

constexpr int16_t kYes = -1;
constexpr int16_t kNo = 0;

static_assert(sizeof(StdFlagsRecord) == 78);
static_assert(sizeof(ExtFlagsRecord) == 20);
static_assert(sizeof(FidVidRecord) == 24);
static_assert(sizeof(PciDeviceRecord) == 296);
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(CpuRecord) == 32);
static_assert(sizeof(StepRecord) == 24);
static_assert(sizeof(SpeedRecord) == 28);
static_assert(sizeof(CacheEntry) == 12);
static_assert(sizeof(CacheStatRecord) == 92);
#endif
