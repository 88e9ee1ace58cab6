#pragma once

#include "PitchAnalysis.h"
#include "Section.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace rq
{
// Measures each hit's fundamental as the lowest strong mode in the spectrum of its
// body, 40 to 100 ms after the hit, and publishes the median of the last three
// hits' results. Zero crossings would lock onto whichever overtone or settled tail
// dominates the waveform; the spectrum sees every mode at once.
struct PitchTracker
{
    static constexpr float initialFundamental = 49.0f;
    static constexpr float lowestFundamental = 16.0f, highestFundamental = 600.0f;
    static constexpr int ringLength = 1024; // a power of two
    // Above this the input is broken, not loud: the filters are cleared and the capture spoiled.
    static constexpr float absurdLevel = 1.0e4f;

    // Window bounds in decimated samples from the hit (prepare).
    struct Windows
    {
        int normalStart = 0, normalEnd = 0; // 40..100 ms
        int longStart = 0, longEnd = 0;     // 5..135 ms, for notes too low for the normal window
        int cutEarliest = 0;                // 25 ms: a capture cut short starts no earlier
        int cutLongest = 0;                 // 60 ms: and uses at most this much
        int shortest = 0;                   // 45 ms: anything shorter says nothing
        int beforeHit = 0;                  // 30 ms before the hit, for the earlier hit's ring
        int settle = 0;                     // 60 ms more before that, for the high-pass to settle
    };

    // Rate-dependent constants (prepare).
    double rate = 48000.0;
    Section lowPassA, lowPassB; // 500 Hz; the engine runs them beside its other filters
    int decimation = 16;        // ceil (rate / 3150): about 3 kHz is plenty below 600 Hz
    double decimatedRate = 3000.0;
    Section highPass;           // 20 Hz at the decimated rate; run over the ring at the capture's end
    int velocityDelay = 240;    // 5 ms: the detector's velocity peak is final by then
    double searchHighHz = 600.0;
    double longSearchHighHz = 150.0;
    Windows windows;

    // Buffers (prepare).
    std::vector<float> ring;     // the low-passed input, decimated
    std::vector<double> scratch; // one window and its grid's powers

    // Running state (clear).
    std::int64_t written = 0; // decimated samples written since clearing
    int countdown = 1;        // full-rate samples until the next decimated one
    bool capturing = false;
    bool extended = false;    // the capture waits for the long window
    bool spoiled = false;     // the capture saw broken input
    std::int64_t hitAt = 0;   // ring position of the hit
    int counter = 0;          // full-rate samples since the hit
    float velocity = 0.0f;    // the detector's velocity peak, read 5 ms after the hit
    std::array<float, 3> history {}; // kept in arrival order
    int historyIndex = 0;
    int historyCount = 0;
    float lastMeasured = 0.0f;

    // Written on the audio thread, read by the editor's timer.
    std::atomic<float> published { initialFundamental };

    // Constants and buffers for a rate (allocates); then clears.
    void prepare (double sampleRate);
    // Silence, an empty history and 49 Hz published; allocates nothing.
    void clear() noexcept;

    // Opens a capture for a new hit, closing the open one first.
    // Returns true if closing it published a fundamental.
    bool startCapture() noexcept;

    // One sample of the mono input; velocityPeak is the detector's. True if it published.
    bool step (float x, float velocityPeak) noexcept;

    // The step after the low-pass, for a caller that ran lowPassA/lowPassB itself
    // (section::processPair or processPairs) on the same input.
    bool stepFiltered (float y, float velocityPeak) noexcept;

    // Closes the capture with what it holds; true if it yielded a frequency and published.
    bool finish() noexcept;

    // Takes one hit's frequency into the history and publishes the median; a
    // frequency of 0 (or anything not finite) records that the hit measured nothing.
    bool record (float hz) noexcept;

    float getPublished() const noexcept { return published.load (std::memory_order_relaxed); }

    // What the most recently finished capture measured, 0 if it measured nothing.
    float lastResult() const noexcept { return lastMeasured; }

private:
    bool windowEnd() noexcept;
    bool conclude (const pitch::Reading& r) noexcept;
    pitch::Reading measure (int from, int to, double highHz, bool lowNote) noexcept;
    void dropBrokenInput() noexcept;
};

inline bool PitchTracker::step (float x, float velocityPeak) noexcept
{
    return stepFiltered (section::processPair (lowPassA, lowPassB, x), velocityPeak);
}

inline bool PitchTracker::stepFiltered (float y, float velocityPeak) noexcept
{
    if (! (std::abs (y) <= absurdLevel)) // NaN too
    {
        dropBrokenInput();
        y = 0.0f;
    }
    if (capturing && counter++ == velocityDelay)
        velocity = std::isfinite (velocityPeak) ? velocityPeak : 0.0f;

    if (--countdown > 0 || ring.empty()) // empty only before prepare
        return false;
    countdown = decimation;
    ring[static_cast<size_t> (written & (ringLength - 1))] = y;
    ++written;
    if (capturing && written - hitAt >= (extended ? windows.longEnd : windows.normalEnd))
        return windowEnd();
    return false;
}
} // namespace rq
