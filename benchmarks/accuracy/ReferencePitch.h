#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace rq::accuracy
{
// A one-shot's fundamental measured offline, at leisure, as the yardstick for the
// trackers: the strongest mode of the spectrum over 40-100 ms after the onset
// (Hann window, evaluated every 0.5 Hz as a long zero-padded transform would be,
// refined by a parabola on the log power), kept only when it dominates every
// other mode from 16 to 600 Hz by 6 dB and every lower one by 12 dB, and when the
// zero crossings of the signal low-passed just above it give the same frequency
// within 5 %.
struct Reference
{
    bool kept = false;
    double hz = 0.0;           // the spectral peak; valid when kept
    double spectrumHz = 0.0;   // the strongest spectral peak, 0 if none
    double crossingsHz = 0.0;  // from the zero crossings, 0 if not measured
    double marginDb = 0.0;     // how far the next mode lies below the strongest
    juce::String dropped;      // why it was not kept
};

namespace reference
{
inline constexpr double windowStart = 0.040, windowEnd = 0.100;
inline constexpr double lowestHz = 16.0, highestHz = 600.0;
inline constexpr double dominanceDb = 6.0, lowerDominanceDb = 12.0;
inline constexpr double agreement = 0.05;

// The reasons a one-shot is dropped, as printed.
inline constexpr const char* unreadable = "cannot be read";
inline constexpr const char* tooShort = "ends before 100 ms after its onset";
inline constexpr const char* silent = "silent 40 ms after its onset";
inline constexpr const char* noPeak = "no spectral peak from 16 to 600 Hz";
inline constexpr const char* noDominantMode = "another mode within 6 dB";
inline constexpr const char* lowerMode = "a lower mode within 12 dB";
inline constexpr const char* fewCrossings = "fewer than two zero crossings";
inline constexpr const char* disagree = "zero crossings disagree by more than 5 %";

Reference measure (const std::vector<float>& x, double rate);
} // namespace reference
} // namespace rq::accuracy
