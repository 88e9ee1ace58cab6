#include "HitDetector.h"

#include <algorithm>
#include <cmath>

namespace rq::detector
{
namespace
{
float follower (double seconds, double fs)
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * fs)));
}

int samplesFor (double seconds, double fs)
{
    return static_cast<int> (std::round (seconds * fs));
}

} // namespace

void prepare (HitDetector& d, double fs)
{
    d.fastAttack = follower (0.0001, fs);
    d.fastRelease = follower (0.015, fs);
    d.velocityAttack = follower (0.001, fs);
    d.velocityRelease = follower (0.015, fs);
    d.referenceDecay = static_cast<float> (std::pow (10.0, -0.3 / fs));
    d.holdLength = samplesFor (1.0, fs);
    d.refractoryLength = samplesFor (0.04, fs);
    d.velocityWindow = samplesFor (0.005, fs);
    d.history.assign (static_cast<size_t> (std::max (samplesFor (0.002, fs), 1)), 0.0f);
    clear (d);
}

void clear (HitDetector& d) noexcept
{
    d.fastEnvelope = 0.0f;
    d.velocityEnvelope = 0.0f;
    d.reference = floorLevel;
    d.holdCounter = 0;
    std::fill (d.history.begin(), d.history.end(), 0.0f);
    d.historyIndex = 0;
    d.refractoryCounter = 0;
    d.velocityCounter = 0;
    d.armed = true;
    d.velocityPeak = 0.0f;
    d.hitPeak = 0.0f;
}

float thresholdRatioForSens (float sens) noexcept
{
    const float s = sens * 0.01f;
    if (! (s >= 0.0f)) // below zero, or not a number
        return 0.70794576f;
    const double db = 3.0 + 27.0 * static_cast<double> (std::min (s, 1.0f));
    return static_cast<float> (std::pow (10.0, -db / 20.0));
}
} // namespace rq::detector
