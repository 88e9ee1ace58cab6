/*
 * Tests that the engine's block paths give bit-identical output to the scalar formulas for filter
 * cascades, noise and voices. A value-parameterised suite runs each check once on the portable
 * path and once on the AVX2 path, and skips AVX2 where the processor lacks it. A last test runs
 * two whole engines, one on each path, through hits, TRACK and a parameter change, and compares
 * every output block.
 */
#include "dsp/BronkEngine.h"
#include "dsp/WideFilters.h"
#include "dsp/WideNoise.h"
#include "dsp/WideVoice.h"
#include "support/EventCount.h"
#include "support/FlushToZero.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

// The engine's block paths against the formulas they stand for, sample by sample:
// the portable path everywhere, the AVX2 path where the processor has it. Both must
// agree with the scalar formula to the bit, with flush-to-zero on as in the plug-in.
namespace
{
struct Path
{
    const char* name;
    bool wide;
};

// Names each parameter in gtest output so failures say which path failed.
void PrintTo (const Path& p, std::ostream* os) { *os << p.name; }

class PathAgreement : public ::testing::TestWithParam<Path>
{
protected:
    void SetUp() override
    {
        // Skips only the AVX2 instance on processors without it; the portable instance always
        // runs.
        if (GetParam().wide && ! rq::wide::available())
            GTEST_SKIP() << "this processor has no AVX2";
    }

    bool wide() const { return GetParam().wide; }

    // A member, so flush-to-zero holds for the whole test body and is undone when the fixture is
    // destroyed.
    const ScopedFlushToZero flushToZero;
};

void prepareEngine (rq::BronkEngine& e, double fs)
{
    // Order matters: the sample rate is set first, then the parameters, then the smoothers are
    // snapped to their targets so no glide is pending when the filters are designed.
    rq::engine::prepare (e, fs);
    e.setParams (e.params);
    rq::engine::snapControls (e);
    e.updateFilters (true, 1);
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // Compares raw bytes, so NaNs and the sign of zero must match too, which == on floats would
    // not check.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}
} // namespace

// Four cascades, each its own design and input, states carried across calls of
// uneven length, against processPair() one sample at a time.
TEST_P (PathAgreement, FilterCascadesMatchTheScalarSections)
{
    const double fs = 44100.0;
    const rq::Section designs[4] { rq::section::designHighPass (1200.0, fs, 1.4142135623730951),
                                   rq::section::designLowPass (300.0, fs, 1.4142135623730951),
                                   rq::section::designHighPass (37.0, fs, 1.4142135623730951),
                                   rq::section::designHighPass (2000.0, fs, 0.7) };
    // The block path and the reference each get their own copies of every design, so filter state
    // never leaks between them.
    rq::Section blockFirst[4], blockSecond[4], first[4], second[4];
    for (int k = 0; k < 4; ++k)
        blockFirst[k] = blockSecond[k] = first[k] = second[k] = designs[k];

    const int length = 700;
    std::vector<float> in[4], out[4];
    for (int k = 0; k < 4; ++k)
    {
        in[k] = signals::silence (length);
        signals::addDecayingSine (in[k], fs, 3 * k, 60.0 + 500.0 * k, 0.9, 0.01);
        out[k].resize (length);
    }

    int done = 0;
    // The chunks add up to exactly 700 (1+2+5+128+64 = 200, then 500), with state carried across
    // every chunk boundary.
    for (const int chunk : { 1, 2, 5, 128, 64, 500 })
    {
        const int len = std::min (chunk, length - done);
        const auto at = static_cast<size_t> (done);
        if (wide())
        {
            rq::Section* const firsts[4] { &blockFirst[0], &blockFirst[1], &blockFirst[2], &blockFirst[3] };
            rq::Section* const seconds[4] { &blockSecond[0], &blockSecond[1], &blockSecond[2], &blockSecond[3] };
            const float* const ins[4] { in[0].data() + at, in[1].data() + at, in[2].data() + at, in[3].data() + at };
            float* const outs[4] { out[0].data() + at, out[1].data() + at, out[2].data() + at, out[3].data() + at };
            rq::wide::processCascades (firsts, seconds, ins, outs, len);
        }
        else
        {
            // The portable routine runs two cascades at once, so lanes are taken in pairs, (0,1)
            // then (2,3).
            for (int k = 0; k < 4; k += 2)
                rq::section::processPairs (blockFirst[k], blockSecond[k], blockFirst[k + 1], blockSecond[k + 1],
                                           in[k].data() + at, in[k + 1].data() + at, out[k].data() + at,
                                           out[k + 1].data() + at, len);
        }
        done += len;
    }
    ASSERT_EQ (done, length);

    for (int k = 0; k < 4; ++k)
        for (size_t i = 0; i < static_cast<size_t> (length); ++i)
        {
            const float expected = rq::section::processPair (first[k], second[k], in[k][i]);
            ASSERT_EQ (std::bit_cast<uint32_t> (out[k][i]), std::bit_cast<uint32_t> (expected)) << "lane " << k << " sample " << i;
        }
}

// The noise the engine runs, in runs of awkward lengths (around the eight-sample
// groups and the internal run of 64), against nextWhite() and nextPink() one by one.
TEST_P (PathAgreement, NoiseMatchesTheScalarFormula)
{
    rq::NoiseSource block, scalar;
    // The runs add up to 548 samples; the generator state must carry across every boundary just as
    // the scalar calls do.
    for (const int count : { 1, 7, 8, 9, 63, 64, 65, 128, 200, 3 })
    {
        std::vector<float> white (static_cast<size_t> (count)), pink (static_cast<size_t> (count));
        (wide() ? rq::wide::fillWhiteAndPink : rq::noise::fillWhiteAndPink) (block, white.data(), pink.data(), count);

        for (size_t i = 0; i < white.size(); ++i)
        {
            const float w = rq::noise::nextWhite (scalar);
            const float p = rq::noise::nextPink (scalar, w);
            ASSERT_EQ (std::bit_cast<uint32_t> (white[i]), std::bit_cast<uint32_t> (w)) << "run of " << count << ", sample " << i;
            ASSERT_EQ (std::bit_cast<uint32_t> (pink[i]), std::bit_cast<uint32_t> (p)) << "run of " << count << ", sample " << i;
        }
    }
    // The final generator and pink state must match as well, not just the output.
    EXPECT_EQ (block.state, scalar.state);
    EXPECT_EQ (block.pink, scalar.pink);
}

// One voice over its whole life (ramps, settled samples, a velocity window, a cut
// with its fade, sines across every quarter cycle) against render() sample by sample.
TEST_P (PathAgreement, VoiceMatchesSampleBySampleRendering)
{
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
        rq::Voice spans, single;
        rq::voice::start (spans, s);
        rq::voice::start (single, s);

        // 20000 is not a multiple of 97, so the last 18 samples are never rendered by blocks;
        // cutAt = 14550 lies on a block boundary, so both renderings cut at the same sample.
        const int length = 20000, block = 97, cutAt = 97 * 150;
        std::vector<float> thwack (length), gainB (length, 0.7f), gainT (length, 0.4f), gainW (length, 0.3f),
            velocity (length, -1.0f);
        for (int i = 0; i < length; ++i)
            thwack[static_cast<size_t> (i)] = static_cast<float> ((i * 7919 % 2001) - 1000) * 0.001f;
        // A velocity window over samples 10 to 39, near the start of the voice.
        std::fill_n (velocity.begin() + 10, 30, 0.5f);

        std::vector<float> bySpans (length, 0.0f), bySample (length, 0.0f);
        const auto render = wide() ? rq::wide::renderVoiceAdding : rq::voice::renderAdding;
        for (int pos = 0; pos + block <= length; pos += block)
        {
            // The cut is applied before that block's render so it matches the per-sample loop
            // cutting before sample cutAt.
            if (pos == cutAt)
                rq::voice::cut (spans, s.sampleRate);
            const auto at = static_cast<size_t> (pos);
            render (spans, thwack.data() + at, gainB.data() + at, gainT.data() + at, gainW.data() + at,
                    velocity.data() + at, bySpans.data() + at, block);
        }
        for (size_t k = 0; k < static_cast<size_t> (length) && single.active; ++k)
        {
            if (k == static_cast<size_t> (cutAt))
                rq::voice::cut (single, s.sampleRate);
            if (velocity[k] >= 0.0f)
                single.velocity = velocity[k];
            bySample[k] = rq::voice::render (single, thwack[k], gainB[k], gainT[k], gainW[k]);
        }

        // The voice must end in the fade after the cut, before the unrendered tail, or the zero
        // tail would not match.
        EXPECT_TRUE (sameBits (bySpans, bySample)) << c.noteHz << " Hz, ratio " << c.thudRatio;
        // The phase is compared as raw bits so even a last-bit drift counts.
        EXPECT_EQ (std::bit_cast<uint64_t> (spans.phase), std::bit_cast<uint64_t> (single.phase));
        EXPECT_FALSE (spans.active);
    }
}

// The lambda gives each instance its Path name as its test name suffix.
INSTANTIATE_TEST_SUITE_P (EachPath, PathAgreement,
                          ::testing::Values (Path { "Portable", false }, Path { "Avx2SkippedWithoutIt", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// The whole engine, AVX2 path against the portable one at the same block size (the
// filter redesigns fall on block boundaries), through hits, TRACK and a control
// change mid-run. The portable path's pieces are held to the scalar formulas above.
TEST (WidePathSkippedWithoutAvx2, EngineOutputIsTheSameOnEitherPath)
{
    if (! rq::wide::available())
        GTEST_SKIP() << "this processor has no AVX2";

    const ScopedFlushToZero flushToZero;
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
        // Both engines are set up the same way; only this flag sends one of them down the portable
        // path.
        portable.widePath = false;
        ASSERT_TRUE (wide.widePath);

        auto left = signals::ringingHits (c.fs, 3, 0.2, 70.0, 0.8, 0.05);
        auto right = left;
        signals::addDecayingSine (right, c.fs, 0, 3000.0, 0.1, 0.0);
        // Rounds the signal down to whole blocks so every process call gets exactly c.block
        // samples.
        const int length = static_cast<int> (left.size()) / c.block * c.block;
        std::vector<float> outs[4] { std::vector<float> (static_cast<size_t> (c.block)), std::vector<float> (static_cast<size_t> (c.block)),
                                     std::vector<float> (static_cast<size_t> (c.block)), std::vector<float> (static_cast<size_t> (c.block)) };
        bool same = true;
        // Stops at the first block that differs, so one fault yields one failure rather than a
        // flood.
        for (int pos = 0; pos < length && same; pos += c.block)
        {
            // True for exactly one block: the first whose start is at or past the midpoint.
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
        // The published pitch must match too, not just the audio.
        EXPECT_EQ (wide.tracker.getPublished(), portable.tracker.getPublished());
        // Proves the run held hits and was not mostly silence.
        EXPECT_EQ (countHits (wide.events), 3u) << "the hits were played";
    }
}
