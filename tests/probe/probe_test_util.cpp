#include "probe_test_util.h"

#include <sstream>

#include "probe/core/system.h"
#include "probe/identify/passes.h"

namespace torvek::test {

std::unique_ptr<probe::ProbeState> LoadedProbe(std::unique_ptr<platform::Platform> p) {
    auto s = std::make_unique<probe::ProbeState>(std::move(p));
    probe::RunLoadSequence(*s);
    return s;
}

std::string RecordsText(probe::ProbeState& s) {
    std::ostringstream o;
    auto text = [&](const char* t) { o << (t != nullptr ? t : "(null)") << '|'; };
    auto bytes = [&](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i) o << int{static_cast<const uint8_t*>(p)[i]} << ',';
        o << '|';
    };
    const CpuRecord& c = s.cpu;
    for (const char* t : {c.Vendor, c.Name, c.BrandString, c.Type, c.Package}) text(t);
    o << c.RevisionMajor << ' ' << c.RevisionMinor << ' ' << c.PlatformId << '|';
    const StepRecord& st = s.step;
    o << st.Stepping << ' ' << st.Model << ' ' << st.Family << ' ' << st.ExtStepping << ' '
      << st.ExtModel << ' ' << st.ExtFamily << ' ' << st.BrandId << ' ' << st.BrandSub << '|';
    text(st.Revision);
    text(st.Process);
    const SpeedRecord& sp = s.speed;
    o << sp.CoreClock << ' ' << sp.BusClock << ' ' << sp.Multiplier << ' ' << sp.PrRating << ' '
      << sp.MaxMultiplier << ' ' << sp.MinMultiplier << '|';
    text(sp.BusText);
    for (const CacheStatRecord* r : {&s.l1, &s.l2}) {
        text(r->DataSize);
        text(r->CodeSize);
        for (const CacheEntry& e : r->Entries) {
            text(e.Text);
            text(e.Assoc);
            o << e.Count << '|';
        }
        o << r->CodeLineSize << ' ' << r->DataLineSize << ' ' << r->CodeLinesPerTag << ' '
          << r->DataLinesPerTag << '|';
        text(r->Ratio);
    }
    o << s.cache.l3Text << '|';
    bytes(&s.stdFlags, sizeof s.stdFlags);
    bytes(&s.extFlags, sizeof s.extFlags);
    bytes(&s.fidVid, sizeof s.fidVid);
    o << probe::ProcessorCount(s);
    return o.str();
}

}  // namespace torvek::test
