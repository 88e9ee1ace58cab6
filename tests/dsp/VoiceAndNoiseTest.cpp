/*
 * Checks single voices and the noise source sample by sample: the pitch drop, note clamping, decay
 * and release timing, and that block rendering reproduces per-sample rendering bit for bit. The
 * engine is used only to start and cut voices. Noise is checked against its seeded sequence and
 * its white and pink blend ends.
 */
#include "dsp/BronkEngine.h"
#include "dsp/FastSine.h"
#include "support/FlushToZero.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

// Builds a start with a fixed velocity of 0.8 and one decay time shared by all three layers, so
// any layer's envelope can stand for the others.
rq::VoiceStart startAt (double noteHz, double drop, double decayMs = 280.0)
{
    rq::VoiceStart s;
    s.sampleRate = fs;
    s.noteHz = noteHz;
    s.dropSemitones = drop;
    s.bronkDecayMs = decayMs;
    s.thudDecayMs = decayMs;
    s.thwackDecayMs = decayMs;
    s.velocity = 0.8f;
    return s;
}

// Renders the BRONK layer alone and returns the phase increment of each sample.
std::vector<double> frequencies (rq::Voice& v, int samples)
{
    std::vector<double> hz;
    for (int i = 0; i < samples; ++i)
    {
        const double before = v.phase;
        rq::voice::render (v, 0.0f, 1.0f, 0.0f, 0.0f);
        // Phase runs from 0 up to 4 and wraps there, so 4 is added back across a wrap to keep each
        // sample's increment positive.
        hz.push_back ((v.phase - before + (v.phase < before ? 4.0 : 0.0)) / v.timeStep);
    }
    return hz;
}
} // namespace

TEST (FastSine, MatchesTheLibrarySine)
{
    double worst = 0.0;
    // Covers about -2.74 to 8.22 cycles, so errors at negative input and after several wraps both
    // count.
    for (int i = -20000; i <= 60000; ++i)
    {
        const double x = i * 0.000137;
        worst = std::max (worst, std::abs (rq::sinCycles (x) - std::sin (2.0 * std::numbers::pi * x)));
    }
    EXPECT_LT (worst, 1e-13);
}

TEST (Voice, FirstSampleHasTheRampsFirstStepAndTheDroppedPitch)
{
    rq::Voice v;
    rq::voice::start (v, startAt (50.0, 12.0));
    const float gB = 0.7f;
    const float out = rq::voice::render (v, 0.0f, gB, 0.0f, 0.0f);
    const double fi = 50.0 * 2.0; // an octave above on the hit sample
    // Velocity 0.8 × gain × the first step of a 2 ms attack ramp (1/96 at 48 kHz) × the sine after
    // one sample at 100 Hz, the 50 Hz note raised an octave.
    const double expected = 0.8 * gB * (1.0 / (0.002 * fs)) * std::sin (2.0 * std::numbers::pi * fi / fs);
    EXPECT_NEAR (out, expected, 1e-9);
}

TEST (Voice, DropGlidesDownWithFortyMillisecondTimeConstant)
{
    rq::Voice steady, dropping;
    rq::voice::start (steady, startAt (60.0, 0.0));
    rq::voice::start (dropping, startAt (60.0, 12.0));

    for (double hz : frequencies (steady, 4800))
        EXPECT_NEAR (hz, 60.0, 1e-9);

    const auto hz = frequencies (dropping, 4800);
    EXPECT_NEAR (hz[0], 120.0, 1e-9);
    // Sample 1920 is 40 ms in; the pitch starts at 120 Hz, and its excess over 60 Hz should have
    // fallen to 1/e of its starting size.
    EXPECT_NEAR ((hz[1920] - 60.0) / 60.0, std::exp (-1.0), 1e-3) << "after 40 ms the excess is 1/e";
}

TEST (Voice, NoteIsClampedAndThudFollowsItsRatio)
{
    struct Case { double note; double ratio; double bronkHz; double thudHz; };
    // Notes are clamped to 16..600 Hz before THUD's ratio is applied, so 8 Hz becomes 16 (THUD 24)
    // and 900 becomes 600 (THUD 900).
    for (const auto& c : { Case { 40.0, 0.75, 40.0, 30.0 }, Case { 40.0, 1.5, 40.0, 60.0 },
                           Case { 8.0, 1.5, 16.0, 24.0 }, Case { 900.0, 1.5, 600.0, 900.0 } })
    {
        rq::Voice v;
        auto s = startAt (c.note, 0.0);
        s.thudRatio = c.ratio;
        rq::voice::start (v, s);
        EXPECT_DOUBLE_EQ (v.baseHz, c.bronkHz);
        EXPECT_DOUBLE_EQ (v.baseHz * v.thudRatio, c.thudHz);
    }
}

TEST (Voice, DecayReachesFortyDecibelsDownAtItsTime)
{
    struct Case { double decayMs; double effectiveMs; };
    for (const auto& c : { Case { 280.0, 280.0 }, Case { 0.2, 1.0 } })
    {
        rq::Voice v;
        rq::voice::start (v, startAt (50.0, 0.0, c.decayMs));
        // 280 ms is 13440 samples; a 0.2 ms decay is raised to 1 ms, which is 48 samples.
        const int n = static_cast<int> (std::lround (c.effectiveMs * 0.001 * fs));
        int rendered = 0;
        for (; rendered < n; ++rendered)
            rq::voice::render (v, 0.0f, 1.0f, 1.0f, 1.0f);
        EXPECT_NEAR (v.bronkEnvelope, 0.01, 1e-6) << c.decayMs;
        for (; rendered < 2 * n - 1; ++rendered)
            rq::voice::render (v, 0.0f, 1.0f, 1.0f, 1.0f);
        EXPECT_TRUE (v.active) << "alive until twice its decay";
        rq::voice::render (v, 0.0f, 1.0f, 1.0f, 1.0f);
        // After twice the decay time the envelope is at -80 dB, and the next sample ends the
        // voice.
        EXPECT_NEAR (v.bronkEnvelope, 0.0001, 1e-7);
        rq::voice::render (v, 0.0f, 1.0f, 1.0f, 1.0f);
        EXPECT_FALSE (v.active);
    }
}

// Rendering in spans works ahead of the output on settled samples; every bit must
// still be the sample-by-sample result, across span lengths that split the internal
// runs, a velocity window reaching past the fade-in, and the voice falling idle.
TEST (Voice, SpansMatchSampleBySampleRendering)
{
    // Flush-to-zero changes denormal results, so both renderings must run under the same mode for
    // a bit-exact comparison.
    const ScopedFlushToZero flushToZero; // as in the plug-in
    // Spans of 31, 32 and 33 fall just around a 32-sample internal run; spans of 1 and 3 cut runs
    // into small pieces.
    for (const int span : { 1, 3, 31, 32, 33, 128 })
    {
        auto s = startAt (55.0, 12.0, 40.0);
        s.thudRatio = 2.0;
        rq::Voice spans, single;
        rq::voice::start (spans, s);
        rq::voice::start (single, s);

        const int length = 4000;
        std::vector<float> thwack (length), gainB (length), gainT (length, 0.5f), gainW (length, 0.25f),
            velocity (length, -1.0f);
        for (int i = 0; i < length; ++i)
        {
            const auto k = static_cast<size_t> (i);
            // A fixed pseudo-random input from -1 to 1, so any misaligned sample shows up as a bit
            // difference.
            thwack[k] = static_cast<float> ((i * 7919 % 2001) - 1000) * 0.001f;
            gainB[k] = 0.5f + 0.0001f * static_cast<float> (i % 97);
            if (i >= 50 && i < 300)
                velocity[k] = 0.3f + 0.001f * static_cast<float> (i);
        }

        std::vector<float> bySpans (length, 0.0f), bySample (length, 0.0f);
        for (int pos = 0; pos < length; pos += span)
        {
            const auto at = static_cast<size_t> (pos);
            rq::voice::renderAdding (spans, thwack.data() + at, gainB.data() + at, gainT.data() + at, gainW.data() + at,
                                     velocity.data() + at, bySpans.data() + at, std::min (span, length - pos));
        }
        // Rendering stops once the voice ends, leaving zeros; with a 40 ms decay the voice ends
        // near 3840 samples, before the 4000 compared.
        for (size_t k = 0; k < static_cast<size_t> (length) && single.active; ++k)
        {
            if (velocity[k] >= 0.0f)
                single.velocity = velocity[k];
            bySample[k] = rq::voice::render (single, thwack[k], gainB[k], gainT[k], gainW[k]);
        }

        EXPECT_FALSE (spans.active) << span;
        for (size_t k = 0; k < static_cast<size_t> (length); ++k)
            ASSERT_EQ (std::bit_cast<uint32_t> (bySpans[k]), std::bit_cast<uint32_t> (bySample[k]))
                << "span " << span << ", sample " << k;
    }
}

TEST (Voice, NewHitCutsTheSoundingVoiceWithAThreeMillisecondFade)
{
    rq::BronkEngine e;
    rq::engine::prepare (e, fs);
    // startVoice reads the hit's velocity from the detector, so it is set by hand here.
    e.detector.velocityPeak = 0.5f;
    rq::engine::startVoice (e);
    EXPECT_EQ (e.currentVoice, 0);
    for (int i = 0; i < 100; ++i)
        rq::voice::render (e.voices[0], 0.0f, 1.0f, 1.0f, 1.0f);

    // A second hit moves to the next voice slot and puts the sounding voice into release instead
    // of stopping it at once.
    rq::engine::startVoice (e);
    EXPECT_EQ (e.currentVoice, 1);
    EXPECT_TRUE (e.voices[0].releasing);
    EXPECT_TRUE (e.voices[1].active);
    EXPECT_FALSE (e.voices[1].releasing);

    int overlap = 0;
    while (e.voices[0].active)
    {
        rq::voice::render (e.voices[0], 0.0f, 1.0f, 1.0f, 1.0f);
        ++overlap;
    }
    // The released voice lasts for a 3 ms fade, 144 samples at 48 kHz.
    EXPECT_NEAR (overlap, 144, 1) << "3 ms at 48 kHz";
}

TEST (Noise, WhiteSequenceFromTheSeed)
{
    struct Step { float value; std::uint32_t state; };
    rq::NoiseSource n;
    rq::noise::reseed (n);
    // After reseed the sequence is fixed: each draw must give this value and leave the generator
    // in this state.
    for (const auto& s : { Step { -0.24106714f, 0xE124B63Au }, Step { -0.90934889f, 0x8B9A74ABu },
                           Step { 0.78813787f, 0x64E1B3ACu } })
    {
        EXPECT_FLOAT_EQ (rq::noise::nextWhite (n), s.value);
        EXPECT_EQ (n.state, s.state);
    }
}

TEST (Noise, BlendEndsAreScaledWhiteAndPink)
{
    rq::NoiseSource blended, reference;
    rq::noise::setRate (blended, 48000.0); // 48 kHz: the white gain is exactly sqrt 3, as it always was
    rq::noise::reseed (blended);
    rq::noise::reseed (reference);
    for (int i = 0; i < 1000; ++i)
    {
        const float w = rq::noise::nextWhite (reference);
        const float pink = rq::noise::nextPink (reference, w);
        if (i % 2 == 0)
            EXPECT_EQ (rq::noise::nextBlended (blended, 1.0f), w * 1.7320508f);
        else
            EXPECT_EQ (rq::noise::nextBlended (blended, 0.0f), pink * 0.5676f);
    }
}
