// Reads a machine through Platform into a profile that the emulated platform replays: the CPUID
// leaves of every logical processor, the model-specific registers the library reads (where they
// can be read), the PCI configuration spaces of the functions the library's scan finds, the
// operating-system and memory fields and the measured clock.
#pragma once

#include "platform/platform.h"
#include "platform/profile.h"

namespace torvek::platform {

// Captures the machine. Leaves the process affinity as it found it.
MachineProfile captureMachine(Platform& platform);

}  // namespace torvek::platform
