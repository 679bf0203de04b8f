// Dumps of other tools come from users' files: the importers must answer any bytes with a
// profile or one error, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dump_import.h"
#include "platform/profile_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = torvek::platform::importDump(text, "fuzz");
    if (parsed.error.has_value() == parsed.profile.has_value()) __builtin_trap();
    if (parsed.profile && parsed.profile->cpus.empty()) __builtin_trap();
    if (parsed.profile) {
        for (const auto& cpu : parsed.profile->cpus) {
            // Every processor answers CPUID; a register has a value or failed, never both.
            if (cpu.leaves.empty()) __builtin_trap();
            for (uint32_t index : cpu.failedMsrs) {
                if (cpu.msrs.count(index) != 0) __builtin_trap();
            }
        }
        // What --save-machine writes of it reads back as the same machine.
        const std::string saved = torvek::platform::writeProfile(*parsed.profile);
        const auto again = torvek::platform::parseProfile(saved, "saved");
        if (!again.profile) __builtin_trap();
        if (torvek::platform::writeProfile(*again.profile) != saved) __builtin_trap();
    }
    return 0;
}
