// The records of the interface (torvek.h) with the library's own names for their constants.
#pragma once

#include <cstdint>

#include "torvek.h"

constexpr int16_t kYes = TORVEK_YES;
constexpr int16_t kNo = TORVEK_NO;

// Entry slots of CacheStatRecord::Entries.
enum CacheSlot {
    kCodeCache = TORVEK_CODE_CACHE,
    kCodeTlb1 = TORVEK_CODE_TLB1,
    kCodeTlb2 = TORVEK_CODE_TLB2,
    kDataCache = TORVEK_DATA_CACHE,
    kDataTlb1 = TORVEK_DATA_TLB1,
    kDataTlb2 = TORVEK_DATA_TLB2,
};

// One PCI function found by the scan at load, with its whole configuration header; the text
// report lists them. The library's own: not part of the interface.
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

static_assert(sizeof(PciDeviceRecord) == 296);
