#include "dsp/HitDetector.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double fs = 48000.0;

std::vector<int> detectHits (const std::vector<float>& x, float sens)
{
    rq::HitDetector d;
    rq::detector::prepare (d, fs);
    d.thresholdRatio = rq::detector::thresholdRatioForSens (sens);
    std::vector<int> hits;
    for (size_t i = 0; i < x.size(); ++i)
        if (rq::detector::step (d, x[i]))
            hits.push_back (static_cast<int> (i));
    return hits;
}
} // namespace

TEST (HitDetector, ConstantsAtFortyEightKilohertz)
{
    rq::HitDetector d;
    rq::detector::prepare (d, fs);
    EXPECT_EQ (d.history.size(), 96u);
    EXPECT_EQ (d.refractoryLength, 1920);
    EXPECT_EQ (d.velocityWindow, 240);
    EXPECT_EQ (d.holdLength, 48000);
    EXPECT_EQ (d.reference, rq::detector::floorLevel);
}

TEST (HitDetector, RingingTomFiresOnNearlyEveryHitAndMoreWithHigherSens)
{
    // 16 equal hits 250 ms apart, each ringing on into the next.
    const auto track = signals::ringingHits (fs, 16, 0.25);
    const auto atSens0 = detectHits (track, 0.0f).size();
    const auto atSens50 = detectHits (track, 50.0f).size();
    const auto atSens100 = detectHits (track, 100.0f).size();
    EXPECT_GE (atSens0, 13u);
    EXPECT_GE (atSens50, atSens0);
    EXPECT_GE (atSens100, atSens50);
    EXPECT_LE (atSens100, 16u);
}

TEST (HitDetector, SteadySignalsFireOnlyAtTheirOnset)
{
    struct Case { const char* name; double hz; double amp; double tau; size_t hits; };
    for (const auto& c : { Case { "silence", 0.0, 0.0, 0.0, 0 }, Case { "steady 1 kHz tone", 1000.0, 0.5, 0.0, 1 },
                           Case { "sustained bass note", 41.2, 0.8, 4.0, 1 },
                           Case { "tone below the floor", 440.0, 0.002, 0.0, 0 } })
    {
        auto x = signals::silence (static_cast<int> (3 * fs));
        if (c.amp > 0.0)
            signals::addDecayingSine (x, fs, 0, c.hz, c.amp, c.tau);
        for (float sens : { 0.0f, 50.0f, 100.0f })
        {
            const auto hits = detectHits (x, sens);
            EXPECT_EQ (hits.size(), c.hits) << c.name << " at sens " << sens;
            if (! hits.empty())
                EXPECT_LT (hits[0], 48) << c.name << ": the first hit after a clear fires at once";
        }
    }
}

TEST (HitDetector, RefractoryAndReArm)
{
    struct Case { const char* name; double spacingMs; double tau; size_t hits; };
    for (const auto& c : { Case { "30 ms apart", 30.0, 0.005, 1 },
                           Case { "62.5 ms apart on a ringing kick", 62.5, 0.06, 2 },
                           Case { "45 ms apart, died away", 45.0, 0.003, 2 } })
    {
        auto x = signals::silence (static_cast<int> (fs));
        const int spacing = static_cast<int> (std::lround (c.spacingMs * 0.001 * fs));
        signals::addDecayingSine (x, fs, 0, 60.0, 0.8, c.tau);
        signals::addDecayingSine (x, fs, spacing, 60.0, 0.8, c.tau);
        EXPECT_EQ (detectHits (x, 50.0f).size(), c.hits) << c.name;
    }
}

TEST (HitDetector, SlowRiseIsNoHit)
{
    // A quiet bed (its onset may fire), then a 2 kHz tone fading in over 20 ms from 100 ms on.
    auto x = std::vector<float> (static_cast<size_t> (fs), 0.004f);
    const int start = static_cast<int> (0.1 * fs);
    for (int i = start; i < static_cast<int> (x.size()); ++i)
    {
        const double t = (i - start) / fs;
        x[static_cast<size_t> (i)] += static_cast<float> (std::min (1.0, t / 0.02) * 0.5 * std::sin (2.0 * std::numbers::pi * 2000.0 * t));
    }
    for (int hit : detectHits (x, 100.0f))
        EXPECT_LT (hit, start) << "the fade-in never doubles within 2 ms";
}

TEST (HitDetector, SoftHitAfterLoudOneMustClearItsThreshold)
{
    struct Case { double softAmp; size_t hits; };
    for (const auto& c : { Case { 0.02, 1 }, Case { 0.3, 2 } }) // -32 dB and -8.5 dB under the loud hit
    {
        auto x = signals::silence (static_cast<int> (fs));
        signals::addDecayingSine (x, fs, 0, 80.0, 0.8, 0.02);
        signals::addDecayingSine (x, fs, static_cast<int> (0.5 * fs), 80.0, c.softAmp, 0.02);
        EXPECT_EQ (detectHits (x, 50.0f).size(), c.hits) << "soft hit " << c.softAmp;
    }
}

TEST (HitDetector, VelocityIsThePeakOfTheFirstFiveMilliseconds)
{
    rq::HitDetector d;
    rq::detector::prepare (d, fs);
    d.thresholdRatio = rq::detector::thresholdRatioForSens (50.0f);
    auto x = signals::silence (static_cast<int> (0.1 * fs));
    signals::addDecayingSine (x, fs, 0, 200.0, 0.5, 0.05);
    float maxVelocityEnvelope = 0.0f;
    int hitAt = -1;
    for (size_t i = 0; i < x.size(); ++i)
    {
        if (rq::detector::step (d, x[i]))
            hitAt = static_cast<int> (i);
        if (hitAt >= 0 && static_cast<int> (i) <= hitAt + d.velocityWindow)
            maxVelocityEnvelope = std::max (maxVelocityEnvelope, d.velocityEnvelope);
    }
    ASSERT_GE (hitAt, 0);
    EXPECT_EQ (d.velocityPeak, maxVelocityEnvelope);
    EXPECT_NEAR (d.velocityPeak, 0.5 * 2.0 / std::numbers::pi, 0.1) << "about the rectified mean";
}
