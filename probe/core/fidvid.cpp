// Placeholder until this subject is built.
#include "probe/core/fidvid.h"

namespace torvek::probe {

void RefreshFidVid(ProbeState&) {}
void ChangeFid(ProbeState&, int32_t) {}
void ChangeVid(ProbeState&, int32_t) {}

}  // namespace torvek::probe
