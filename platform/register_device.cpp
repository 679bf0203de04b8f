#include "platform/register_device.h"

#include <array>

#include "platform/le_bytes.h"
#include "platform/registers.h"

namespace torvek::platform {

namespace {

bool Send(Device* device, const DeviceRequest& request, const uint8_t* in, uint8_t* out,
          uint32_t* returned) {
    *returned = 0;
    if (device == nullptr) return false;
    return device->control(request.code, in, request.inSize, out, request.outSize, returned);
}

}  // namespace

bool SendReadMsr(Device* device, uint32_t index, uint32_t* low, uint32_t* high,
                 uint32_t* returned) {
    std::array<uint8_t, kReadMsr.inSize> in{};
    std::array<uint8_t, kReadMsr.outSize> out{};
    Put32(in.data(), 0, index);
    const bool ok = Send(device, kReadMsr, in.data(), out.data(), returned);
    if (*returned > 0) {
        *high = Get32(out.data(), 0);
        *low = Get32(out.data(), 4);
    }
    return ok;
}

bool SendWriteMsr(Device* device, uint32_t index, uint32_t low, uint32_t high) {
    std::array<uint8_t, kWriteMsr.inSize> in{};
    std::array<uint8_t, kWriteMsr.outSize> out{};
    Put32(in.data(), 0, index);
    Put32(in.data(), 4, low);
    Put32(in.data(), 8, high);
    uint32_t returned = 0;
    return Send(device, kWriteMsr, in.data(), out.data(), &returned);
}

bool SendReadPort(Device* device, uint32_t port, uint32_t* value, uint32_t* returned) {
    std::array<uint8_t, kReadPort.inSize> in{};
    std::array<uint8_t, kReadPort.outSize> out{};
    Put32(in.data(), 0, port);
    const bool ok = Send(device, kReadPort, in.data(), out.data(), returned);
    if (*returned > 0) *value = Get32(out.data(), 0);
    return ok;
}

bool SendWritePort(Device* device, uint32_t port, uint32_t value) {
    std::array<uint8_t, kWritePort.inSize> in{};
    std::array<uint8_t, kWritePort.outSize> out{};
    Put32(in.data(), 0, port);
    Put32(in.data(), 4, value);
    uint32_t returned = 0;
    return Send(device, kWritePort, in.data(), out.data(), &returned);
}

bool RegisterDevice::control(uint32_t code, const void* in, uint32_t inSize, void* out,
                             uint32_t outSize, uint32_t* returned) {
    if (returned != nullptr) *returned = 0;
    if (in == nullptr || returned == nullptr) return false;
    if (code == kReadMsr.code) {
        if (inSize < kReadMsr.inSize || out == nullptr || outSize < kReadMsr.outSize) return false;
        uint64_t value = 0;
        if (!readMsr(Get32(in, 0), &value)) return false;
        Put32(out, 0, static_cast<uint32_t>(value >> 32));
        Put32(out, 4, static_cast<uint32_t>(value));
        *returned = kReadMsr.outSize;
        return true;
    }
    if (code == kWriteMsr.code) {
        if (inSize < kWriteMsr.inSize || Get32(in, 0) != kMsrFidVidControl) return false;
        return writeMsr(kMsrFidVidControl, uint64_t{Get32(in, 8)} << 32 | Get32(in, 4));
    }
    if (code == kReadPort.code) {
        if (inSize < kReadPort.inSize || out == nullptr || outSize < kReadPort.outSize) {
            return false;
        }
        const uint32_t port = Get32(in, 0);
        uint32_t value = 0;
        if (port == kPciAddressPort) {
            value = addressLatch_;
        } else if (port != kPciDataPort) {
            return false;
        } else if ((addressLatch_ & 0x80000000u) == 0) {
            value = 0xFFFFFFFFu;  // no configuration cycle: nothing answers
        } else if (!readConfig((addressLatch_ >> 8) & 0xFFFF, addressLatch_ & 0xFC, &value)) {
            return false;
        }
        Put32(out, 0, value);
        *returned = kReadPort.outSize;
        return true;
    }
    if (code == kWritePort.code) {
        if (inSize < kWritePort.inSize || Get32(in, 0) != kPciAddressPort) return false;
        addressLatch_ = Get32(in, 4);
        return true;
    }
    return false;
}

}  // namespace torvek::platform
