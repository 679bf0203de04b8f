// The answers of the extension interface's queries (torvek.h), from the probe state.
#pragma once

#include "probe/core/state.h"
#include "torvek.h"

namespace torvek::probe {

// The processor the records describe: count, signature, family, model, stepping, vendor, brand.
torvek_processor_info DescribeProcessor(ProbeState& s);

// The family and model as the processor's documentation numbers them: the base family plus the
// extended family (leaf 1 EAX bits 27..20) when the base family is 15; the base model plus the
// extended model (bits 19..16) times 16 when the base family is 6 or 15.
uint32_t DisplayFamily(uint32_t leaf1Eax);
uint32_t DisplayModel(uint32_t leaf1Eax);

}  // namespace torvek::probe
