// Dumps of other tools come from users' files: the importers must answer any bytes with a
// profile or one error, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dump_import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = torvek::platform::importDump(text, "fuzz");
    if (parsed.error.has_value() == parsed.profile.has_value()) __builtin_trap();
    if (parsed.profile && parsed.profile->cpus.empty()) __builtin_trap();
    return 0;
}
