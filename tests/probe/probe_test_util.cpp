#include "probe_test_util.h"

#include "probe/identify/passes.h"

namespace torvek::test {

std::unique_ptr<probe::ProbeState> LoadedProbe(std::unique_ptr<platform::Platform> p) {
    auto s = std::make_unique<probe::ProbeState>(std::move(p));
    probe::RunLoadSequence(*s);
    return s;
}

}  // namespace torvek::test
