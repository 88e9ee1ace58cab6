#include "BaselineTracker.h"
#include "BaselineDetector.h"

#include <algorithm>
#include <cmath>

namespace rq::accuracy::baseline
{
namespace
{
bool finish (BaselineTracker& t) noexcept
{
    t.capturing = false;
    if (t.periodCount <= 2)
        return false;

    const int m = std::min (t.periodCount, 5);
    std::array<double, 5> recent {};
    std::copy (t.periods.begin() + (t.periodCount - m), t.periods.begin() + t.periodCount, recent.begin());
    std::sort (recent.begin(), recent.begin() + m);
    const double median = (m % 2 == 1) ? recent[static_cast<size_t> (m / 2)]
                                       : 0.5 * (recent[static_cast<size_t> (m / 2 - 1)] + recent[static_cast<size_t> (m / 2)]);

    t.history[static_cast<size_t> (t.historyIndex)] = static_cast<float> (t.rate / median);
    t.historyIndex = (t.historyIndex + 1) % 3;
    t.historyCount = std::min (t.historyCount + 1, 3);

    // Sort a copy: the ring stays in arrival order so the oldest is replaced next.
    auto sorted = t.history;
    for (int i = 1; i < t.historyCount; ++i)
        for (int j = i; j > 0 && sorted[static_cast<size_t> (j)] < sorted[static_cast<size_t> (j - 1)]; --j)
            std::swap (sorted[static_cast<size_t> (j)], sorted[static_cast<size_t> (j - 1)]);
    t.published = sorted[static_cast<size_t> (t.historyCount / 2)];
    return true;
}
} // namespace

void prepare (BaselineTracker& t, double sampleRate) noexcept
{
    t = BaselineTracker {};
    t.rate = sampleRate;
    const double f = std::min (0.47 * sampleRate, 500.0);
    t.lowPassA = section::designLowPass (f, sampleRate, 1.0823922);
    t.lowPassB = section::designLowPass (f, sampleRate, 2.61312592);
    t.envelopeAttack = static_cast<float> (1.0 - std::exp (-1.0 / (0.0005 * sampleRate)));
    t.envelopeRelease = static_cast<float> (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    t.skipLength = static_cast<int> (std::round (0.025 * sampleRate));
    t.captureLength = static_cast<int> (std::round (0.2 * sampleRate));
    t.shortestPeriod = sampleRate / 600.0;
    t.longestPeriod = sampleRate * 0.0625;
}

bool startCapture (BaselineTracker& t) noexcept
{
    const bool didPublish = t.capturing && finish (t);
    t.capturing = true;
    t.counter = 0;
    t.lastCrossing = -1.0;
    t.periodCount = 0;
    return didPublish;
}

bool step (BaselineTracker& t, float x, float velocityPeak) noexcept
{
    const float y = section::processPair (t.lowPassA, t.lowPassB, x);
    const float magnitude = std::abs (y);
    t.envelope += (magnitude - t.envelope) * (magnitude > t.envelope ? t.envelopeAttack : t.envelopeRelease);

    bool didPublish = false;
    if (t.capturing)
    {
        const int c = t.counter++;
        if (t.counter >= t.skipLength)
        {
            const float stopLevel = 0.0316f * velocityPeak;
            if (t.envelope < stopLevel)
            {
                if (t.periodCount >= 3)
                    didPublish = finish (t);
            }
            else if (y > 0.0f && t.previous <= 0.0f)
            {
                const double prev = t.previous;
                const double at = static_cast<double> (c - 1) + prev / (prev - static_cast<double> (y));
                if (t.lastCrossing >= 0.0)
                {
                    const double period = at - t.lastCrossing;
                    if (period >= t.shortestPeriod && period <= t.longestPeriod && t.periodCount < BaselineTracker::maxPeriods)
                        t.periods[static_cast<size_t> (t.periodCount++)] = period;
                }
                t.lastCrossing = at;
            }

            if (t.capturing && t.counter >= t.captureLength)
                didPublish = finish (t);
        }
    }

    t.previous = y;
    return didPublish;
}

std::optional<float> firstPublishedFundamental (const std::vector<float>& mono, double fs)
{
    BaselineDetector d;
    prepare (d, fs, 50.0f);
    BaselineTracker t;
    prepare (t, fs);
    for (const float x : mono)
    {
        // The engine's order: the detector, a capture opened by its hit, then the tracker.
        if (step (d, x) && startCapture (t))
            return t.published;
        if (step (t, x, d.velocityPeak))
            return t.published;
    }
    return std::nullopt;
}
} // namespace rq::accuracy::baseline
