// Frequency and voltage control of an emulated AMD K7 or K8 processor.
//
// A write of the control register 0xC0010041 with a start bit set begins a change: the pending
// bit (bit 31) of the status register 0xC0010042 reads as set for a few reads, then the current
// FID and/or VID fields of the status register take the requested codes and the time-stamp
// counter runs at the new multiplier times the bus clock. The bus clock is the machine's clock
// divided by the multiplier of the current FID at the time of the write.
#pragma once

#include <cstdint>
#include <map>

#include "platform/registers.h"

namespace torvek::platform {

class EmulatedMachine;

class FidVidEmulation {
  public:
    static constexpr uint32_t kControl = kMsrFidVidControl;
    static constexpr uint32_t kStatus = kMsrFidVidStatus;
    // Reads of the status register that still show the change as pending.
    static constexpr int kPendingReads = 3;

    // After a successful write of the control register of processor cpu.
    void controlWritten(EmulatedMachine& m, int cpu, uint64_t value);
    // Before the status register of processor cpu is handed out: advances a pending change.
    void statusRead(EmulatedMachine& m, int cpu);

    // The multiplier of a FID code: family 6 from the K7 FID table, family 15 code / 2 + 4;
    // 0 for other families.
    static double multiplierOf(int family, uint32_t fid);

  private:
    struct Change {
        int readsLeft = 0;
        bool fid = false, vid = false;
        uint32_t fidCode = 0, vidCode = 0;
        uint32_t fidMask = 0x3F;
        double newClockMhz = 0;  // 0: the clock stays
    };
    std::map<int, Change> pending_;  // by processor index
};

}  // namespace torvek::platform
