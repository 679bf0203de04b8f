// The library's one set of records and global state for the processor it describes.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "probe/core/leaf2.h"
#include "probe/core/records.h"
#include "probe/core/text_buffer.h"

namespace torvek::probe {

// Raw CPUID values kept by the acquisition.
struct RawCpuid {
    uint32_t leaf1Eax = 0, leaf1Ebx = 0, leaf1Ecx = 0, leaf1Edx = 0;
    uint32_t extMaxEax = 0;  // extended leaf 0x80000000 EAX
    uint32_t ext1Eax = 0, ext1Ebx = 0, ext1Ecx = 0, ext1Edx = 0;
    std::array<uint32_t, 4> ext5{};  // extended leaf 0x80000005 EAX, EBX, ECX, EDX
    std::array<uint32_t, 3> ext6{};  // extended leaf 0x80000006 EAX, EBX, ECX
    uint32_t ext7Edx = 0;
    std::array<char, 13> vendor{};    // 12 characters and a NUL
    std::array<uint8_t, 48> brand{};  // brand string bytes (not terminated when all 48 are used)
};

// The register driver channel.
struct DriverState {
    std::unique_ptr<platform::Device> kept;  // the device opened at load
    platform::Device* current = nullptr;     // the device requests go to
    // Whether the last register or port read of any kind failed or returned no bytes: set by
    // every read (clock snapshot, FID/VID status, text report, PCI configuration), read by the
    // multiplier decoding.
    bool lastReadFailed = false;
};

// A 64-bit model-specific register as its two halves.
struct MsrValue {
    uint32_t low = 0;   // EAX
    uint32_t high = 0;  // EDX
};

// The clock registers as the last snapshot left them; a register a pass does not read keeps what
// an earlier pass read (zero at load).
struct ClockSnapshot {
    // The clock configuration register the multiplier is decoded from: 0x2A (Intel), 0xC0010015
    // (AMD families 6 and 15; RetFIDVID reads it again on family 15) or 0xC0000087 (AMD K6-2+
    // and K6-III+). On Intel register 0x17 is read into it first.
    MsrValue config;
    // The clock status register: 0x2C (Pentium 4), 0xC0010042 (AMD with frequency-ID control;
    // RetFIDVID reads it again), 0xC0010011 (the first Athlons) or 0x17 (Pentium M).
    MsrValue status;
    int32_t manufacturingId = -1;    // low half of 0xC001001E; -1 until read
    int platformBit49 = 0;           // bit 49 of register 0x17
    int platformIdBits = 0;          // bits 52..50 of register 0x17
    bool msr17ReadThisPass = false;  // register 0x17 was actually read in the current pass
};

// Texts and values of the cache decoding.
struct CacheState {
    int l2SizeKb = 0;
    int l3SizeKb = 0;
    bool l3Decoded = false;  // an Intel decode has run: the level-3 text exists
    std::string l3Text;
    // Storage of the formatted cache record texts, each kept once; addresses stay valid.
    std::deque<std::string> texts;
    // Every level-2 ratio text ever built; earlier ones stay valid.
    std::deque<std::string> ratioTexts;
    // Working slots of the Intel decode, kept between passes: instruction and data slots (0 the
    // level-1 cache, 1 and up the TLBs in descriptor order), level 2, trace cache, and the last
    // leaf-2 registers as bytes. An empty slot has kind kNone.
    std::array<Leaf2Descriptor, 16> codeSlots{};
    std::array<Leaf2Descriptor, 16> dataSlots{};
    Leaf2Descriptor l2Slot{};
    Leaf2Descriptor traceSlot{};
    std::array<uint8_t, 16> leaf2{};
};

struct ProbeState {
    explicit ProbeState(std::unique_ptr<platform::Platform> p);
    ProbeState(const ProbeState&) = delete;
    ProbeState& operator=(const ProbeState&) = delete;

    std::unique_ptr<platform::Platform> platform;

    // Records handed out by the exports.
    CpuRecord cpu{};
    StepRecord step{};
    SpeedRecord speed{};
    CacheStatRecord l1{};
    CacheStatRecord l2{};
    StdFlagsRecord stdFlags{};
    ExtFlagsRecord extFlags{};
    FidVidRecord fidVid{};

    // Room of each record text (the terminating NUL comes on top).
    TextBuffer<12> vendorText;
    TextBuffer<50> nameText;
    TextBuffer<53> brandText;
    TextBuffer<22> typeText;
    TextBuffer<23> packageText;
    TextBuffer<6> revisionText;
    TextBuffer<5> processText;
    TextBuffer<13> busText;

    RawCpuid raw;
    bool isIntel = false;
    bool isAmd = false;

    DriverState driver;
    ClockSnapshot clock;
    CacheState cache;
    std::vector<PciDeviceRecord> pciDevices;
    // Why functions of the bus could not be read by the last scan; empty when all could.
    std::string pciFailure;

    // Buffers handed out by MyName; released with the state.
    std::deque<std::array<char, 75>> notices;

    // Points the record text fields at the buffers (empty texts).
    void bindTexts();
};

}  // namespace torvek::probe
