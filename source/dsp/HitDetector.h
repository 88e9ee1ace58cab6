#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace rq
{
// Everything of the detector but its history: plain values that a caller can copy
// into locals for a run of samples.
struct HitDetectorLevels
{
    // Rate-dependent constants (prepare).
    float fastAttack = 0.0f, fastRelease = 0.0f;
    float velocityAttack = 0.0f, velocityRelease = 0.0f;
    float referenceDecay = 1.0f;
    int holdLength = 0;
    int refractoryLength = 0;
    int velocityWindow = 0;

    // Set by the engine's parameters.
    float thresholdRatio = 0.0f;

    // Running state (clear).
    float fastEnvelope = 0.0f;
    float velocityEnvelope = 0.0f;
    float reference = 0.0f;
    int holdCounter = 0;
    int historyIndex = 0;
    int refractoryCounter = 0;
    int velocityCounter = 0;
    bool armed = true;
    float velocityPeak = 0.0f;
    // Largest fast-envelope value since the last hit: re-arming waits until the
    // hit has died 6 dB below it, so ringing drums re-arm between hits.
    float hitPeak = 0.0f;
};

// Level-relative onset detector: fires when the fast envelope more than doubles
// within 2 ms and reaches a SENS-set fraction of the track's recent loudest level.
struct HitDetector : HitDetectorLevels
{
    std::vector<float> history; // fast envelope of the last 2 ms, circular
};

namespace detector
{
inline constexpr float floorLevel = 0.0031622776f; // -50 dBFS

// Computes the constants and sizes the history (allocates); then clears.
void prepare (HitDetector& d, double sampleRate);

// Returns to silence without recomputing constants; allocates nothing.
void clear (HitDetector& d) noexcept;

inline float follow (float env, float input, float attack, float release) noexcept
{
    return env + (input - env) * (input > env ? attack : release);
}

// One sample of the mono input with the detector's history passed apart (data and
// length), so that d may be a local copy; true on the sample where a hit is detected.
inline bool step (HitDetectorLevels& d, float* history, int historyLength, float mono) noexcept
{
    const float a = std::abs (mono);
    const float e = d.fastEnvelope = follow (d.fastEnvelope, a, d.fastAttack, d.fastRelease);
    const float v = d.velocityEnvelope = follow (d.velocityEnvelope, a, d.velocityAttack, d.velocityRelease);
    d.hitPeak = std::max (d.hitPeak, e);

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

    // A prepared detector always has a history; an unprepared one has nothing to compare.
    if (historyLength < 1)
        return false;

    auto& slot = history[d.historyIndex];
    const float old = slot;
    slot = e;
    if (++d.historyIndex >= historyLength)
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

    if (! d.armed && e < 0.5f * d.hitPeak)
        d.armed = true;

    return false;
}

inline bool step (HitDetector& d, float mono) noexcept
{
    return step (d, d.history.data(), static_cast<int> (d.history.size()), mono);
}

// SENS 0..100 to the fraction of the reference level that a hit must reach.
float thresholdRatioForSens (float sens) noexcept;
} // namespace detector
} // namespace rq
