// Register device and service manager implementations behind Platform.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace torvek::platform {

class EmulatedMachine;

// Native Linux: devRoot and sysRoot are "/dev" and "/sys" except in tests.
std::unique_ptr<ServiceManager> createNativeServiceManager(const std::string& devRoot,
                                                           const std::string& sysRoot);
std::unique_ptr<Device> createNativeDevice(const std::string& name, const std::string& devRoot,
                                           const std::string& sysRoot);

std::unique_ptr<ServiceManager> createEmulatedServiceManager(EmulatedMachine& machine);
std::unique_ptr<Device> createEmulatedDevice(EmulatedMachine& machine, const std::string& name);

}  // namespace torvek::platform
