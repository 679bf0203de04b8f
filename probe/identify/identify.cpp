// Placeholder until this subject is built.
#include "probe/identify/identify.h"

namespace torvek::probe {

void IdentifyProcessor(ProbeState& s) { s.vendorText.set(s.raw.vendor.data()); }

}  // namespace torvek::probe
