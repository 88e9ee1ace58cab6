#include "dsp/BronkEngine.h"
#include "dsp/WideFilters.h"
#include "dsp/WideNoise.h"
#include "dsp/WideVoice.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

// The AVX2 path against the portable one: everything must agree to the bit.
namespace
{
void prepareEngine (rq::BronkEngine& e, double fs)
{
    rq::engine::prepare (e, fs);
    e.setParams (e.params);
    rq::engine::snapControls (e);
    e.updateFilters (true, 1);
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

// The four-lane path must agree with the portable one to the bit: each lane its own
// design and input, states carried across calls of uneven length.
TEST (WidePath, FourFilterLanesMatchPortablePairsBitForBit)
{
    if (! rq::wide::available())
        GTEST_SKIP() << "no wide path on this processor";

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

// The whole engine, wide path against the portable one, through hits, TRACK and a
// control change mid-run.
TEST (WidePath, EngineOutputIsTheSameOnEitherPath)
{
    if (! rq::wide::available())
        GTEST_SKIP() << "no wide path on this processor";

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
        portable.widePath = false;
        ASSERT_TRUE (wide.widePath);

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
            same = sameBits (outs[0], outs[2]) && sameBits (outs[1], outs[3]);
            EXPECT_TRUE (same) << c.fs << " Hz, block " << c.block << ", from sample " << pos;
        }
        EXPECT_EQ (wide.tracker.getPublished(), portable.tracker.getPublished());
    }
}

// One voice rendered both ways over its whole life: ramps, settled samples, a
// velocity window, a cut with its fade, and sines across every quarter cycle.
TEST (WidePath, VoiceMatchesPortableRenderingBitForBit)
{
    if (! rq::wide::available())
        GTEST_SKIP() << "no wide path on this processor";

    struct Case { double noteHz, drop, thudRatio; };
    for (const auto& c : { Case { 24.5, 7.0, 1.5 }, Case { 600.0, 24.0, 2.0 }, Case { 16.0, 0.0, 1.5 } })
    {
        rq::VoiceStart s;
        s.sampleRate = 44100.0;
        s.noteHz = c.noteHz;
        s.dropSemitones = c.drop;
        s.bronkDecayMs = 120.0;
        s.thudDecayMs = 300.0;
        s.thwackDecayMs = 10.0;
        s.thudRatio = c.thudRatio;
        s.velocity = 0.9f;
        rq::Voice wide, portable;
        rq::voice::start (wide, s);
        rq::voice::start (portable, s);

        const int length = 20000, block = 97;
        std::vector<float> thwack (length), gainB (length, 0.7f), gainT (length, 0.4f), gainW (length, 0.3f),
            velocity (length, -1.0f);
        for (int i = 0; i < length; ++i)
            thwack[static_cast<size_t> (i)] = static_cast<float> ((i * 7919 % 2001) - 1000) * 0.001f;
        std::fill_n (velocity.begin() + 10, 30, 0.5f);
        std::vector<float> outWide (length, 0.0f), outPortable (length, 0.0f);

        for (int pos = 0; pos + block <= length; pos += block)
        {
            if (pos == 97 * 150)
                for (auto* v : { &wide, &portable })
                    rq::voice::cut (*v, s.sampleRate);
            const auto at = static_cast<size_t> (pos);
            rq::wide::renderVoiceAdding (wide, thwack.data() + at, gainB.data() + at, gainT.data() + at,
                                         gainW.data() + at, velocity.data() + at, outWide.data() + at, block);
            rq::voice::renderAdding (portable, thwack.data() + at, gainB.data() + at, gainT.data() + at,
                                     gainW.data() + at, velocity.data() + at, outPortable.data() + at, block);
        }
        EXPECT_TRUE (sameBits (outWide, outPortable)) << c.noteHz << " Hz, ratio " << c.thudRatio;
        EXPECT_EQ (std::bit_cast<uint64_t> (wide.phase), std::bit_cast<uint64_t> (portable.phase));
        EXPECT_FALSE (wide.active);
    }
}

// Noise in runs of awkward lengths, around the eight-sample groups and the internal
// run of 64, with the generator and pink states carried from run to run.
TEST (WidePath, NoiseMatchesPortableBitForBit)
{
    if (! rq::wide::available())
        GTEST_SKIP() << "no wide path on this processor";

    rq::NoiseSource wide, portable;
    for (const int count : { 1, 7, 8, 9, 63, 64, 65, 128, 200, 3 })
    {
        std::vector<float> whiteWide (static_cast<size_t> (count)), pinkWide (static_cast<size_t> (count)),
            whitePortable (static_cast<size_t> (count)), pinkPortable (static_cast<size_t> (count));
        rq::wide::fillWhiteAndPink (wide, whiteWide.data(), pinkWide.data(), count);
        rq::noise::fillWhiteAndPink (portable, whitePortable.data(), pinkPortable.data(), count);
        EXPECT_TRUE (sameBits (whiteWide, whitePortable)) << "run of " << count;
        EXPECT_TRUE (sameBits (pinkWide, pinkPortable)) << "run of " << count;
    }
    EXPECT_EQ (wide.state, portable.state);
    EXPECT_EQ (wide.pink, portable.pink);
}
