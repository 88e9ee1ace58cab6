#pragma once

namespace rq::mix
{
// The smoothed mix controls of one sample, rounded to single precision.
struct Levels
{
    float replaceBlend = 1.0f; // 1: the drum is high-passed at the crossover
    float sourceLevel = 1.0f;  // 0 under SOLO
    float mixLevel = 1.0f;     // level of the generated hit on top of the source
    float outputGain = 1.0f;
    float engagedBlend = 1.0f; // 0: the input passes untouched
};

// One output sample from the input, its crossover high-pass and the generated hit.
inline float apply (float in, float highPassed, float generated, const Levels& l) noexcept
{
    const float source = in + (highPassed - in) * l.replaceBlend;
    const float wet = (source * l.sourceLevel + generated * l.mixLevel) * l.outputGain;
    if (l.engagedBlend >= 1.0f)
        return wet;
    if (l.engagedBlend > 0.0f)
        return in + (wet - in) * l.engagedBlend;
    return in; // bit-exact bypass
}
} // namespace rq::mix
