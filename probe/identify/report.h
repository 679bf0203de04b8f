// The text report "Output.txt".
#pragma once

#include <cstdint>
#include <string>

#include "probe/core/records.h"
#include "probe/core/state.h"

namespace torvek::probe {

// Writes "Output.txt" in the current directory: every processor's section, then the PCI list.
void WriteTextReport(ProbeState& s, int32_t argument);

// Pieces of a processor section and of the PCI list, each appended to text with "\n" line ends.
// The instruction-set line from leaf 1 EDX and ECX and extended leaf 0x80000001 EDX.
void AppendInstructionSets(std::string& text, uint32_t edx, uint32_t ecx, uint32_t extEdx);
// The clock lines after "CPU Speed:"; none when the multiplier is 0.
void AppendMultiplierLines(std::string& text, const SpeedRecord& speed, bool amdFamily15);
// One device of the PCI list with its configuration dump.
void AppendPciDevice(std::string& text, const PciDeviceRecord& device);

}  // namespace torvek::probe
