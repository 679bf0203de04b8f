#include "viewer/core/viewer_state.h"

#include "viewer/core/library.h"

namespace torvek::viewer {

CpuInfo Convert(const CpuRecord& r) {
    CpuInfo c;
    c.Vendor = Ansi(r.Vendor);
    c.Name = Ansi(r.Name);
    c.BrandString = Ansi(r.BrandString);
    c.Type = Ansi(r.Type);
    c.Package = Ansi(r.Package);
    c.RevisionMajor = r.RevisionMajor;
    c.RevisionMinor = r.RevisionMinor;
    c.PlatformId = r.PlatformId;
    return c;
}

StepInfo Convert(const StepRecord& r) {
    StepInfo s;
    s.Stepping = r.Stepping;
    s.Model = r.Model;
    s.Family = r.Family;
    s.ExtStepping = r.ExtStepping;
    s.ExtModel = r.ExtModel;
    s.ExtFamily = r.ExtFamily;
    s.BrandId = r.BrandId;
    s.BrandSub = r.BrandSub;
    s.Revision = Ansi(r.Revision);
    s.Process = Ansi(r.Process);
    return s;
}

SpeedInfo Convert(const SpeedRecord& r) {
    SpeedInfo s;
    s.CoreClock = r.CoreClock;
    s.BusClock = r.BusClock;
    s.Multiplier = r.Multiplier;
    s.PrRating = r.PrRating;
    s.MaxMultiplier = r.MaxMultiplier;
    s.MinMultiplier = r.MinMultiplier;
    s.BusText = Ansi(r.BusText);
    return s;
}

CacheInfo Convert(const CacheStatRecord& r) {
    CacheInfo c;
    c.DataSize = Ansi(r.DataSize);
    c.CodeSize = Ansi(r.CodeSize);
    for (size_t i = 0; i < c.Entries.size(); ++i) {
        c.Entries[i].Text = Ansi(r.Entries[i].Text);
        c.Entries[i].Assoc = Ansi(r.Entries[i].Assoc);
        c.Entries[i].Count = r.Entries[i].Count;
    }
    c.CodeLineSize = r.CodeLineSize;
    c.DataLineSize = r.DataLineSize;
    c.CodeLinesPerTag = r.CodeLinesPerTag;
    c.DataLinesPerTag = r.DataLinesPerTag;
    c.Ratio = Ansi(r.Ratio);
    return c;
}

}  // namespace torvek::viewer
