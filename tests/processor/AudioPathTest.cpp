#include "processor/AudioPathFixture.h"
#include "dsp/FilterRules.h"
#include "support/EventCount.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <complex>
#include <numbers>

namespace
{
constexpr double fs = 48000.0;

float peak (const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min (to, x.size()); ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

// A kick-like hit every 250 ms: a 60 Hz sine ringing out over 80 ms.
std::vector<float> kicks (int hits, double hz = 60.0)
{
    return signals::ringingHits (fs, hits, 0.25, hz, 0.8, 0.08);
}

// A processor that accepts any layout, to exercise channel handling the layout rule never offers.
struct AnyLayoutProcessor : BronkProcessor
{
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};
} // namespace

TEST (AudioPath, ReportsZeroLatencyAndTailOfTwiceTheLongestDecay)
{
    AudioPathFixture f;
    f.prepare();
    EXPECT_EQ (f.processor.getLatencySamples(), 0);
    EXPECT_NEAR (f.processor.getTailLengthSeconds(), 0.56, 1e-6);
    f.set ("thudDecay", 1000.0f);
    EXPECT_NEAR (f.processor.getTailLengthSeconds(), 2.0, 1e-6);
}

TEST (AudioPath, NoteFromTheLadderAndReference)
{
    struct Case { float freq; float pitch; float hz; };
    for (const auto& c : { Case { 60.0f, 0.0f, 523.2511f }, Case { 60.0f, 1.0f, 513.7375f },
                           Case { 0.0f, 0.0f, 16.3516f }, Case { 0.0f, 1.0f, 16.0543f }, Case { 7.0f, 0.0f, 24.4997f } })
    {
        AudioPathFixture f;
        f.set ("freq", c.freq);
        f.set ("pitch", c.pitch);
        f.prepare();
        EXPECT_NEAR (f.processor.getEngine().params.freqHz, c.hz, 1e-3) << c.freq << " / " << c.pitch;
    }
}

TEST (AudioPath, HitSoundsFromItsOwnSampleInBothChannels)
{
    AudioPathFixture f;
    f.set ("source", 1.0f); // ADD: the drum passes untouched
    f.prepare();
    auto drum = signals::silence (static_cast<int> (0.5 * fs));
    const int hitAt = 1000;
    signals::addDecayingSine (drum, fs, hitAt, 60.0, 0.8, 0.08);
    const auto out = f.run ({ drum, drum });

    int firstDifference = -1;
    for (size_t i = 0; i < drum.size() && firstDifference < 0; ++i)
        if (out[0][i] != drum[i])
            firstDifference = static_cast<int> (i);
    EXPECT_GE (firstDifference, hitAt);
    EXPECT_LE (firstDifference, hitAt + 2);
    EXPECT_EQ (out[0], out[1]) << "the same drum on both sides gets the same hit";
    EXPECT_GT (peak (out[0]), peak (drum) * 1.2f);
}

TEST (AudioPath, ChannelLayouts)
{
    auto drum = kicks (4);

    AudioPathFixture mono (1);
    mono.prepare();
    const auto monoOut = mono.run ({ drum });

    AudioPathFixture stereo (2);
    stereo.prepare();
    const auto stereoOut = stereo.run ({ drum, drum });
    EXPECT_EQ (monoOut[0], stereoOut[0]) << "mono detects on the input itself";

    AnyLayoutProcessor custom;
    AudioPathFixture monoToStereo (2, fs, 256, &custom);
    BronkProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (custom.setBusesLayout (layout));
    monoToStereo.prepare();
    const auto out = monoToStereo.run ({ drum, std::vector<float> (drum.size(), 0.0f) });
    EXPECT_EQ (out[0], out[1]) << "a mono input feeds the same drum and hit to both outputs";
    EXPECT_EQ (out[0], stereoOut[0]);
}

TEST (AudioPath, BypassSoloAndReplace)
{
    const auto drum = kicks (8);
    const size_t settled = static_cast<size_t> (0.5 * fs);
    const auto tail = [&] (const std::vector<float>& x) { return std::vector<float> (x.begin() + settled, x.end()); };

    {
        AudioPathFixture f;
        f.prepare();
        f.run ({ kicks (1), kicks (1) });
        f.set ("engaged", 0.0f);
        const auto out = f.run ({ drum, drum });
        EXPECT_EQ (tail (out[0]), tail (drum)) << "ENGAGED off passes the input bit-exact once settled";
        EXPECT_EQ (countHits (f.processor.getEngine().events), 9u) << "hits are still detected";
    }
    {
        AudioPathFixture f;
        f.set ("solo", 1.0f);
        f.set ("mix", 0.0f);
        f.prepare();
        const auto out = f.run ({ drum, drum });
        EXPECT_EQ (peak (out[0]), 0.0f) << "SOLO with MIX 0 is silence";
    }
    {
        AudioPathFixture f;
        for (auto* id : { "bronkOn", "thudOn", "thwackOn" })
            f.set (id, 0.0f);
        f.prepare();
        auto drumOnly = kicks (4);
        const auto out = f.run ({ drumOnly, drumOnly });
        // THUD off: 1.5 x G0.
        auto a = rq::section::designHighPass (36.7496, fs, rq::filters::butterworthAlphaDivisor), b = a;
        float worst = 0.0f;
        for (size_t i = 0; i < drumOnly.size(); ++i)
            worst = std::max (worst, std::abs (out[0][i] - rq::section::processPair (a, b, drumOnly[i])));
        EXPECT_LT (worst, 1e-5f) << "REPLACE with every layer off leaves the drum high-passed";
    }
}

TEST (AudioPath, TracksTheFundamentalOfTheHits)
{
    AudioPathFixture f;
    f.set ("track", 1.0f);
    f.prepare();
    EXPECT_EQ (f.processor.getDetectedFundamental(), 49.0f);
    EXPECT_NEAR (f.processor.getEngine().lastCrossoverHz, 110.25f, 1e-3) << "1.5 x 49 Hz x 1.5 before any hit";
    f.run ({ kicks (4, 60.0), kicks (4, 60.0) });
    EXPECT_NEAR (f.processor.getDetectedFundamental(), 60.0f, 0.06f);

    f.processor.reset();
    EXPECT_EQ (f.processor.getDetectedFundamental(), 49.0f);
}

TEST (AudioPath, OutputGuardSilencesABadBlockAndTheNextIsClean)
{
    AudioPathFixture f (2, fs, 128);
    f.prepare();
    f.run ({ kicks (2), kicks (2) });

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            buffer.setSample (ch, i, 0.25f * std::sin (static_cast<float> (i) * 0.3f));
    buffer.setSample (0, 40, std::numeric_limits<float>::quiet_NaN());
    f.processor.processBlock (buffer, midi);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), 0.0f);

    // The rebuilt engine behaves like a freshly prepared one.
    AudioPathFixture fresh (2, fs, 128);
    fresh.prepare();
    const auto drum = kicks (2);
    EXPECT_EQ (f.run ({ drum, drum }), fresh.run ({ drum, drum }));
    EXPECT_EQ (f.processor.getDetectedFundamental(), fresh.processor.getDetectedFundamental());
}

// A host may prepare without ever announcing its rate (getSampleRate() stays 0): the
// guard's rebuild must keep the rate the processor was prepared with.
TEST (AudioPath, OutputGuardRebuildsAtThePreparedRate)
{
    BronkProcessor p;
    ASSERT_EQ (p.getSampleRate(), 0.0);
    p.prepareToPlay (44100.0, 128);

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    p.processBlock (buffer, midi);
    ASSERT_EQ (buffer.getMagnitude (0, 128), 0.0f) << "the guard tripped";

    BronkProcessor fresh;
    fresh.prepareToPlay (44100.0, 128);
    const auto& e = p.getEngine();
    const auto& expected = fresh.getEngine();
    EXPECT_EQ (e.rate, 44100.0);
    EXPECT_EQ (e.voices[0].timeStep, 1.0 / 44100.0);
    EXPECT_EQ (e.controls.outputGain.coefficient, expected.controls.outputGain.coefficient);
    EXPECT_EQ (e.detector.refractoryLength, expected.detector.refractoryLength);
    EXPECT_EQ (e.tracker.rate, 44100.0);
    EXPECT_EQ (e.crossoverLeft[0].b0, expected.crossoverLeft[0].b0);
}

// A host may hand over fewer channels than the layout has: only those are used.
TEST (AudioPath, FewerBufferChannelsThanTheLayout)
{
    AudioPathFixture stereo (2), mono (1);
    for (auto* f : { &stereo, &mono })
    {
        f->set ("source", 1.0f); // ADD: the hit comes on top of the drum
        f->prepare();
    }
    const auto drum = kicks (2);
    const auto out = stereo.run ({ drum }); // a one-channel buffer in a stereo layout
    EXPECT_EQ (out[0], mono.run ({ drum })[0]) << "processed as mono";
    EXPECT_GT (peak (out[0]), peak (drum) * 1.2f) << "with the generated hit";

    juce::AudioBuffer<float> none (0, 64);
    juce::MidiBuffer midi;
    stereo.processor.processBlock (none, midi);
}

TEST (AudioPath, RunawayOutputTripsTheGuard)
{
    AudioPathFixture f (1, fs, 64);
    f.set ("source", 1.0f);
    f.prepare();
    juce::AudioBuffer<float> buffer (1, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 10, 2000.0f);
    f.processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (AudioPath, EdgeBlocks)
{
    AudioPathFixture f (2, fs, 64);
    f.prepare();
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> empty (2, 0);
    f.processor.processBlock (empty, midi); // nothing to do, nothing breaks

    const auto drum = kicks (2);
    f.block = 4096; // longer than announced: scratch grows and processing carries on
    const auto out = f.run ({ drum, drum });
    AudioPathFixture reference (2, fs, 64);
    reference.prepare();
    EXPECT_EQ (out, reference.run ({ drum, drum })) << "block size does not change the result";
}

namespace
{
// The energy of x below `hz`, per second of signal: a plain radix-2 FFT, zero-padded.
double energyPerSecondBelow (const std::vector<float>& x, double rate, double hz)
{
    size_t n = 1;
    while (n < x.size())
        n *= 2;
    std::vector<std::complex<double>> a (n);
    for (size_t i = 0; i < x.size(); ++i)
        a[i] = x[i];
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len *= 2)
    {
        const auto w = std::polar (1.0, -2.0 * std::numbers::pi / static_cast<double> (len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk = 1.0;
            for (size_t k = 0; k < len / 2; ++k, wk *= w)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    double energy = 0.0;
    for (size_t k = 0; k < n; ++k)
    {
        const double f = static_cast<double> (std::min (k, n - k)) * rate / static_cast<double> (n);
        if (f < hz)
            energy += std::norm (a[k]);
    }
    return energy / static_cast<double> (n) / rate;
}
} // namespace

// WHITE THWACK sounds the same at every rate: the noise above 20 kHz that a higher
// rate adds must not take power from the band below it.
TEST (AudioPath, WhiteThwackCarriesTheSameAudibleEnergyAtEveryRate)
{
    const auto audibleEnergy = [] (double rate)
    {
        AudioPathFixture f (1, rate, 256);
        for (auto* id : { "bronkOn", "thudOn" })
            f.set (id, 0.0f);
        f.set ("solo", 1.0f);
        f.set ("thwackNoise", 1.0f); // WHITE
        f.set ("thwackDecay", 300.0f);
        f.set ("thwackHpf", 500.0f);
        f.prepare();
        const auto out = f.run ({ signals::ringingHits (rate, 2, 0.5, 60.0, 0.8, 0.08) });
        return energyPerSecondBelow (out[0], rate, 20000.0);
    };

    const double at48 = audibleEnergy (48000.0);
    ASSERT_GT (at48, 0.0);
    for (const double rate : { 96000.0, 192000.0 })
        EXPECT_NEAR (10.0 * std::log10 (audibleEnergy (rate) / at48), 0.0, 0.5) << rate;
}

// A host block longer than announced runs in slices of the announced size; with the
// controls settled, the result is the one long block's, sample for sample.
TEST (AudioPath, ABlockLongerThanAnnouncedSoundsAsOneLongBlock)
{
    const auto drum = kicks (6);
    AudioPathFixture sliced (2, fs, 4096), whole (2, fs, 4096);
    sliced.processor.setRateAndBufferSizeDetails (fs, 100);
    sliced.processor.prepareToPlay (fs, 100); // announces 100, then gets 4096 at a time
    whole.prepare();
    const auto a = sliced.run ({ drum, drum });
    const auto b = whole.run ({ drum, drum });
    EXPECT_EQ (a, b);
    EXPECT_GT (peak (a[0]), 0.0f);
}
