#include "PitchTracker.h"

#include <algorithm>
#include <cmath>

namespace rq
{
void PitchTracker::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    const double f = std::min (0.47 * sampleRate, 500.0);
    lowPassA = section::designLowPass (f, sampleRate, 1.0823922);   // Q 0.5411961
    lowPassB = section::designLowPass (f, sampleRate, 2.61312592);  // Q 1.30656296
    envelopeAttack = static_cast<float> (1.0 - std::exp (-1.0 / (0.0005 * sampleRate)));
    envelopeRelease = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    skipLength = static_cast<int> (std::round (0.025 * sampleRate));
    captureLength = static_cast<int> (std::round (0.2 * sampleRate));
    shortestPeriod = sampleRate / 600.0;
    longestPeriod = sampleRate * 0.0625;
    clear();
}

void PitchTracker::clear() noexcept
{
    section::clearState (lowPassA);
    section::clearState (lowPassB);
    envelope = 0.0f;
    previous = 0.0f;
    capturing = false;
    counter = 0;
    lastCrossing = -1.0;
    periodCount = 0;
    history = {};
    historyIndex = 0;
    historyCount = 0;
    published.store (initialFundamental, std::memory_order_relaxed);
}

bool PitchTracker::startCapture() noexcept
{
    const bool didPublish = capturing && finish();
    capturing = true;
    counter = 0;
    lastCrossing = -1.0;
    periodCount = 0;
    return didPublish;
}

bool PitchTracker::finish() noexcept
{
    capturing = false;
    if (periodCount <= 2)
        return false;

    const int m = std::min (periodCount, 5);
    std::array<double, 5> recent {};
    std::copy (periods.begin() + (periodCount - m), periods.begin() + periodCount, recent.begin());
    std::sort (recent.begin(), recent.begin() + m);
    const double median = (m % 2 == 1) ? recent[static_cast<size_t> (m / 2)]
                                       : 0.5 * (recent[static_cast<size_t> (m / 2 - 1)] + recent[static_cast<size_t> (m / 2)]);

    history[static_cast<size_t> (historyIndex)] = static_cast<float> (rate / median);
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
