// The library loaded and unloaded again and again, as a host that binds it by name may do: every
// load must give back what it took. Under LeakSanitizer the test asks for a leak check at once.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "probe/core/records.h"

#if defined(__SANITIZE_ADDRESS__)
#define TORVEK_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVEK_LSAN 1
#endif
#endif
#ifdef TORVEK_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(LibraryCycle, LoadUseAndUnloadTwentyTimesLeavesNothingBehind) {
    // Two emulated processors, so the cycle also switches processors and writes the report.
    const std::string machine = std::string(TORVEK_MACHINES) + "/opteron-sledgehammer-dual.profile";
    ASSERT_EQ(setenv("TORVEK_MACHINE", machine.c_str(), 1), 0);
    const std::string dir = ::testing::TempDir() + "torvek-cycle-" + std::to_string(getpid());
    const std::string mkdir = "mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(mkdir.c_str()), 0);
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (int round = 0; round < 20; ++round) {
        void* lib = dlopen(TORVEK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        auto myName = reinterpret_cast<const char* (*)()>(dlsym(lib, "MyName"));
        auto retCpu = reinterpret_cast<CpuRecord* (*)(CpuRecord*)>(dlsym(lib, "RetCPU"));
        auto setCpu = reinterpret_cast<void (*)(int32_t)>(dlsym(lib, "SetCPU"));
        auto saveTxt = reinterpret_cast<uint8_t (*)(int32_t)>(dlsym(lib, "SaveTXT"));
        auto unload = reinterpret_cast<int32_t (*)()>(dlsym(lib, "DrvUnload"));
        ASSERT_TRUE(myName && retCpu && setCpu && saveTxt && unload);
        for (int i = 0; i < 3; ++i) ASSERT_NE(myName(), nullptr);
        CpuRecord cpu{};
        retCpu(&cpu);
        EXPECT_STREQ(cpu.Vendor, "AuthenticAMD");
        setCpu(1);
        saveTxt(0);
        unload();
        ASSERT_EQ(dlclose(lib), 0);
    }
    ASSERT_EQ(chdir(before), 0);
    unsetenv("TORVEK_MACHINE");
    const std::string rm = "rm -rf '" + dir + "'";
    EXPECT_EQ(std::system(rm.c_str()), 0);
#ifdef TORVEK_LSAN
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "leaks after the load/unload cycle";
#endif
}

}  // namespace
