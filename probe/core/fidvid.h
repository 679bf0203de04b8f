// AMD FID/VID control.
#pragma once

#include <cstdint>

#include "probe/core/state.h"

namespace torvek::probe {

void RefreshFidVid(ProbeState& s);
void ChangeFid(ProbeState& s, int32_t code);
void ChangeVid(ProbeState& s, int32_t code);

}  // namespace torvek::probe
