// The register driver channel: service life cycle, device requests, MSR, port and PCI access.
#pragma once

#include <cstdint>
#include <string>

#include "probe/core/state.h"

namespace torvek::probe {

bool ReadMsr(ProbeState& s, uint32_t index, uint32_t* low, uint32_t* high);
bool WriteMsr(ProbeState& s, uint32_t index, const uint32_t* low, const uint32_t* high);
bool ReadPort32(ProbeState& s, uint32_t port, uint32_t* value);
bool WritePort32(ProbeState& s, uint32_t port, uint32_t value);
// A configuration register through the ports; 0xFF when the ports cannot be used.
uint32_t ReadPciConfig(ProbeState& s, uint32_t bus, uint32_t device, uint32_t function,
                       uint32_t reg);
// The same; false when the ports cannot be used (*value then stays as it was).
bool ReadPciConfigValue(ProbeState& s, uint32_t bus, uint32_t device, uint32_t function,
                        uint32_t reg, uint32_t* value);
// Why the last register or port access failed, in a few words for a report ("no msr device
// (/dev/cpu/0/msr)", "not in the machine profile").
std::string RegisterFailure(ProbeState& s);

bool OpenDevice(ProbeState& s);
int RemoveService(ProbeState& s, const std::string& name);
int InstallService(ProbeState& s, const std::string& path, const std::string& name);
bool LoadDriver(ProbeState& s, const std::string& file32, const std::string& file64,
                const std::string& name);

// Static initialisation at load: on the NT family, remove a left-over service, load the driver,
// keep its handle, then scan the PCI bus.
void StartDriverAndBus(ProbeState& s);
// DrvUnload: stop and remove the service, close the device.
void UnloadDriver(ProbeState& s);

}  // namespace torvek::probe
