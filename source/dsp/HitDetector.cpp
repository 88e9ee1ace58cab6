#include "HitDetector.h"

#include <algorithm>
#include <cmath>

namespace rq::detector
{
namespace
{
float follower (double seconds, double fs)
{
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * fs)));
}

int samplesFor (double seconds, double fs)
{
    return static_cast<int> (std::round (seconds * fs));
}

// The two sections of a 4th-order Butterworth high-pass (alpha divisors 2Q).
constexpr double attackBandHz = 1000.0;
constexpr double highPassQ[2] { 0.54119610, 1.30656296 };
} // namespace

void prepare (HitDetector& d, double fs) noexcept
{
    d.fastAttack = follower (0.0001, fs);
    d.fastRelease = follower (0.015, fs);
    d.velocityAttack = follower (0.001, fs);
    d.velocityRelease = follower (0.015, fs);
    d.referenceDecay = static_cast<float> (std::pow (10.0, -0.3 / fs));
    d.holdLength = samplesFor (1.0, fs);
    d.refractoryLength = samplesFor (0.04, fs);
    d.velocityWindow = samplesFor (0.005, fs);
    d.blockLength = std::max (samplesFor (0.001, fs), 1);
    d.candidateLength = samplesFor (0.005, fs);

    // Below Nyquist at any rate, as the engine's other filters are.
    const double hz = std::min (attackBandHz, 0.47 * fs);
    d.highPassA = section::designHighPass (hz, fs, 2.0 * highPassQ[0]);
    d.highPassB = section::designHighPass (hz, fs, 2.0 * highPassQ[1]);
    clear (d);
}

WindowMaxima completeBlock (HitDetectorBlocks& blocks, int slot, float full, float high) noexcept
{
    constexpr int mask = HitDetectorBlocks::size - 1;
    blocks.full[static_cast<size_t> (slot)] = full;
    blocks.high[static_cast<size_t> (slot)] = high;
    // The newest completed block is the one just written.
    const int next = slot + 1;
    WindowMaxima m;
    for (int k = gapBlocks + 1; k <= gapBlocks + windowBlocks; ++k)
    {
        const auto i = static_cast<size_t> ((next - k) & mask);
        m.full = std::max (m.full, blocks.full[i]);
        m.high = std::max (m.high, blocks.high[i]);
        if (k == gapBlocks + shortWindowBlocks)
            m.shortHigh = m.high;
    }
    return m;
}

float thresholdRatioForSens (float sens) noexcept
{
    const float s = sens * 0.01f;
    if (! (s >= 0.0f)) // below zero, or not a number
        return 0.70794576f;
    const double db = 3.0 + 27.0 * static_cast<double> (std::min (s, 1.0f));
    return static_cast<float> (std::pow (10.0, -db / 20.0));
}
} // namespace rq::detector
