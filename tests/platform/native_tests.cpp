#include <gtest/gtest.h>

#include "platform/platform.h"

namespace torvek::platform {
namespace {

TEST(NativeMachine, AnswersWithoutSpecialDevices) {
    auto p = createNativePlatform();
    EXPECT_FALSE(p->isEmulated());
    EXPECT_TRUE(p->cpuidSupported());
    EXPECT_GE(p->cpuid(0, 0).eax, 1u);
    EXPECT_GE(p->processorCount(), 1);
    const uint64_t mask = p->affinityMask();
    EXPECT_NE(mask, 0u);
    EXPECT_TRUE(p->setAffinityMask(1));
    EXPECT_EQ(p->currentProcessor(), 0);
    EXPECT_FALSE(p->setAffinityMask(0));
    EXPECT_TRUE(p->runOn(0));
    EXPECT_EQ(p->currentProcessor(), 0);
    EXPECT_FALSE(p->runOn(-1));
    EXPECT_FALSE(p->runOn(kMaxProcessors));
    EXPECT_TRUE(p->setAffinityMask(mask));
    ASSERT_TRUE(p->version().has_value());
    EXPECT_EQ(p->version()->platformId, 2u);
    EXPECT_EQ(p->isWow64(), sizeof(void*) == 4 ? 1 : 0);
    const MemoryStatus m = p->memoryStatus();
    EXPECT_GT(m.totalPhys, 0u);
    EXPECT_LE(m.availPhys, m.totalPhys);
    EXPECT_LE(m.availVirtual, m.totalVirtual);
    EXPECT_FALSE(p->readSharedMemory("/torvek-no-such-segment", 16).has_value());
    uint32_t low = 0, high = 0;
    EXPECT_FALSE(p->callGateMsr(false, 0x10, &low, &high));
}

TEST(NativeMachine, TimeMovesForward) {
    auto p = createNativePlatform();
    const uint32_t t0 = p->tickCountMs();
    const uint64_t tsc0 = p->readTsc();
    const int64_t c0 = p->performanceCounter();
    p->sleepMs(5);
    EXPECT_GE(p->tickCountMs() - t0, 5u);
    EXPECT_GT(p->readTsc(), tsc0);
    EXPECT_GE(p->performanceCounter() - c0, 5 * p->performanceFrequency() / 1000);
    p->raisePriority();  // without the right it simply stays
    p->restorePriority();
}

}  // namespace
}  // namespace torvek::platform
