#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// Synthetic drum tracks for the detector's tests: hits, a bass line, bleed and noise.
namespace drums
{
inline constexpr double twoPi = 2.0 * std::numbers::pi;

// A hit K(t) = A e^(-t/tau) sin(2 pi f t) + c A e^(-t/0.5 ms) sin(2 pi 3000 t): a
// ringing body and, for c > 0, a beater or stick click.
struct Hit
{
    double hz = 60.0;
    double tau = 0.1;
    double amp = 0.5;
    double click = 0.0;
};

inline std::vector<float> silence (double fs, double seconds)
{
    return std::vector<float> (static_cast<size_t> (std::lround (seconds * fs)), 0.0f);
}

inline size_t sampleAt (double fs, double seconds) { return static_cast<size_t> (std::lround (seconds * fs)); }

inline void addHit (std::vector<float>& x, double fs, double atSeconds, const Hit& h)
{
    const size_t start = sampleAt (fs, atSeconds);
    // Past 18 time constants the body is below 1e-8 of its start; the click is gone long before.
    const size_t end = std::min (x.size(), start + static_cast<size_t> (18.0 * h.tau * fs) + 1);
    for (size_t i = start; i < end; ++i)
    {
        const double t = static_cast<double> (i - start) / fs;
        const double body = std::exp (-t / h.tau) * std::sin (twoPi * h.hz * t);
        const double click = h.click * std::exp (-t / 0.0005) * std::sin (twoPi * 3000.0 * t);
        x[i] += static_cast<float> (h.amp * (body + click));
    }
}

// Hits every `spacing` seconds from `first`, their amplitudes taken in turn from amps.
inline void addRun (std::vector<float>& x, double fs, double first, double spacing, int count, Hit h,
                    const std::vector<double>& amps)
{
    for (int k = 0; k < count; ++k)
    {
        h.amp = amps[static_cast<size_t> (k) % amps.size()];
        addHit (x, fs, first + spacing * k, h);
    }
}

// A bass line of 0.125 (sin p + 0.5 sin 2p + 0.33 sin 3p): one note per entry of
// notes, each `noteSeconds` long from `start`, the notes cross-fading over 10 ms and the
// line fading in and out over 10 ms.
inline void addBass (std::vector<float>& x, double fs, double start, double noteSeconds, const std::vector<double>& notes)
{
    const double fade = 0.01;
    for (size_t n = 0; n < notes.size(); ++n)
    {
        const double from = start + noteSeconds * static_cast<double> (n);
        const double to = from + noteSeconds + (n + 1 < notes.size() ? fade : 0.0);
        const size_t first = sampleAt (fs, from), last = std::min (x.size(), sampleAt (fs, to));
        for (size_t i = first; i < last; ++i)
        {
            const double t = static_cast<double> (i - first) / fs;
            const double gain = std::min ({ 1.0, t / fade, (to - from - t) / fade });
            const double p = twoPi * notes[n] * t;
            x[i] += static_cast<float> (gain * 0.125 * (std::sin (p) + 0.5 * std::sin (2.0 * p) + 0.33 * std::sin (3.0 * p)));
        }
    }
}

// Uniform white noise in [-peak, peak), decaying with a time constant in samples
// (0: steady); the same every time.
inline void addNoise (std::vector<float>& x, size_t from, size_t to, double peak, double tauSamples = 0.0)
{
    std::uint32_t state = 0x12345678u;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
    {
        state = state * 1664525u + 1013904223u;
        const double w = static_cast<double> (state) / 2147483648.0 - 1.0;
        const double env = tauSamples > 0.0 ? std::exp (-static_cast<double> (i - from) / tauSamples) : 1.0;
        x[i] += static_cast<float> (peak * env * w);
    }
}

// A snare heard through another drum's microphone: a 190 Hz body with a click and a
// burst of wire noise, peaking near `amp`.
inline void addSnareBleed (std::vector<float>& x, double fs, double atSeconds, double amp)
{
    addHit (x, fs, atSeconds, Hit { 190.0, 0.06, amp * 0.7, 0.4 });
    const size_t start = sampleAt (fs, atSeconds);
    addNoise (x, start, start + sampleAt (fs, 0.3), amp * 0.3, 0.04 * fs);
}
} // namespace drums
