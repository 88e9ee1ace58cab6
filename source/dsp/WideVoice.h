#pragma once

#include "Voice.h"

namespace rq::wide
{
// voice::renderAdding() with both oscillator sines evaluated in one AVX2 register;
// every output bit is the same. Call only when available() is true.
void renderVoiceAdding (Voice& v, const float* thwack, const float* bronkGain, const float* thudGain,
                        const float* thwackGain, const float* velocity, float* out, int n) noexcept;
} // namespace rq::wide
