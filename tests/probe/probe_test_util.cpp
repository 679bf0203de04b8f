#include "probe_test_util.h"

#include "probe/core/driver.h"

namespace torvek::test {

std::unique_ptr<probe::ProbeState> LoadedProbe(std::unique_ptr<platform::Platform> p) {
    auto s = std::make_unique<probe::ProbeState>(std::move(p));
    probe::StartDriverAndBus(*s);
    probe::InitialisationPass(*s);
    return s;
}

}  // namespace torvek::test
