#include "dsp/BronkEngine.h"
#include "dsp/FilterRules.h"
#include "dsp/WideFilters.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <bit>
#include <complex>
#include <cstring>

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

// The four-lane path must agree with the portable one to the bit: each lane its own
// design and input, states carried across calls of uneven length.
TEST (Filters, FourLanesMatchPortablePairsBitForBit)
{
    if (! rq::wide::available())
        GTEST_SKIP() << "no four-lane path on this processor";

    const double fs = 44100.0;
    const rq::Section designs[4] { rq::section::designHighPass (1200.0, fs, 1.4142135623730951),
                                   rq::section::designLowPass (300.0, fs, 1.4142135623730951),
                                   rq::section::designHighPass (37.0, fs, 1.4142135623730951),
                                   rq::section::designHighPass (2000.0, fs, 0.7) };
    rq::Section wideFirst[4], wideSecond[4], first[4], second[4];
    for (int k = 0; k < 4; ++k)
        wideFirst[k] = wideSecond[k] = first[k] = second[k] = designs[k];

    const int length = 700;
    std::vector<float> in[4];
    for (int k = 0; k < 4; ++k)
    {
        in[k] = signals::silence (length);
        signals::addDecayingSine (in[k], fs, 3 * k, 60.0 + 500.0 * k, 0.9, 0.01);
    }

    std::vector<float> wideOut[4] { std::vector<float> (length), std::vector<float> (length),
                                    std::vector<float> (length), std::vector<float> (length) };
    rq::Section* const firsts[4] { &wideFirst[0], &wideFirst[1], &wideFirst[2], &wideFirst[3] };
    rq::Section* const seconds[4] { &wideSecond[0], &wideSecond[1], &wideSecond[2], &wideSecond[3] };
    int done = 0;
    for (const int chunk : { 1, 2, 5, 128, 64, 500 })
    {
        const int len = std::min (chunk, length - done);
        const float* const ins[4] { in[0].data() + done, in[1].data() + done, in[2].data() + done, in[3].data() + done };
        float* const outs[4] { wideOut[0].data() + done, wideOut[1].data() + done, wideOut[2].data() + done,
                               wideOut[3].data() + done };
        rq::wide::processCascades (firsts, seconds, ins, outs, len);
        done += len;
    }
    ASSERT_EQ (done, length);

    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < length; ++i)
        {
            const float expected = rq::section::processPair (first[k], second[k], in[k][static_cast<size_t> (i)]);
            ASSERT_EQ (std::bit_cast<uint32_t> (wideOut[k][static_cast<size_t> (i)]), std::bit_cast<uint32_t> (expected))
                << "lane " << k << " sample " << i;
        }
}

// The whole engine, wide filters against the portable ones, through hits, TRACK
// and a control change mid-run.
TEST (Filters, EngineOutputIsTheSameOnEitherFilterPath)
{
    if (! rq::wide::available())
        GTEST_SKIP() << "no four-lane path on this processor";

    struct Case { double fs; int block; bool track; };
    for (const auto& c : { Case { 48000.0, 32, false }, Case { 44100.0, 511, true }, Case { 96000.0, 1, false } })
    {
        rq::BronkEngine wide, portable;
        for (auto* e : { &wide, &portable })
        {
            prepareEngine (*e, c.fs);
            auto p = e->params;
            p.track = c.track;
            e->setParams (p);
        }
        portable.wideFilters = false;
        ASSERT_TRUE (wide.wideFilters);

        auto left = signals::ringingHits (c.fs, 3, 0.2, 70.0, 0.8, 0.05);
        auto right = left;
        signals::addDecayingSine (right, c.fs, 0, 3000.0, 0.1, 0.0);
        const int length = static_cast<int> (left.size()) / c.block * c.block;
        std::vector<float> outs[4] { std::vector<float> (static_cast<size_t> (c.block)), std::vector<float> (static_cast<size_t> (c.block)),
                                     std::vector<float> (static_cast<size_t> (c.block)), std::vector<float> (static_cast<size_t> (c.block)) };
        bool same = true;
        for (int pos = 0; pos < length && same; pos += c.block)
        {
            if (pos >= length / 2 && pos - c.block < length / 2)
                for (auto* e : { &wide, &portable })
                {
                    auto p = e->params;
                    p.thwackHpfHz = 4000.0f;
                    p.freqHz = 45.0f;
                    e->setParams (p);
                }
            rq::engine::process (wide, left.data() + pos, right.data() + pos, outs[0].data(), outs[1].data(), c.block);
            rq::engine::process (portable, left.data() + pos, right.data() + pos, outs[2].data(), outs[3].data(), c.block);
            same = std::memcmp (outs[0].data(), outs[2].data(), outs[0].size() * sizeof (float)) == 0
                   && std::memcmp (outs[1].data(), outs[3].data(), outs[1].size() * sizeof (float)) == 0;
            EXPECT_TRUE (same) << c.fs << " Hz, block " << c.block << ", from sample " << pos;
        }
        EXPECT_EQ (wide.tracker.getPublished(), portable.tracker.getPublished());
    }
}
