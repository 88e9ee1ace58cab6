#pragma once

#include "Section.h"

#include <array>
#include <atomic>
#include <cmath>

namespace rq
{
// Measures each hit's fundamental from the upward zero crossings of the
// low-passed input, 25 to 200 ms after the hit, and publishes the median of the
// last three hits' results.
struct PitchTracker
{
    static constexpr float initialFundamental = 49.0f;
    static constexpr int maxPeriods = 64;

    // Rate-dependent constants (prepare).
    double rate = 48000.0;
    Section lowPassA, lowPassB;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f;
    int skipLength = 0;
    int captureLength = 0;
    double shortestPeriod = 0.0, longestPeriod = 0.0;

    // Running state (clear).
    float envelope = 0.0f;
    float previous = 0.0f;
    bool capturing = false;
    int counter = 0;
    double lastCrossing = -1.0;
    std::array<double, maxPeriods> periods {};
    int periodCount = 0;
    std::array<float, 3> history {}; // kept in arrival order
    int historyIndex = 0;
    int historyCount = 0;

    // Written on the audio thread, read by the editor's timer.
    std::atomic<float> published { initialFundamental };

    void prepare (double sampleRate) noexcept;
    void clear() noexcept;

    // Opens a capture for a new hit, closing the open one first.
    // Returns true if closing it published a fundamental.
    bool startCapture() noexcept;

    // One sample of the mono input; velocityPeak is the detector's, which sets the
    // level below which the hit's body counts as gone. True if it published.
    bool step (float x, float velocityPeak) noexcept;

    // The step after the low-pass, for a caller that ran lowPassA/lowPassB itself
    // (section::processPair or processPairs) on the same input.
    bool stepFiltered (float y, float velocityPeak) noexcept;

    // Closes the capture; true if it yielded a frequency and published.
    bool finish() noexcept;

    float getPublished() const noexcept { return published.load (std::memory_order_relaxed); }

    // What the most recently finished capture measured (the newest entry of the
    // history; the published value is their median), 0 before any has measured.
    float lastResult() const noexcept { return historyCount > 0 ? history[static_cast<size_t> ((historyIndex + 2) % 3)] : 0.0f; }
};

inline bool PitchTracker::step (float x, float velocityPeak) noexcept
{
    return stepFiltered (section::processPair (lowPassA, lowPassB, x), velocityPeak);
}

inline bool PitchTracker::stepFiltered (float y, float velocityPeak) noexcept
{
    const float magnitude = std::abs (y);
    envelope += (magnitude - envelope) * (magnitude > envelope ? envelopeAttack : envelopeRelease);

    bool didPublish = false;
    if (capturing)
    {
        const int c = counter++;
        if (counter >= skipLength)
        {
            const float stopLevel = 0.0316f * velocityPeak; // about -30 dB below the hit
            if (envelope < stopLevel)
            {
                if (periodCount >= 3)
                    didPublish = finish();
            }
            else if (y > 0.0f && previous <= 0.0f)
            {
                // Where the line from the previous sample to this one crosses zero.
                const double prev = previous;
                const double t = static_cast<double> (c - 1) + prev / (prev - static_cast<double> (y));
                if (lastCrossing >= 0.0)
                {
                    const double period = t - lastCrossing;
                    if (period >= shortestPeriod && period <= longestPeriod && periodCount < maxPeriods)
                        periods[static_cast<size_t> (periodCount++)] = period;
                }
                lastCrossing = t;
            }

            if (capturing && counter >= captureLength)
                didPublish = finish();
        }
    }

    previous = y;
    return didPublish;
}
} // namespace rq
