/*
 * Checks the one-pole control smoothers and how BronkEngine::setParams turns panel settings into a
 * detector threshold, smoother targets and a crossover frequency. Each engine case starts from a
 * fresh engine, edits a copy of its params, applies it and reads the targets back without
 * processing any audio.
 */
#include "dsp/BronkEngine.h"

#include <gtest/gtest.h>

using rq::BronkEngine;
using rq::SmoothedControl;

TEST (SmoothedControl, GlidesWithTwentyMillisecondTimeConstantAndLandsExactly)
{
    const double fs = 48000.0;
    // At 48 kHz a 20 ms time constant is 960 samples, so the coefficient is 1 - exp(-1/960), about
    // 0.0010411.
    SmoothedControl c { 0.0, 1.0, rq::smoothing::coefficientFor (fs) };
    EXPECT_NEAR (c.coefficient, 0.0010411, 1e-7);

    for (int i = 0; i < 960; ++i) // 20 ms
        rq::smoothing::step (c);
    // One time constant of a unit step covers 1 - 1/e of the distance, about 0.632.
    EXPECT_NEAR (c.current, 1.0 - std::exp (-1.0), 1e-3);

    int steps = 960;
    // Exact equality only ends this loop because step() snaps current onto the target once it is
    // close enough; otherwise the loop would never finish.
    while (c.current != c.target)
    {
        rq::smoothing::step (c);
        ++steps;
    }
    // Getting within 1e-9 of a unit step takes ln(1e9), about 20.7 time constants, so 20.7 × 20
    // ms, about 0.41 s.
    EXPECT_NEAR (steps / fs, 0.41, 0.01) << "snaps once within 1e-9 of the target";
}

TEST (SmoothedControl, StepManyMatchesSingleStepsAndSnapRoundsTarget)
{
    SmoothedControl a { 0.0, 500.0, rq::smoothing::coefficientFor (44100.0) }, b = a;
    rq::smoothing::stepMany (a, 777);
    for (int i = 0; i < 777; ++i)
        rq::smoothing::step (b);
    // EXPECT_EQ rather than NEAR: the bulk step must give bit for bit what 777 single steps give.
    EXPECT_EQ (a.current, b.current);

    SmoothedControl s { 0.0, 0.1, 0.0 };
    rq::smoothing::snap (s);
    // snap() rounds the target through float and sets current to it, so both read float(0.1), not
    // the double 0.1.
    EXPECT_EQ (s.current, static_cast<double> (0.1f));
    EXPECT_EQ (s.target, static_cast<double> (0.1f));
}

TEST (EngineParams, ThresholdRatioFollowsSens)
{
    struct Case { float sens; float ratio; };
    // SENS is clamped: 150 gives the same ratio as 100, and -10 the same as 0.
    for (const auto& c : { Case { 0.0f, 0.70794576f }, Case { 50.0f, 0.14962357f }, Case { 100.0f, 0.031622777f },
                           Case { 150.0f, 0.031622777f }, Case { -10.0f, 0.70794576f } })
    {
        BronkEngine e;
        auto p = e.params;
        p.sens = c.sens;
        e.setParams (p);
        EXPECT_NEAR (e.detector.thresholdRatio, c.ratio, 1e-8) << "sens " << c.sens;
    }
}

TEST (EngineParams, LayerGainTargets)
{
    BronkEngine e;
    auto p = e.params;
    p.bronkOn = false; // THUD stays relative to the BRONK level setting
    p.bronkLevelDb = -6.0f;
    p.thudLevelDb = -3.0f;
    p.thwackOn = false;
    p.mixPercent = 140.0f;
    e.setParams (p);
    EXPECT_EQ (e.controls.bronkGain.target, 0.0);
    // THUD's level is added to BRONK's in dB even with BRONK off, so -6 + -3 = -9 dB.
    EXPECT_NEAR (e.controls.thudGain.target, std::pow (10.0, -9.0 / 20.0), 1e-7);
    EXPECT_EQ (e.controls.thwackGain.target, 0.0);
    // MIX is clamped to 0..100 percent before it becomes a 0..1 level, so 140 reaches only 1.
    EXPECT_EQ (e.controls.mixLevel.target, 1.0);

    p.mixPercent = 100.0f;
    e.setParams (p);
    EXPECT_EQ (e.controls.mixLevel.target, 1.0) << "MIX 100 is exactly unity";
    p.mixPercent = -5.0f;
    e.setParams (p);
    EXPECT_EQ (e.controls.mixLevel.target, 0.0);
}

TEST (EngineParams, CrossoverSitsAtOneAndAHalfTimesTheHighestTone)
{
    struct Case { bool track; bool thudOn; double ratio; double expectedHz; };
    // G0 is about 24.5 Hz. With THUD on at ratio 1.5 the highest tone is 36.75 Hz, and 1.5 × 36.75
    // gives 55.12. With THUD off, or at ratio 0.75, BRONK is the highest tone and gives 36.75.
    // With TRACK on, the expected values follow a 49 Hz tone, whatever the set note.
    for (const auto& c : { Case { false, true, 1.5, 55.1244 }, Case { false, false, 1.5, 36.7496 },
                           Case { false, true, 0.75, 36.7496 }, Case { true, false, 1.5, 73.5 },
                           Case { true, true, 1.5, 110.25 } })
    {
        BronkEngine e;
        auto p = e.params;
        p.freqHz = static_cast<float> (440.0 * std::pow (2.0, (7 - 57) / 12.0)); // G0
        p.track = c.track;
        p.thudOn = c.thudOn;
        p.thudRatio = c.ratio;
        e.setParams (p);
        EXPECT_NEAR (e.controls.crossoverHz.target, c.expectedHz, 1e-4)
            << "track " << c.track << " thud " << c.thudOn << " ratio " << c.ratio;
    }
}
