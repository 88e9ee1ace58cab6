#include "dsp/PitchTracker.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace
{
// Closes a capture that timed three periods of `hz`.
void publish (rq::PitchTracker& t, double hz)
{
    t.capturing = true;
    t.periodCount = 3;
    for (int i = 0; i < 3; ++i)
        t.periods[static_cast<size_t> (i)] = t.rate / hz;
    t.finish();
}

// Runs one hit's capture over a decaying sine burst.
float measureBurst (double fs, double hz)
{
    rq::PitchTracker t;
    t.prepare (fs);
    auto x = signals::silence (static_cast<int> (0.3 * fs));
    signals::addDecayingSine (x, fs, 0, hz, 0.8, 0.15);
    t.startCapture();
    for (float s : x)
        t.step (s, 0.8f);
    return t.getPublished();
}
} // namespace

TEST (PitchTracker, ConstantsAtFortyEightKilohertz)
{
    rq::PitchTracker t;
    t.prepare (48000.0);
    EXPECT_DOUBLE_EQ (t.shortestPeriod, 80.0);
    EXPECT_DOUBLE_EQ (t.longestPeriod, 3000.0);
    EXPECT_EQ (t.skipLength, 1200);
    EXPECT_EQ (t.captureLength, 9600);
    EXPECT_EQ (t.getPublished(), 49.0f);
}

TEST (PitchTracker, BurstsWithFractionalPeriodsPublishTheirFrequency)
{
    for (double fs : { 44100.0, 48000.0 })
        for (double hz : { 45.0, 60.0, 73.0, 90.0, 130.0 })
            EXPECT_NEAR (measureBurst (fs, hz), hz, hz * 0.0005) << hz << " Hz at " << fs;
}

TEST (PitchTracker, CrossingIsInterpolatedFromThePreviousSample)
{
    rq::PitchTracker t;
    t.prepare (48000.0);
    t.lowPassA = t.lowPassB = rq::Section {}; // pass-through, to place samples exactly
    t.skipLength = 0;
    t.startCapture();
    for (int c = 0; c < 100; ++c)
        t.step (-0.25f, 0.0f);
    t.step (0.75f, 0.0f); // counter 100 on the crossing sample
    EXPECT_DOUBLE_EQ (t.lastCrossing, 99.25);
}

TEST (PitchTracker, PeriodsOutsideTheLimitsAreSkippedButMoveTheLastCrossing)
{
    rq::PitchTracker t;
    t.prepare (48000.0);
    t.lowPassA = t.lowPassB = rq::Section {};
    t.skipLength = 0;
    t.captureLength = 1 << 30;
    t.startCapture();
    const auto crossingAfter = [&t] (int lowSamples) {
        for (int i = 0; i < lowSamples; ++i)
            t.step (-0.5f, 0.0f);
        t.step (0.5f, 0.0f);
    };
    crossingAfter (10);   // first crossing: nothing to measure yet
    crossingAfter (40);   // 41 samples: shorter than 1/600 s
    EXPECT_EQ (t.periodCount, 0);
    crossingAfter (3500); // longer than 1/16 s
    EXPECT_EQ (t.periodCount, 0);
    crossingAfter (99);   // 100 samples from the moved crossing
    ASSERT_EQ (t.periodCount, 1);
    EXPECT_DOUBLE_EQ (t.periods[0], 100.0);
}

TEST (PitchTracker, PublishesTheMedianOfTheLastThreeHits)
{
    struct Case { std::vector<double> hits; float published; };
    for (const auto& c : { Case { { 200.0 }, 200.0f }, Case { { 200.0, 55.0 }, 200.0f },
                           Case { { 200.0, 55.0, 50.0 }, 55.0f }, Case { { 200.0, 55.0, 50.0, 52.0 }, 52.0f },
                           Case { { 50.0, 55.0, 200.0, 52.0 }, 55.0f }, Case { { 50.0, 55.0, 200.0, 52.0, 54.0 }, 54.0f } })
    {
        rq::PitchTracker t;
        t.prepare (48000.0);
        for (double hz : c.hits)
            publish (t, hz);
        EXPECT_NEAR (t.getPublished(), c.published, 1e-3) << "after " << c.hits.size() << " hits ending at " << c.hits.back();
    }
}

TEST (PitchTracker, TwoPeriodsOrFewerPublishNothingAndClearingRestoresFortyNine)
{
    rq::PitchTracker t;
    t.prepare (48000.0);
    publish (t, 80.0);
    t.capturing = true;
    t.periodCount = 2;
    EXPECT_FALSE (t.finish());
    EXPECT_EQ (t.getPublished(), 80.0f);

    t.clear();
    EXPECT_EQ (t.getPublished(), 49.0f);
    publish (t, 70.0);
    EXPECT_EQ (t.getPublished(), 70.0f) << "the first frequency after a clear is published as is";
}

TEST (PitchTracker, QuietBodyPublishesNothing)
{
    rq::PitchTracker t;
    t.prepare (48000.0);
    auto x = signals::silence (static_cast<int> (0.3 * 48000.0));
    signals::addDecayingSine (x, 48000.0, 0, 80.0, 0.01, 0.15); // -38 dB under the velocity
    t.startCapture();
    for (float s : x)
        t.step (s, 0.8f);
    EXPECT_FALSE (t.capturing);
    EXPECT_EQ (t.getPublished(), 49.0f);
}

TEST (PitchTracker, NewHitClosesTheOpenCapture)
{
    const double fs = 48000.0;
    struct Case { double hz; bool publishes; };
    // Between 25 and 40 ms: 15 ms holds 3+ periods at 300 Hz, not at 100 Hz.
    for (const auto& c : { Case { 300.0, true }, Case { 100.0, false } })
    {
        rq::PitchTracker t;
        t.prepare (fs);
        auto x = signals::silence (static_cast<int> (0.04 * fs));
        signals::addDecayingSine (x, fs, 0, c.hz, 0.8, 0.5);
        t.startCapture();
        for (float s : x)
            t.step (s, 0.8f);
        EXPECT_EQ (t.startCapture(), c.publishes) << c.hz;
        if (c.publishes)
            EXPECT_NEAR (t.getPublished(), c.hz, c.hz * 0.005);
    }
}
