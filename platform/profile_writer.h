// Writes a machine profile as text in the format parseProfile reads (docs/machine-profiles.md).
#pragma once

#include <string>

#include "platform/profile.h"

namespace torvek::platform {

// The profile as text; parseProfile gives back the same profile. A name is written on one line
// (line breaks become blanks) without its leading blanks; a name of blanks only is left out.
std::string writeProfile(const MachineProfile& profile);

}  // namespace torvek::platform
