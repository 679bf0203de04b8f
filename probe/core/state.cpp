#include "probe/core/state.h"

#include <utility>

namespace torvek::probe {

ProbeState::ProbeState(std::unique_ptr<platform::Platform> p) : platform(std::move(p)) {
    clock.manufacturingId = -1;
    bindTexts();
}

void ProbeState::bindTexts() {
    cpu.Vendor = vendorText.c_str();
    cpu.Name = nameText.c_str();
    cpu.BrandString = brandText.c_str();
    cpu.Type = typeText.c_str();
    cpu.Package = packageText.c_str();
    step.Revision = revisionText.c_str();
    step.Process = processText.c_str();
    speed.BusText = busText.c_str();
    for (CacheStatRecord* rec : {&l1, &l2}) {
        rec->DataSize = "";
        rec->CodeSize = "";
        rec->Ratio = "";
        for (CacheEntry& e : rec->Entries) {
            e.Text = "";
            e.Assoc = "";
        }
    }
}

}  // namespace torvek::probe
