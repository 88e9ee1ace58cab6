#include "BaselineDetector.h"

#include <algorithm>
#include <cmath>

namespace rq::accuracy::baseline
{
namespace
{
float follower (double seconds, double fs) { return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * fs))); }

int samplesFor (double seconds, double fs) { return static_cast<int> (std::round (seconds * fs)); }
} // namespace

void prepare (BaselineDetector& d, double fs, float sens)
{
    d = BaselineDetector {};
    d.fastAttack = follower (0.0001, fs);
    d.fastRelease = follower (0.015, fs);
    d.velocityAttack = follower (0.001, fs);
    d.velocityRelease = follower (0.015, fs);
    d.referenceDecay = static_cast<float> (std::pow (10.0, -0.3 / fs));
    d.holdLength = samplesFor (1.0, fs);
    d.refractoryLength = samplesFor (0.04, fs);
    d.velocityWindow = samplesFor (0.005, fs);
    d.history.assign (static_cast<size_t> (std::max (samplesFor (0.002, fs), 1)), 0.0f);
    d.reference = floorLevel;
    d.thresholdRatio = thresholdRatioForSens (sens);
}

void followReference (BaselineDetector& d, float e) noexcept
{
    if (e >= d.reference)
    {
        d.reference = e;
        d.holdCounter = d.holdLength;
    }
    else if (d.holdCounter > 0)
    {
        --d.holdCounter;
    }
    else
    {
        d.reference = std::max (d.reference * d.referenceDecay, floorLevel);
    }
}

bool step (BaselineDetector& d, float mono) noexcept
{
    const float a = std::abs (mono);
    const float e = d.fastEnvelope = follow (d.fastEnvelope, a, d.fastAttack, d.fastRelease);
    const float v = d.velocityEnvelope = follow (d.velocityEnvelope, a, d.velocityAttack, d.velocityRelease);
    d.hitPeak = std::max (d.hitPeak, e);
    followReference (d, e);

    auto& slot = d.history[static_cast<size_t> (d.historyIndex)];
    const float old = slot;
    slot = e;
    if (++d.historyIndex >= static_cast<int> (d.history.size()))
        d.historyIndex = 0;

    if (d.refractoryCounter > 0)
        --d.refractoryCounter;

    if (d.velocityCounter > 0)
    {
        --d.velocityCounter;
        d.velocityPeak = std::max (d.velocityPeak, v);
    }

    const float threshold = d.reference * d.thresholdRatio;
    const bool hit = d.refractoryCounter == 0 && d.armed && e > threshold && e > floorLevel && e > 2.0f * old;

    if (hit)
    {
        d.refractoryCounter = d.refractoryLength;
        d.armed = false;
        d.velocityPeak = v;
        d.velocityCounter = d.velocityWindow;
        d.hitPeak = e;
        return true;
    }

    // Re-arms once the hit has died 6 dB below its own peak, so ringing drums
    // re-arm between hits.
    if (! d.armed && e < 0.5f * d.hitPeak)
        d.armed = true;

    return false;
}

float thresholdRatioForSens (float sens) noexcept
{
    const float s = sens * 0.01f;
    if (! (s >= 0.0f))
        return 0.70794576f;
    const double db = 3.0 + 27.0 * static_cast<double> (std::min (s, 1.0f));
    return static_cast<float> (std::pow (10.0, -db / 20.0));
}

std::vector<long> detectHits (const std::vector<float>& mono, double fs, float sens)
{
    BaselineDetector d;
    prepare (d, fs, sens);
    std::vector<long> hits;
    for (size_t i = 0; i < mono.size(); ++i)
        if (step (d, mono[i]))
            hits.push_back (static_cast<long> (i));
    return hits;
}
} // namespace rq::accuracy::baseline
