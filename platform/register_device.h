// The register device: the driver service that provides it, its name, its four requests with
// their buffers, the PCI configuration ports behind the port requests, and the one decoder of the
// requests that both register devices (native and emulated) share.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace torvek::platform {

inline constexpr const char* kDriverService = "CrystalCpuInfo";
inline constexpr const char* kDriverFile32 = "CpuInfo.sys";
inline constexpr const char* kDriverFile64 = "CpuInfo64.sys";
inline constexpr const char* kDriverDevice = "\\\\.\\CrystalCpuInfo";

// A device request. Every buffer field is a little-endian 32-bit value.
struct DeviceRequest {
    uint32_t code;
    uint32_t inSize;
    uint32_t outSize;
};
// In: register index. Out: the high half (EDX), then the low half (EAX).
inline constexpr DeviceRequest kReadMsr{0x9C402604, 4, 8};
// In: register index, low half, high half. Out: 4 bytes, not used.
inline constexpr DeviceRequest kWriteMsr{0x9C402608, 12, 4};
// In: port. Out: the 32-bit value read.
inline constexpr DeviceRequest kReadPort{0x9C402610, 4, 4};
// In: port, value. Out: 4 bytes, not used.
inline constexpr DeviceRequest kWritePort{0x9C402614, 8, 4};

// PCI configuration mechanism #1: the address written to 0xCF8 (bit 31 enables it; bus in bits
// 23..16, device 15..11, function 10..8, register 7..2) selects what 0xCFC reads.
inline constexpr uint32_t kPciAddressPort = 0xCF8;
inline constexpr uint32_t kPciDataPort = 0xCFC;

// The requests as a host sends them. Each returns whether the request succeeded; *returned gets
// the bytes the device wrote back (0 with no device). A read stores its values only when bytes
// came back.
bool SendReadMsr(Device* device, uint32_t index, uint32_t* low, uint32_t* high, uint32_t* returned);
bool SendWriteMsr(Device* device, uint32_t index, uint32_t low, uint32_t high);
bool SendReadPort(Device* device, uint32_t port, uint32_t* value, uint32_t* returned);
bool SendWritePort(Device* device, uint32_t port, uint32_t value);

// A register device: decodes the four requests over the registers a backend reaches, and keeps
// the address latched at port 0xCF8. Only the FID/VID control register takes writes, and only
// the two configuration ports answer port requests.
class RegisterDevice : public Device {
  public:
    bool control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned) final;

  protected:
    // The model-specific registers of the processor the process runs on.
    virtual bool readMsr(uint32_t index, uint64_t* value) = 0;
    virtual bool writeMsr(uint32_t index, uint64_t value) = 0;
    // The configuration register at offset (a multiple of 4) of a function, given as
    // bus << 8 | device << 3 | function; a function that is not there reads as all ones. False
    // when the register cannot be read.
    virtual bool readConfig(uint32_t function, uint32_t offset, uint32_t* value) = 0;

  private:
    uint32_t addressLatch_ = 0;  // the value last written to port 0xCF8
};

}  // namespace torvek::platform
