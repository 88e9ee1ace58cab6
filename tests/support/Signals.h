#pragma once

#include <cmath>
#include <numbers>
#include <vector>

// Small signal builders shared by the audio tests.
namespace signals
{
inline std::vector<float> silence (int length) { return std::vector<float> (static_cast<size_t> (length), 0.0f); }

// Adds a sine of `hz` starting at `start`, amplitude `amp`, decaying with time
// constant `tauSeconds` (0 for a steady tone).
inline void addDecayingSine (std::vector<float>& x, double fs, int start, double hz, double amp, double tauSeconds)
{
    for (size_t i = static_cast<size_t> (start); i < x.size(); ++i)
    {
        const double t = static_cast<double> (i - static_cast<size_t> (start)) / fs;
        const double env = tauSeconds > 0.0 ? std::exp (-t / tauSeconds) : 1.0;
        x[i] += static_cast<float> (amp * env * std::sin (2.0 * std::numbers::pi * hz * t));
    }
}

// A tom-like track: equal hits of a ringing 110 Hz sine every `spacingSeconds`.
inline std::vector<float> ringingHits (double fs, int hits, double spacingSeconds, double hz = 110.0,
                                       double amp = 0.5, double tauSeconds = 0.3)
{
    const int spacing = static_cast<int> (std::lround (spacingSeconds * fs));
    auto x = silence (spacing * hits + static_cast<int> (fs));
    for (int h = 0; h < hits; ++h)
        addDecayingSine (x, fs, h * spacing, hz, amp, tauSeconds);
    return x;
}
} // namespace signals
