#pragma once

#include "NoiseSource.h"

namespace rq::wide
{
// noise::fillWhiteAndPink() on the AVX2 path: the six pink poles share one register,
// and the pink sums run eight samples at a time, each in nextPink's order. Every
// output bit is the same. Call only when available() is true.
void fillWhiteAndPink (NoiseSource& n, float* white, float* pink, int count) noexcept;
} // namespace rq::wide
