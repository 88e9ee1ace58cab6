// The pitch tracker's work at the end of a capture, which lands on one audio sample:
// the 40..100 ms window searched up to 600 Hz, and the 5..135 ms window of a low note
// searched up to 150 Hz. 44.1 kHz decimates to 3150 Hz, the highest analysis rate of
// any host rate, so its windows are the longest: these are the worst cases.

#include "dsp/PitchTracker.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace
{
void captureEnd (benchmark::State& state)
{
    const double fs = static_cast<double> (state.range (0));
    const double hz = static_cast<double> (state.range (1));
    const bool lowNote = state.range (2) != 0;

    rq::PitchTracker t;
    t.prepare (fs);
    for (int i = 0; i < static_cast<int> (0.05 * fs); ++i)
        t.step (0.0f, 0.0f);
    // A ringing drum with an overtone, so every stage runs to the end (a pitch is found).
    const auto hitAt = t.written;
    for (int i = 0; i < static_cast<int> (0.15 * fs); ++i)
    {
        const double s = static_cast<double> (i) / fs;
        const double x = std::exp (-s / 0.15)
                         * (0.5 * std::sin (2.0 * std::numbers::pi * hz * s) + 0.5 * std::sin (2.0 * std::numbers::pi * 2.7 * hz * s));
        t.step (static_cast<float> (x), 0.5f);
    }

    bool found = true;
    for (auto _ : state)
    {
        // The capture as it stands when its window has just filled.
        t.capturing = true;
        t.extended = lowNote;
        t.spoiled = false;
        t.velocity = 0.5f;
        t.hitAt = hitAt;
        found = t.finish() && found;
        benchmark::DoNotOptimize (t.lastResult());
    }
    if (! found)
        state.SkipWithError ("the analysis found no pitch, so it did not run to the end");
}
} // namespace

BENCHMARK (captureEnd)
    ->ArgNames ({ "fs", "hz", "long" })
    ->Args ({ 44100, 60, 0 })
    ->Args ({ 44100, 25, 1 })
    ->Args ({ 48000, 60, 0 })
    ->Args ({ 192000, 25, 1 })
    ->Unit (benchmark::kMicrosecond);
