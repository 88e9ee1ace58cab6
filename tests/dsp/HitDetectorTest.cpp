#include "dsp/BronkEngine.h"
#include "dsp/DrumSignals.h"
#include "dsp/HitDetector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

namespace
{
using drums::Hit;

std::vector<int> detectHits (const std::vector<float>& x, double fs, float sens)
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

// A track and where its hits start. A hit found within 15 ms of an onset counts for
// it; a hit anywhere else is stray, except within 15 ms of an allowed onset (a bass
// line's first note, say), which may or may not fire.
struct Track
{
    std::vector<float> x;
    std::vector<double> onsets;
    std::vector<double> allowed;
};

struct Tally
{
    int found = 0;
    std::vector<double> stray; // seconds
};

Tally tally (const std::vector<int>& hits, double fs, const Track& t)
{
    const auto near = [fs] (int hit, double onset) { return hit / fs >= onset && hit / fs <= onset + 0.015; };
    Tally r;
    for (double onset : t.onsets)
        r.found += std::any_of (hits.begin(), hits.end(), [&] (int h) { return near (h, onset); }) ? 1 : 0;
    for (int h : hits)
    {
        const auto counts = [&] (double onset) { return near (h, onset); };
        if (std::none_of (t.onsets.begin(), t.onsets.end(), counts) && std::none_of (t.allowed.begin(), t.allowed.end(), counts))
            r.stray.push_back (h / fs);
    }
    return r;
}

std::string seconds (const std::vector<double>& times)
{
    std::ostringstream s;
    for (double t : times)
        s << ' ' << t;
    return s.str();
}

std::vector<double> every (double first, double spacing, int count)
{
    std::vector<double> t;
    for (int k = 0; k < count; ++k)
        t.push_back (first + spacing * k);
    return t;
}

Track steadyTone (double fs, const std::function<double (double)>& signal)
{
    Track t { drums::silence (fs, 3.0), { 0.0 }, {} };
    for (size_t i = 0; i < t.x.size(); ++i)
        t.x[i] = static_cast<float> (signal (static_cast<double> (i) / fs));
    return t;
}

// Sixteenth notes at 120 bpm on a boomy 50 Hz kick that rings for seconds, accented
// and unaccented in turn.
Track boomySixteenths (double fs, double click, bool overBass)
{
    const double first = overBass ? 0.5 : 0.0;
    Track t { drums::silence (fs, 3.5), every (first, 0.125, 16), {} };
    if (overBass)
    {
        drums::addBass (t.x, fs, 0.0, 1.0, { 41.2, 55.0, 61.7 });
        t.allowed = { 0.0 };
    }
    drums::addRun (t.x, fs, first, 0.125, 16, Hit { 50.0, 0.3, 0.0, click }, { 0.5, 0.354 });
    return t;
}

Track pairs (double fs, double spacing)
{
    Track t { drums::silence (fs, 2.5), {}, {} };
    for (double start : every (0.0, 0.5, 4))
        for (double at : { start, start + spacing })
        {
            drums::addHit (t.x, fs, at, Hit { 80.0, 0.03, 0.5, 0.5 });
            t.onsets.push_back (at);
        }
    return t;
}

// A kick every second with a snare bleeding in 20 dB down 250 and 500 ms later.
Track kicksWithBleed (double fs, double kickTau)
{
    Track t { drums::silence (fs, 4.5), every (0.0, 1.0, 4), {} };
    for (double at : t.onsets)
    {
        drums::addHit (t.x, fs, at, Hit { 55.0, kickTau, 0.8, 0.3 });
        drums::addSnareBleed (t.x, fs, at + 0.25, 0.08);
        drums::addSnareBleed (t.x, fs, at + 0.5, 0.08);
    }
    return t;
}

// Flams on a snare: a soft grace note, then the full stroke `gap` later. Only the grace
// note is an onset, so a second hit on the stroke counts as stray.
Track snareFlams (double fs, double gap)
{
    Track t { drums::silence (fs, 2.2), every (0.0, 0.5, 4), {} };
    for (double at : t.onsets)
    {
        drums::addHit (t.x, fs, at, Hit { 190.0, 0.08, 0.3, 0.4 });
        drums::addHit (t.x, fs, at + gap, Hit { 190.0, 0.08, 0.7, 0.4 });
    }
    return t;
}

// A 16-stroke roll in 32nds at 120 bpm, each stroke's body and wires still ringing
// under the next, so the attack band never doubles.
Track snareRoll (double fs)
{
    Track t { drums::silence (fs, 1.6), every (0.0, 0.0625, 16), {} };
    for (double at : t.onsets)
    {
        drums::addHit (t.x, fs, at, Hit { 190.0, 0.15, 0.35, 0.2 });
        const size_t start = drums::sampleAt (fs, at);
        drums::addNoise (t.x, start, start + drums::sampleAt (fs, 0.5), 0.15, 0.08 * fs);
    }
    return t;
}

Track fallingTomRun (double fs)
{
    Track t { drums::silence (fs, 2.5), every (0.0, 0.125, 8), {} };
    std::vector<double> amps;
    for (int k = 0; k < 8; ++k)
        amps.push_back (0.5 * std::pow (10.0, -2.0 * k / 20.0));
    drums::addRun (t.x, fs, 0.0, 0.125, 8, Hit { 110.0, 0.15, 0.0, 0.5 }, amps);
    return t;
}

void prepareEngine (rq::BronkEngine& e, double fs, const rq::BronkEngine::Params& p)
{
    rq::engine::prepare (e, fs);
    e.setParams (p);
    rq::engine::snapControls (e);
    e.updateFilters (true, 1);
}
} // namespace

TEST (HitDetector, ConstantsFollowTheRate)
{
    struct Case { double fs; int block, candidate, refractory, window; };
    // 0.005 x 44100 = 220.5 rounds away from zero; at 400 Hz a block would round to 0 samples.
    for (const auto& c : { Case { 48000.0, 48, 240, 1920, 240 }, Case { 44100.0, 44, 221, 1764, 221 },
                           Case { 96000.0, 96, 480, 3840, 480 }, Case { 400.0, 1, 2, 16, 2 } })
    {
        rq::HitDetector d;
        rq::detector::prepare (d, c.fs);
        EXPECT_EQ (d.blockLength, c.block) << c.fs;
        EXPECT_EQ (d.candidateLength, c.candidate) << c.fs;
        EXPECT_EQ (d.refractoryLength, c.refractory) << c.fs;
        EXPECT_EQ (d.velocityWindow, c.window) << c.fs;
        EXPECT_EQ (d.reference, rq::detector::floorLevel);
    }
}

TEST (HitDetector, AttackBandIsAFourthOrderButterworthHighPassAtOneKilohertz)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        rq::HitDetector d;
        rq::detector::prepare (d, fs);
        const auto gainDb = [&] (double hz)
        {
            const auto z = std::polar (1.0, -2.0 * std::numbers::pi * hz / fs); // z^-1
            const auto h = [z] (const rq::Section& s)
            { return (s.b0 + s.b1 * z + s.b2 * z * z) / (1.0 + s.a1 * z + s.a2 * z * z); };
            return 20.0 * std::log10 (std::abs (h (d.highPassA) * h (d.highPassB)));
        };
        // |H|^2 = 1 / (1 + (1000 / f)^8): flat above, no peak at the corner.
        EXPECT_NEAR (gainDb (1000.0), -3.0103, 0.01) << fs;
        EXPECT_NEAR (gainDb (500.0), -24.10, 0.05) << fs;
        EXPECT_NEAR (gainDb (1300.0), -0.50, 0.02) << fs;
        EXPECT_NEAR (gainDb (4000.0), 0.0, 0.01) << fs;
    }
}

// Ringing drums, fast runs, a bass line under the kick, bleed, steady and quiet signals,
// at SENS 50: how many hits must be found, and that nothing else fires.
TEST (HitDetector, SyntheticTracks)
{
    using std::numbers::pi;
    struct Case { const char* name; std::function<Track (double)> make; int atLeast, atMost; };
    const Case cases[] {
        { "boomy 16ths", [] (double fs) { return boomySixteenths (fs, 0.0, false); }, 14, 16 },
        { "boomy 16ths with a click", [] (double fs) { return boomySixteenths (fs, 0.3, false); }, 14, 16 },
        { "boomy 16ths over a bass", [] (double fs) { return boomySixteenths (fs, 0.0, true); }, 6, 16 },
        { "boomy 16ths with a click over a bass", [] (double fs) { return boomySixteenths (fs, 0.3, true); }, 6, 16 },
        { "40 Hz sine", [] (double fs) { return steadyTone (fs, [] (double t) { return 0.5 * std::sin (2 * pi * 40 * t); }); }, 1, 1 },
        { "50 Hz sine", [] (double fs) { return steadyTone (fs, [] (double t) { return 0.5 * std::sin (2 * pi * 50 * t); }); }, 1, 1 },
        { "1 kHz sine", [] (double fs) { return steadyTone (fs, [] (double t) { return 0.5 * std::sin (2 * pi * 1000 * t); }); }, 1, 1 },
        { "50 + 53 Hz beating",
          [] (double fs) { return steadyTone (fs, [] (double t) { return 0.25 * (std::sin (2 * pi * 50 * t) + std::sin (2 * pi * 53 * t)); }); },
          1, 1 },
        { "60 Hz, full tremolo at 6 Hz",
          [] (double fs) { return steadyTone (fs, [] (double t) { return 0.25 * (1 + std::cos (2 * pi * 6 * t)) * std::sin (2 * pi * 60 * t); }); },
          1, 1 },
        { "bass line alone",
          [] (double fs)
          {
              Track t { drums::silence (fs, 3.5), { 0.0 }, {} };
              drums::addBass (t.x, fs, 0.0, 1.0, { 41.2, 55.0, 61.7 });
              return t;
          },
          1, 1 },
        { "pairs 30 ms apart", [] (double fs) { return pairs (fs, 0.030); }, 4, 4 },
        { "pairs 40 ms apart", [] (double fs) { return pairs (fs, 0.040); }, 8, 8 },
        { "pairs 45 ms apart", [] (double fs) { return pairs (fs, 0.045); }, 8, 8 },
        { "pairs 60 ms apart", [] (double fs) { return pairs (fs, 0.060); }, 8, 8 },
        { "silence", [] (double fs) { return Track { drums::silence (fs, 2.0), {}, {} }; }, 0, 0 },
        { "white noise peaking at -60 dBFS",
          [] (double fs)
          {
              Track t { drums::silence (fs, 2.0), {}, {} };
              drums::addNoise (t.x, 0, t.x.size(), 0.001);
              return t;
          },
          0, 0 },
        { "kicks with snare bleed", [] (double fs) { return kicksWithBleed (fs, 0.1); }, 4, 4 },
        { "ringing kicks with snare bleed", [] (double fs) { return kicksWithBleed (fs, 0.2); }, 4, 4 },
        { "falling tom run", fallingTomRun, 6, 8 },
        { "snare flams 25 ms apart", [] (double fs) { return snareFlams (fs, 0.025); }, 4, 4 },
        { "snare flams 30 ms apart", [] (double fs) { return snareFlams (fs, 0.030); }, 4, 4 },
        { "snare flams 35 ms apart", [] (double fs) { return snareFlams (fs, 0.035); }, 4, 4 },
        { "32nd snare roll over its own ring", snareRoll, 16, 16 },
    };

    for (double fs : { 48000.0, 44100.0 })
        for (const auto& c : cases)
        {
            const auto track = c.make (fs);
            const auto r = tally (detectHits (track.x, fs, 50.0f), fs, track);
            EXPECT_GE (r.found, c.atLeast) << c.name << " at " << fs;
            EXPECT_LE (r.found, c.atMost) << c.name << " at " << fs;
            EXPECT_TRUE (r.stray.empty()) << c.name << " at " << fs << ": stray hits at" << seconds (r.stray);
        }
}

TEST (HitDetector, MonoSumIsTheMeanEvenAtTheTopOfTheRange)
{
    constexpr float top = std::numeric_limits<float>::max();
    struct Case { float left, right; };
    for (const auto& c : { Case { 0.3f, -0.7f }, Case { 0.123456f, 0.654321f }, Case { -1e-3f, 2e-6f }, Case { 1.0f, 1.0f },
                           Case { top, top }, Case { -1.8e38f, -1.8e38f }, Case { 3e38f, -3e38f } })
    {
        const auto mean = static_cast<float> ((static_cast<double> (c.left) + static_cast<double> (c.right)) / 2.0);
        EXPECT_EQ (rq::detector::monoSum (c.left, c.right), mean) << c.left << " and " << c.right;
    }
}

// A rise inside the refractory time opens no candidate: a click fires, then a step to a
// steady level begins shortly before the refractory time ends. A step still rising when
// the time ends fires then; one that has settled by then is part of the first hit.
TEST (HitDetector, ARiseInsideTheRefractoryTimeOpensNoCandidate)
{
    struct Case { double msBeforeEnd; bool fires; };
    for (double fs : { 48000.0, 44100.0 })
        for (const auto& c : { Case { 1.0, true }, Case { 4.0, false } })
        {
            rq::HitDetector d;
            rq::detector::prepare (d, fs);
            d.thresholdRatio = rq::detector::thresholdRatioForSens (50.0f);
            const int refractoryEnd = d.refractoryLength;
            std::vector<float> x (static_cast<size_t> (refractoryEnd + 500), 0.0f);
            x[0] = 0.8f;
            std::fill (x.begin() + refractoryEnd - static_cast<int> (drums::sampleAt (fs, c.msBeforeEnd * 0.001)), x.end(), 0.5f);

            std::vector<int> hits;
            bool openedInside = false;
            for (int i = 0; i < static_cast<int> (x.size()); ++i)
            {
                if (rq::detector::step (d, x[static_cast<size_t> (i)]))
                    hits.push_back (i);
                openedInside = openedInside || (d.refractoryCounter > 0 && d.candidateCounter > 0);
            }
            EXPECT_FALSE (openedInside) << fs << " Hz, " << c.msBeforeEnd << " ms";
            const auto expected = c.fires ? std::vector<int> { 0, refractoryEnd } : std::vector<int> { 0 };
            EXPECT_EQ (hits, expected) << fs << " Hz: step " << c.msBeforeEnd << " ms before the refractory time ended";
        }
}

TEST (HitDetector, SensSetsTheFractionOfTheHeldReference)
{
    // A loud hit, then a softer one of the same shape: the reference holds for 1 s, then
    // falls 6 dB per second. SENS 0 asks for -3 dB of it, SENS 100 for -30 dB.
    struct Case { float sens; double softAt, softDb; bool fires; };
    for (const auto& c : { Case { 0.0f, 0.5, -2.5, true }, Case { 0.0f, 0.5, -3.5, false },
                           Case { 0.0f, 1.5, -5.5, true }, Case { 0.0f, 0.5, -5.5, false },
                           Case { 100.0f, 0.5, -29.0, true }, Case { 100.0f, 0.5, -31.0, false } })
    {
        const double fs = 48000.0;
        auto x = drums::silence (fs, 2.0);
        const Hit loud { 80.0, 0.02, 0.8, 0.0 };
        drums::addHit (x, fs, 0.0, loud);
        drums::addHit (x, fs, c.softAt, Hit { loud.hz, loud.tau, loud.amp * std::pow (10.0, c.softDb / 20.0), 0.0 });
        const Track t { x, { 0.0, c.softAt }, {} };
        const auto r = tally (detectHits (x, fs, c.sens), fs, t);
        EXPECT_EQ (r.found, c.fires ? 2 : 1) << "sens " << c.sens << ", " << c.softDb << " dB at " << c.softAt << " s";
        EXPECT_TRUE (r.stray.empty());
    }
}

TEST (HitDetector, ALevelThatRisesSlowlyIsNoHit)
{
    // A 200 Hz tone (its onset fires) swelling by 24 dB from 0.3 s on, smoothly.
    struct Case { double riseSeconds; size_t hits; };
    for (const auto& c : { Case { 0.002, 2 }, Case { 0.04, 1 }, Case { 0.1, 1 } })
        for (double fs : { 44100.0, 48000.0 })
        {
            auto x = drums::silence (fs, 1.0);
            for (size_t i = 0; i < x.size(); ++i)
            {
                const double t = static_cast<double> (i) / fs;
                const double u = std::clamp ((t - 0.3) / c.riseSeconds, 0.0, 1.0);
                x[i] = static_cast<float> (0.05 * std::pow (16.0, u * u * (3.0 - 2.0 * u)) * std::sin (drums::twoPi * 200.0 * t));
            }
            EXPECT_EQ (detectHits (x, fs, 100.0f).size(), c.hits) << c.riseSeconds << " s at " << fs;
        }
}

TEST (HitDetector, ClearForgetsTheTrack)
{
    const double fs = 48000.0;
    // Cleared at 100 ms; where the second hit is due.
    struct Case { const char* name; double secondAt; std::function<void (std::vector<float>&)> make; };
    for (const auto& c : {
             // The reference: a hit 40 dB under a loud one only fires once that is forgotten.
             Case { "quiet hit after a loud one", 0.11,
                    [fs] (std::vector<float>& x)
                    {
                        drums::addHit (x, fs, 0.0, Hit { 80.0, 0.01, 0.8, 0.0 });
                        drums::addHit (x, fs, 0.11, Hit { 80.0, 0.01, 0.008, 0.0 });
                    } },
             // The block maxima: a steady tone is new again to a cleared detector.
             Case { "steady tone", 0.1,
                    [fs] (std::vector<float>& x)
                    {
                        for (size_t i = 0; i < x.size(); ++i)
                            x[i] = static_cast<float> (0.3 * std::sin (drums::twoPi * 70.0 * static_cast<double> (i) / fs));
                    } } })
        for (bool clearing : { false, true })
        {
            auto x = drums::silence (fs, 0.3);
            c.make (x);
            rq::HitDetector d;
            rq::detector::prepare (d, fs);
            d.thresholdRatio = rq::detector::thresholdRatioForSens (50.0f);
            const size_t clearAt = drums::sampleAt (fs, 0.1);
            std::vector<size_t> hits;
            for (size_t i = 0; i < x.size(); ++i)
            {
                if (clearing && i == clearAt)
                    rq::detector::clear (d);
                if (rq::detector::step (d, x[i]))
                    hits.push_back (i);
            }
            ASSERT_FALSE (hits.empty());
            EXPECT_LT (hits[0], 48u) << c.name << ": the first hit fires at once";
            EXPECT_EQ (hits.size(), clearing ? 2u : 1u) << c.name << (clearing ? ", cleared" : "");
            if (clearing && hits.size() == 2)
            {
                EXPECT_NEAR (static_cast<double> (hits[1]) / fs, c.secondAt + 0.001, 0.001) << c.name;
            }
        }
}

TEST (HitDetector, VelocityIsThePeakOfTheFirstFiveMilliseconds)
{
    const double fs = 48000.0;
    rq::HitDetector d;
    rq::detector::prepare (d, fs);
    d.thresholdRatio = rq::detector::thresholdRatioForSens (50.0f);
    auto x = drums::silence (fs, 0.1);
    drums::addHit (x, fs, 0.0, Hit { 200.0, 0.05, 0.5, 0.0 });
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

// The onset rule written out the long way: the block maxima kept by block number and
// the windows taken by explicit indices. The detector must agree to the bit on the
// attack band's envelope and the three window maxima at every sample, and on every hit
// and its velocity. The signal must reach each of the rule's later additions: the short
// window opening a candidate that nothing else would, a rise inside the refractory time,
// and at SENS 100 a hit held back only by the ring-sized lift.
TEST (HitDetector, AgreesSampleBySampleWithTheRuleWrittenOut)
{
    struct Detected { size_t at; float velocity; };
    struct Trace
    {
        std::vector<Detected> hits;
        std::vector<float> highEnvelope, windowFull, windowHigh, shortWindowHigh; // per sample
        int shortWindowOnly = 0;     // candidates only the short window opened
        int risesInsideRefractory = 0; // samples where a rise was ignored for the refractory time
        int heldByLift = 0;          // samples past the plain margin but short of the lift
    };
    const auto model = [] (const std::vector<float>& x, const rq::HitDetector& k)
    {
        Trace trace;
        auto& hits = trace.hits;
        const auto follow = rq::detector::follow;
        const float r50 = 0.14962357f;
        auto highA = k.highPassA, highB = k.highPassB;
        float e = 0, v = 0, eh = 0, ref = rq::detector::floorLevel, peak = 0, level = 0;
        float blockFull = 0, blockHigh = 0;
        int hold = 0, refractory = 0, window = 0, candidate = 0;
        std::vector<float> full, high; // completed blocks
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float a = std::abs (x[i]);
            e = follow (e, a, k.fastAttack, k.fastRelease);
            v = follow (v, a, k.velocityAttack, k.velocityRelease);
            const double y = rq::section::process (highB, rq::section::process (highA, x[i]));
            eh = follow (eh, std::abs (static_cast<float> (y)), k.fastAttack, k.fastRelease);
            if (e >= ref)
                ref = e, hold = k.holdLength;
            else if (hold > 0)
                --hold;
            else
                ref = std::max (ref * k.referenceDecay, rq::detector::floorLevel);

            blockFull = std::max (blockFull, e);
            blockHigh = std::max (blockHigh, eh);
            if ((i + 1) % static_cast<size_t> (k.blockLength) == 0)
            {
                full.push_back (blockFull);
                high.push_back (blockHigh);
                blockFull = blockHigh = 0;
            }
            // Blocks n-2-count .. n-3 of the n completed so far.
            const auto windowMax = [] (const std::vector<float>& blocks, long count)
            {
                float m = 0;
                const auto n = static_cast<long> (blocks.size());
                for (long j = std::max (0L, n - 2 - count); j <= n - 3; ++j)
                    m = std::max (m, blocks[static_cast<size_t> (j)]);
                return m;
            };
            const float mf = windowMax (full, 25), mh = windowMax (high, 25), ms = windowMax (high, 5);
            trace.highEnvelope.push_back (eh);
            trace.windowFull.push_back (mf);
            trace.windowHigh.push_back (mh);
            trace.shortWindowHigh.push_back (ms);

            if (refractory > 0)
                --refractory;
            if (window > 0)
                --window, peak = std::max (peak, v);
            if (! hits.empty() && window == 0 && hits.back().velocity < 0)
                hits.back().velocity = peak;

            const float t = ref * k.thresholdRatio;
            const float g = 0.5f * std::min (t, ref * r50);
            const bool doubled = e > 2 * mf || eh > 2 * mh;
            const bool shortRise = eh > 1.25f * ms && eh > 0.01f * ref;
            if (candidate == 0 && refractory > 0 && (doubled || shortRise))
                ++trace.risesInsideRefractory;
            if (candidate == 0 && refractory == 0 && (doubled || shortRise))
            {
                candidate = k.candidateLength, level = mf;
                trace.shortWindowOnly += doubled ? 0 : 1;
            }
            if (candidate > 0)
            {
                const bool passes = e > rq::detector::floorLevel && e > t;
                if (passes && e > level + g && ! (e > level + std::max (g, std::min (level, 0.5f * ref * r50))))
                    ++trace.heldByLift;
                if (refractory == 0 && passes && e > level + std::max (g, std::min (level, 0.5f * ref * r50)))
                {
                    refractory = k.refractoryLength;
                    candidate = 0;
                    peak = v;
                    window = k.velocityWindow;
                    hits.push_back ({ i, -1.0f });
                }
                else
                {
                    --candidate;
                }
            }
        }
        return trace;
    };

    for (double fs : { 44100.0, 48000.0 })
    {
        // Kicks over a bass line, bleed, a tom run, flams and a snare roll, back to back,
        // on a noise bed.
        auto x = boomySixteenths (fs, 0.3, true).x;
        for (const auto& part : { kicksWithBleed (fs, 0.2).x, fallingTomRun (fs).x, snareFlams (fs, 0.035).x, snareRoll (fs).x })
            x.insert (x.end(), part.begin(), part.end());
        drums::addNoise (x, 0, x.size(), 0.002);

        for (float sens : { 0.0f, 50.0f, 100.0f })
        {
            rq::HitDetector d;
            rq::detector::prepare (d, fs);
            d.thresholdRatio = rq::detector::thresholdRatioForSens (sens);
            const auto trace = model (x, d);
            const auto& expected = trace.hits;
            std::vector<Detected> got;
            size_t firstDifference = x.size();
            for (size_t i = 0; i < x.size(); ++i)
            {
                if (rq::detector::step (d, x[i]))
                    got.push_back ({ i, -1.0f });
                if (! got.empty() && got.back().velocity < 0 && d.velocityCounter == 0)
                    got.back().velocity = d.velocityPeak;
                if (firstDifference == x.size()
                    && (d.highEnvelope != trace.highEnvelope[i] || d.windowFull != trace.windowFull[i]
                        || d.windowHigh != trace.windowHigh[i] || d.shortWindowHigh != trace.shortWindowHigh[i]))
                    firstDifference = i;
            }
            EXPECT_EQ (firstDifference, x.size()) << fs << " Hz, sens " << sens << ": levels differ from this sample on";
            ASSERT_GE (expected.size(), 10u);
            EXPECT_GT (trace.shortWindowOnly, 0) << fs << " Hz, sens " << sens;
            EXPECT_GT (trace.risesInsideRefractory, 0) << fs << " Hz, sens " << sens;
            if (sens == 100.0f)
            {
                EXPECT_GT (trace.heldByLift, 0) << fs << " Hz";
            }
            ASSERT_EQ (got.size(), expected.size()) << fs << " Hz, sens " << sens;
            for (size_t h = 0; h < got.size(); ++h)
            {
                EXPECT_EQ (got[h].at, expected[h].at) << fs << " Hz, sens " << sens << ", hit " << h;
                EXPECT_EQ (got[h].velocity, expected[h].velocity) << fs << " Hz, sens " << sens << ", hit " << h;
            }
        }
    }
}

TEST (HitDetector, WildInputSamplesAreTakenAsSilence)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const double fs = 48000.0;
    Track clean { drums::silence (fs, 2.0), every (0.0, 0.25, 8), {} };
    drums::addRun (clean.x, fs, 0.0, 0.25, 8, Hit { 60.0, 0.08, 0.8, 0.3 }, { 0.8 });
    const auto cleanHits = detectHits (clean.x, fs, 50.0f);
    ASSERT_EQ (tally (cleanHits, fs, clean).found, 8);

    for (float wild : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3.4e38f, -1.8e38f, 2000.0f })
    {
        // In the ring of the second kick, and again on the onset of the fourth.
        auto x = clean.x;
        x[drums::sampleAt (fs, 0.35)] = wild;
        x[drums::sampleAt (fs, 0.75)] = wild;
        rq::HitDetector d;
        rq::detector::prepare (d, fs);
        d.thresholdRatio = rq::detector::thresholdRatioForSens (50.0f);
        std::vector<int> hits;
        bool finite = true;
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (rq::detector::step (d, x[i]))
                hits.push_back (static_cast<int> (i));
            finite = finite && std::isfinite (d.fastEnvelope) && std::isfinite (d.highEnvelope) && d.reference <= 1.0f;
        }
        EXPECT_TRUE (finite) << wild;
        EXPECT_EQ (hits, cleanHits) << wild;
    }
}

TEST (HitDetector, LevelsThatAreNoLongerFiniteStartOver)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const double fs = 44100.0;
    Track track { drums::silence (fs, 1.5), every (0.1, 0.25, 5), {} };
    drums::addRun (track.x, fs, 0.1, 0.25, 5, Hit { 60.0, 0.08, 0.8, 0.3 }, { 0.8 });

    struct Case { const char* name; std::function<void (rq::HitDetector&)> spoil; };
    for (const auto& c : { Case { "fast envelope", [] (rq::HitDetector& d) { d.fastEnvelope = nan; } },
                           Case { "reference", [] (rq::HitDetector& d) { d.reference = inf; } },
                           Case { "attack band", [] (rq::HitDetector& d) { d.highPassB.s1 = nan; } },
                           Case { "velocity envelope", [] (rq::HitDetector& d) { d.velocityEnvelope = -inf; } } })
    {
        rq::HitDetector d;
        rq::detector::prepare (d, fs);
        d.thresholdRatio = rq::detector::thresholdRatioForSens (50.0f);
        c.spoil (d);
        std::vector<int> hits;
        for (size_t i = 0; i < track.x.size(); ++i)
            if (rq::detector::step (d, track.x[i]))
                hits.push_back (static_cast<int> (i));
        const auto r = tally (hits, fs, track);
        EXPECT_EQ (r.found, 5) << c.name;
        EXPECT_TRUE (r.stray.empty()) << c.name;
        EXPECT_TRUE (std::isfinite (d.fastEnvelope) && std::isfinite (d.reference) && std::isfinite (d.highPassB.s1)) << c.name;
    }
}

// SOLO on: one wild input sample must not silence the generated hit for good.
TEST (HitDetectorInEngine, KicksAfterAWildSampleStillSound)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const double fs = 48000.0;
    const int block = 256;
    const auto kicks = every (0.25, 0.25, 7);
    const double wildAt = 0.6; // in the ring of the second kick

    struct Case { const char* name; float left, right; };
    for (const auto& c : { Case { "1.8e38 on both channels", 1.8e38f, 1.8e38f },
                           Case { "the largest float on both channels", std::numeric_limits<float>::max(), std::numeric_limits<float>::max() },
                           Case { "NaN on the left", std::numeric_limits<float>::quiet_NaN(), 0.1f },
                           Case { "infinity on the left", inf, 0.1f },
                           Case { "minus infinity on the left", -inf, 0.1f } })
    {
        auto params = rq::BronkEngine::Params {};
        params.solo = true;
        // Short layers, so that what sounds after a kick can only be that kick's own hit.
        params.bronkDecayMs = params.thudDecayMs = params.thwackDecayMs = 30.0f;
        rq::BronkEngine e;
        prepareEngine (e, fs, params);

        auto left = drums::silence (fs, 2.0);
        for (double at : kicks)
            drums::addHit (left, fs, at, Hit { 60.0, 0.08, 0.8, 0.3 });
        auto right = left;
        left[drums::sampleAt (fs, wildAt)] = c.left;
        right[drums::sampleAt (fs, wildAt)] = c.right;

        std::vector<float> outL (left.size()), outR (left.size());
        for (size_t pos = 0; pos + block <= left.size(); pos += block)
            rq::engine::process (e, left.data() + pos, right.data() + pos, outL.data() + pos, outR.data() + pos, block);

        std::vector<int> hitSamples;
        for (std::uint64_t n = 0; n < e.events.written; ++n)
            if (const auto& ev = e.events.at (n); ev.kind == rq::EngineEvent::Kind::hit)
            {
                hitSamples.push_back (static_cast<int> (ev.sample));
                EXPECT_TRUE (ev.value > 0.1f && ev.value < 1.0f) << c.name << ": velocity " << ev.value;
            }
        const auto r = tally (hitSamples, fs, Track { {}, kicks, {} });
        EXPECT_EQ (r.found, static_cast<int> (kicks.size())) << c.name;
        EXPECT_TRUE (r.stray.empty()) << c.name << ": stray hits at" << seconds (r.stray);

        // The right channel carries no wild sample but its hit: each kick after the wild
        // sample sounds there within 10 ms, after 30 ms of near silence.
        for (double at : kicks)
        {
            if (at < wildAt)
                continue;
            const auto from = drums::sampleAt (fs, at), to = drums::sampleAt (fs, at + 0.01);
            float before = 0.0f, after = 0.0f;
            for (auto i = drums::sampleAt (fs, at - 0.03); i < from; ++i)
                before = std::max (before, std::abs (outR[i]));
            for (auto i = from; i < to; ++i)
                after = std::max (after, std::abs (outR[i]));
            EXPECT_LT (before, 0.01f) << c.name << ", kick at " << at;
            EXPECT_GT (after, 0.1f) << c.name << ", kick at " << at;
        }
    }
}
