#pragma once

#include "Section.h"

namespace rq::wide
{
// True when this build carries the four-lane path and the processor can run it.
bool available() noexcept;

// Four independent cascades of two sections, one per lane, with each lane's
// arithmetic and rounding exactly processPair's: lane k runs first[k] then
// second[k] on in[k] into out[k]. Call only when available() is true.
void processCascades (Section* const first[4], Section* const second[4], const float* const in[4],
                      float* const out[4], int n) noexcept;

// Set by the four-lane translation unit: whether it was compiled for the wide registers.
extern const bool compiledWide;
} // namespace rq::wide
