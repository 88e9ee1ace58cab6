#include "PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace rq
{
namespace
{
constexpr double lowestSearchHz = 15.0;
constexpr float quietRatio = 0.0316f;         // -30 dB: below the hit's velocity by more is not its note
constexpr double earlierRingRatio = 0.25119;  // -6 dB: a window this much quieter than before the hit

int samplesFor (double seconds, double rate) noexcept { return static_cast<int> (std::round (seconds * rate)); }
} // namespace

void PitchTracker::prepare (double sampleRate)
{
    rate = sampleRate;
    const double f = std::min (0.47 * sampleRate, 500.0);
    lowPassA = section::designLowPass (f, sampleRate, 1.0823922);   // Q 0.5411961
    lowPassB = section::designLowPass (f, sampleRate, 2.61312592);  // Q 1.30656296

    decimation = std::max (1, static_cast<int> (std::ceil (sampleRate / 3150.0)));
    decimatedRate = sampleRate / decimation;
    highPass = section::designHighPass (20.0, decimatedRate, 1.41421356);
    velocityDelay = samplesFor (0.005, sampleRate);
    searchHighHz = std::min (600.0, 0.45 * decimatedRate);
    longSearchHighHz = std::min (150.0, searchHighHz);

    const double fd = decimatedRate;
    windows = { samplesFor (0.04, fd),  samplesFor (0.1, fd),  samplesFor (0.005, fd), samplesFor (0.135, fd),
                samplesFor (0.025, fd), samplesFor (0.06, fd), samplesFor (0.045, fd), samplesFor (0.03, fd),
                samplesFor (0.06, fd) };

    // The longest window is the long one; the most grid points belong to the normal
    // one (the finest grid over the widest range) or to the long one.
    const int longest = std::max (windows.longEnd - windows.longStart, windows.cutLongest);
    const int bins = std::max (pitch::binsFor (windows.normalEnd - windows.normalStart, fd, lowestSearchHz, searchHighHz),
                               pitch::binsFor (longest, fd, lowestSearchHz, longSearchHighHz));
    ring.assign (static_cast<size_t> (ringLength), 0.0f);
    scratch.assign (static_cast<size_t> (longest + bins), 0.0);
    clear();
}

void PitchTracker::clear() noexcept
{
    section::clearState (lowPassA);
    section::clearState (lowPassB);
    std::fill (ring.begin(), ring.end(), 0.0f);
    written = 0;
    countdown = 1;
    capturing = false;
    extended = false;
    spoiled = false;
    hitAt = 0;
    counter = 0;
    velocity = 0.0f;
    history = {};
    historyIndex = 0;
    historyCount = 0;
    lastMeasured = 0.0f;
    published.store (initialFundamental, std::memory_order_relaxed);
}

void PitchTracker::dropBrokenInput() noexcept
{
    // The filters would carry it for ever; what the ring already holds is finite.
    section::clearState (lowPassA);
    section::clearState (lowPassB);
    spoiled = capturing;
}

bool PitchTracker::startCapture() noexcept
{
    const bool didPublish = capturing && finish();
    capturing = true;
    extended = false;
    spoiled = false;
    hitAt = written;
    counter = 0;
    velocity = 0.0f;
    return didPublish;
}

bool PitchTracker::windowEnd() noexcept
{
    if (extended)
    {
        capturing = false;
        return conclude (measure (windows.longStart, windows.longEnd, longSearchHighHz, true));
    }

    const auto r = measure (windows.normalStart, windows.normalEnd, searchHighHz, false);
    if (r.outcome == pitch::Outcome::tooLow || r.outcome == pitch::Outcome::noPeak)
    {
        // Below what 60 ms resolves: wait for the long window.
        extended = true;
        return false;
    }
    capturing = false;
    return conclude (r);
}

bool PitchTracker::finish() noexcept
{
    if (! capturing)
        return false;
    capturing = false;

    const auto held = static_cast<int> (std::min<std::int64_t> (written - hitAt, windows.longEnd));
    if (extended)
        return conclude (measure (windows.longStart, held, longSearchHighHz, true));
    if (held >= windows.normalEnd)
        return conclude (measure (windows.normalStart, windows.normalEnd, searchHighHz, false));

    // Cut short by the next hit: the last of what there is.
    const int from = std::max (windows.cutEarliest, held - windows.cutLongest);
    if (held - from < windows.shortest)
        return record (0.0f);
    return conclude (measure (from, held, searchHighHz, false));
}

pitch::Reading PitchTracker::measure (int from, int to, double highHz, bool lowNote) noexcept
{
    pitch::Reading r;
    const int n = to - from;
    const int needed = n + pitch::binsFor (n, decimatedRate, lowestSearchHz, highHz);
    if (spoiled || n < 1 || scratch.size() < static_cast<size_t> (needed))
        return r;

    constexpr auto mask = static_cast<std::int64_t> (ringLength - 1);
    const auto at = [this] (std::int64_t i) { return static_cast<double> (ring[static_cast<size_t> (i & mask)]); };

    // The high-pass starts cold well before the hit and has settled by the 30 ms
    // before it; it keeps rumble below the notes out of the low bins.
    Section hp = highPass;
    section::clearState (hp);
    const std::int64_t first = hitAt - windows.beforeHit - windows.settle;
    const std::int64_t windowStart = hitAt + from;
    double* const x = scratch.data();
    double beforePower = 0.0, windowPower = 0.0;
    for (std::int64_t i = first; i < hitAt + to; ++i)
    {
        const double y = section::process (hp, at (i));
        if (i >= windowStart)
        {
            x[i - windowStart] = y;
            windowPower += y * y;
        }
        else if (i >= hitAt - windows.beforeHit && i < hitAt)
        {
            beforePower += y * y;
        }
    }

    // Quieter than what rang before the hit: the window holds an earlier hit's ring.
    if (windowPower / n < earlierRingRatio * beforePower / std::max (windows.beforeHit, 1))
        return r;

    const auto win = pitch::applyWindow (x, n);
    r = pitch::analyse (x, win, decimatedRate, lowestSearchHz, highHz, x + n);
    if (r.outcome != pitch::Outcome::pitch)
        return r;
    if (r.amplitude < quietRatio * velocity)
    {
        r.outcome = pitch::Outcome::silent;
        return r;
    }

    const double step = pitch::gridStep (n, decimatedRate);
    if (lowNote)
    {
        // The high-pass rings after the onset at about 14 Hz, inside the long window and
        // next to the notes it looks for: place the note on the plain signal instead.
        for (int i = 0; i < n; ++i)
            x[i] = at (windowStart + i);
        r.hz = pitch::refine (x, pitch::applyWindow (x, n), decimatedRate, r.hz, step);
    }
    else
    {
        r.hz = pitch::refine (x, win, decimatedRate, r.hz, step);
    }
    if (! std::isfinite (r.hz))
        r.outcome = pitch::Outcome::silent;
    return r;
}

bool PitchTracker::conclude (const pitch::Reading& r) noexcept
{
    return record (r.outcome == pitch::Outcome::pitch ? static_cast<float> (r.hz) : 0.0f);
}

bool PitchTracker::record (float hz) noexcept
{
    if (! (hz > 0.0f) || ! std::isfinite (hz))
    {
        lastMeasured = 0.0f;
        return false;
    }
    lastMeasured = std::clamp (hz, lowestFundamental, highestFundamental);
    history[static_cast<size_t> (historyIndex)] = lastMeasured;
    historyIndex = (historyIndex + 1) % 3;
    historyCount = std::min (historyCount + 1, 3);

    // Sort a copy: the ring must stay in arrival order so the oldest is replaced next.
    auto sorted = history;
    for (int i = 1; i < historyCount; ++i)
        for (int j = i; j > 0 && sorted[static_cast<size_t> (j)] < sorted[static_cast<size_t> (j - 1)]; --j)
            std::swap (sorted[static_cast<size_t> (j)], sorted[static_cast<size_t> (j - 1)]);
    published.store (sorted[static_cast<size_t> (historyCount / 2)], std::memory_order_relaxed);
    return true;
}
} // namespace rq
