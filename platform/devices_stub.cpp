// Placeholder until the register device is built: no manager, no device.
#include "platform/devices.h"

namespace torvek::platform {

std::unique_ptr<ServiceManager> createNativeServiceManager(const std::string&, const std::string&) {
    return nullptr;
}
std::unique_ptr<Device> createNativeDevice(const std::string&, const std::string&,
                                           const std::string&) {
    return nullptr;
}
std::unique_ptr<ServiceManager> createEmulatedServiceManager(EmulatedMachine&) { return nullptr; }
std::unique_ptr<Device> createEmulatedDevice(EmulatedMachine&, const std::string&) {
    return nullptr;
}

}  // namespace torvek::platform
