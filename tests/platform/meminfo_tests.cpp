// The "KEY: N kB" lines of /proc/meminfo and /proc/self/status.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/native_util.h"

namespace torvek::platform {
namespace {

TEST(MeminfoBytes, PlainCountsOnlyAndNeverAWrappedOne) {
    struct Case {
        const char* text;
        const char* key;
        uint64_t bytes;
    };
    const Case cases[] = {
        {"\nMemTotal:        8141308 kB\nMemFree: 1 kB\n", "MemTotal", 8141308ull * 1024},
        {"\nMemFree: 1 kB\nMemAvailable:\t 2 kB\n", "MemAvailable", 2048},
        {"\nVmSize:\t  123456 kB\n", "VmSize", 123456ull * 1024},
        {"\nMemTotalX: 5 kB\n", "MemTotal", 0},   // another key
        {"\nXMemTotal: 5 kB\n", "MemTotal", 0},   // another key
        {"\nMemTotal: -5 kB\n", "MemTotal", 0},   // no count, not 2^64 - 5 kB
        {"\nMemTotal: kB\n", "MemTotal", 0},      // no count
        {"\nMemTotal:\n 7 kB\n", "MemTotal", 0},  // nothing on its line
        {"\nMemTotal: 18014398509481983 kB\n", "MemTotal", 18014398509481983ull * 1024},
        {"\nMemTotal: 18014398509481984 kB\n", "MemTotal", 0},  // bytes beyond 64 bits
        {"\nMemTotal: 99999999999999999999999 kB\n", "MemTotal", 0},
        {"", "MemTotal", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MeminfoBytes(c.text, c.key), c.bytes) << c.text;
    }
}

}  // namespace
}  // namespace torvek::platform
