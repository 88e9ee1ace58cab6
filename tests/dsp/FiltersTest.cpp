#include "dsp/BronkEngine.h"
#include "dsp/FilterRules.h"

#include <gtest/gtest.h>

#include <complex>

namespace
{
// Magnitude in dB of a cascade of two identical sections at frequency f.
double cascadeDb (const rq::Section& s, double f, double fs)
{
    const auto z = std::polar (1.0, -2.0 * std::numbers::pi * f / fs); // z^-1
    const auto h = (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z);
    return 2.0 * 20.0 * std::log10 (std::abs (h));
}

// Recovers the design frequency from a high-pass section: a1 = -2cos(w)/(1+a), a2 = (1-a)/(1+a).
double designedHz (const rq::Section& s, double fs)
{
    const double onePlusAlpha = 2.0 / (1.0 + s.a2);
    return std::acos (-s.a1 * onePlusAlpha / 2.0) * fs / (2.0 * std::numbers::pi);
}

void prepareEngine (rq::BronkEngine& e, double fs)
{
    rq::engine::prepare (e, fs);
    e.setParams (e.params);
    rq::engine::snapControls (e);
    e.updateFilters (true, 1);
}
} // namespace

TEST (Filters, LinkwitzRileyHighPassShape)
{
    const double fs = 48000.0;
    const auto s = rq::section::designHighPass (100.0, fs, rq::filters::butterworthAlphaDivisor);
    EXPECT_NEAR (cascadeDb (s, 100.0, fs), -6.02, 0.02);
    EXPECT_NEAR (cascadeDb (s, 50.0, fs) - cascadeDb (s, 25.0, fs), 24.0, 0.6) << "24 dB per octave";
    EXPECT_NEAR (cascadeDb (s, 5000.0, fs), 0.0, 0.01);
}

TEST (Filters, DesignLimits)
{
    struct Case { const char* what; bool crossover; float hz; double fs; double expected; };
    for (const auto& c : { Case { "crossover below 20 Hz", true, 12.0f, 48000.0, 20.0 },
                           Case { "crossover above 2 kHz", true, 3000.0f, 48000.0, 2000.0 },
                           Case { "crossover above 0.47 fs", true, 2000.0f, 4000.0, 1880.0 },
                           Case { "THWACK at 8 kHz, 16 kHz rate", false, 8000.0f, 16000.0, 7200.0 },
                           Case { "THWACK below 100 Hz", false, 40.0f, 48000.0, 100.0 },
                           Case { "THWACK in range", false, 1200.0f, 48000.0, 1200.0 } })
    {
        const double got = c.crossover ? rq::filters::crossoverDesignHz (c.hz, c.fs)
                                       : rq::filters::thwackDesignHz (c.hz, c.fs);
        EXPECT_NEAR (got, c.expected, 1e-3) << c.what;
    }

    rq::BronkEngine e;
    prepareEngine (e, 16000.0);
    auto p = e.params;
    p.thwackHpfHz = 8000.0f;
    e.setParams (p);
    rq::engine::snapControls (e);
    e.updateFilters (true, 1);
    EXPECT_NEAR (designedHz (e.thwackHighPass[1], 16000.0), 7200.0, 0.01);
    EXPECT_NEAR (designedHz (e.crossoverRight[1], 16000.0), 55.1244, 1e-3);
}

TEST (Filters, RedesignOnlyAfterMovingMoreThanHalfAPercent)
{
    struct Case { double change; bool redesigns; };
    for (const auto& c : { Case { 1.004, false }, Case { 1.006, true } })
    {
        rq::BronkEngine e;
        prepareEngine (e, 48000.0);
        const float designed = e.lastCrossoverHz;
        const double b0Before = e.crossoverLeft[0].b0;
        e.controls.crossoverHz.target = designed * c.change;

        int blocksUntilRedesign = -1;
        for (int block = 0; block < 400 && blocksUntilRedesign < 0; ++block)
        {
            const float before = e.lastCrossoverHz;
            e.updateFilters (false, 64);
            if (e.lastCrossoverHz != before)
            {
                blocksUntilRedesign = block;
                EXPECT_GT (std::abs (e.lastCrossoverHz - before), before * 0.005f);
                EXPECT_NE (e.crossoverLeft[0].b0, b0Before);
                EXPECT_EQ (e.crossoverRight[1].b0, e.crossoverLeft[0].b0) << "all four sections share one design";
            }
        }
        EXPECT_EQ (blocksUntilRedesign >= 0, c.redesigns) << "change " << c.change;
        if (c.redesigns)
            EXPECT_GT (blocksUntilRedesign, 0) << "not before the glide has moved far enough";
    }
}

TEST (Filters, RedesignKeepsSectionStates)
{
    rq::BronkEngine e;
    prepareEngine (e, 48000.0);
    e.crossoverLeft[0].s1 = 0.25;
    e.thwackHighPass[1].s2 = -0.5;
    e.updateFilters (true, 1);
    EXPECT_EQ (e.crossoverLeft[0].s1, 0.25);
    EXPECT_EQ (e.thwackHighPass[1].s2, -0.5);
}
