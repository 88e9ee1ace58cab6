#pragma once

#include <vector>

namespace rq::accuracy
{
// Today's hit detector, frozen: the rule the product shipped with before its
// detector was reworked, kept here so every report can put the product beside it.
// It fires when the fast envelope more than doubles within 2 ms and reaches a
// SENS-set fraction of the recent loudest level, then waits for the level to fall
// below half the hit's own peak before it may fire again. Keep it as it is: it
// is the yardstick, not a product detector.
struct BaselineDetector
{
    float fastAttack = 0.0f, fastRelease = 0.0f;
    float velocityAttack = 0.0f, velocityRelease = 0.0f;
    float referenceDecay = 1.0f;
    int holdLength = 0;
    int refractoryLength = 0;
    int velocityWindow = 0;
    float thresholdRatio = 0.0f;

    float fastEnvelope = 0.0f;
    float velocityEnvelope = 0.0f;
    float reference = 0.0f;
    int holdCounter = 0;
    int refractoryCounter = 0;
    int velocityCounter = 0;
    bool armed = true;
    float velocityPeak = 0.0f;
    float hitPeak = 0.0f;

    std::vector<float> history; // fast envelope of the last 2 ms, circular
    int historyIndex = 0;
};

namespace baseline
{
inline constexpr float floorLevel = 0.0031622776f; // -50 dBFS

void prepare (BaselineDetector& d, double sampleRate, float sens);

// One sample of the mono input; true on the sample where a hit is detected.
bool step (BaselineDetector& d, float mono) noexcept;

// SENS 0..100 to the fraction of the reference level that a hit must reach.
float thresholdRatioForSens (float sens) noexcept;

// The envelope follower both detectors share.
inline float follow (float env, float input, float attack, float release) noexcept
{
    return env + (input - env) * (input > env ? attack : release);
}

// The reference level's rule (held 1 s, then falling 6 dB/s, floored at
// -50 dBFS) for one sample of the fast envelope e.
void followReference (BaselineDetector& d, float e) noexcept;

// Hit sample positions over a whole signal.
std::vector<long> detectHits (const std::vector<float>& mono, double sampleRate, float sens);
} // namespace baseline
} // namespace rq::accuracy
