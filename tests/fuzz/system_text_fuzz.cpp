// Texts the system hands the platform layer and the viewer: /proc/meminfo and /proc/self/status
// lines, /etc/os-release and the kernel release. Any bytes give a value or the fallback, never a
// crash, and a byte count is always whole kB.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_util.h"
#include "viewer/windows/system_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string withFeed = "\n" + std::string(text);
    for (const char* key : {"MemTotal", "MemAvailable", "CommitLimit", "Committed_AS", "VmSize"}) {
        const uint64_t bytes = torvek::platform::MeminfoBytes(withFeed, key);
        if (bytes % 1024 != 0) __builtin_trap();
    }
    // The first line as the kernel release, the rest as os-release.
    const size_t cut = text.find('\n');
    const std::string_view release = text.substr(0, cut == std::string_view::npos ? size : cut);
    const auto record = torvek::viewer::LinuxOsVersion(text, release);
    if (record.Name.empty() || record.Version.rfind("Linux", 0) != 0) __builtin_trap();
    for (char c : record.Name + record.Build) {
        if (c < 32 || c > 126) __builtin_trap();
    }
    return 0;
}
