// Reads a machine through Platform into a profile that the emulated platform replays: the CPUID
// leaves of every logical processor, the model-specific registers the library reads (where they
// can be read), the PCI configuration spaces of the functions the library's scan finds, the
// operating-system and memory fields and the measured clock.
#pragma once

#include "platform/platform.h"
#include "platform/profile.h"

namespace torvek::platform {

// The model-specific registers the library reads, in the order they are captured.
inline constexpr uint32_t kCapturedMsrs[] = {0x00000017, 0x0000002A, 0x0000002C, 0x0000008B,
                                             0xC0000087, 0xC0010011, 0xC0010015, 0xC001001E,
                                             0xC0010041, 0xC0010042};

// Captures the machine. Leaves the process affinity as it found it.
MachineProfile captureMachine(Platform& platform);

}  // namespace torvek::platform
