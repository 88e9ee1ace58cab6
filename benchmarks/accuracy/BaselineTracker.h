#pragma once

#include "dsp/Section.h"

#include <array>
#include <optional>
#include <vector>

namespace rq::accuracy
{
// Today's pitch tracker, frozen beside the product's for the pitch report: the
// upward zero crossings of the 500 Hz low-passed input from 25 ms to 200 ms after
// the hit (stopping once the body is 30 dB below the hit), the median of the last
// five periods, and the median of the last three hits published. Keep it as it is.
struct BaselineTracker
{
    static constexpr float initialFundamental = 49.0f;
    static constexpr int maxPeriods = 64;

    double rate = 48000.0;
    Section lowPassA, lowPassB;
    float envelopeAttack = 0.0f, envelopeRelease = 0.0f;
    int skipLength = 0;
    int captureLength = 0;
    double shortestPeriod = 0.0, longestPeriod = 0.0;

    float envelope = 0.0f;
    float previous = 0.0f;
    bool capturing = false;
    int counter = 0;
    double lastCrossing = -1.0;
    std::array<double, maxPeriods> periods {};
    int periodCount = 0;
    std::array<float, 3> history {};
    int historyIndex = 0;
    int historyCount = 0;
    float published = initialFundamental;
};

namespace baseline
{
void prepare (BaselineTracker& t, double sampleRate) noexcept;

// Opens a capture for a new hit, closing the open one first; true if that published.
bool startCapture (BaselineTracker& t) noexcept;

// One sample of the mono input and the detector's velocity peak; true if it published.
bool step (BaselineTracker& t, float x, float velocityPeak) noexcept;

// What today's detector and tracker publish for the first hit in `mono` at SENS 50,
// run as the engine runs them; nothing when no hit is found or its capture yields
// no frequency.
std::optional<float> firstPublishedFundamental (const std::vector<float>& mono, double sampleRate);
} // namespace baseline
} // namespace rq::accuracy
