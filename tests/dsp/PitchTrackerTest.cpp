/*
 * Tests rq::PitchTracker on synthetic drum hits at four sample rates. Each Burst renders one hit
 * and sixHits lays six of them 0.5 s apart. measureDriven calls startCapture at each onset, then
 * step on every sample with the hit's early peak as velocity, and reads lastResult when the next
 * hit arrives. The same tracks also run through rq::BronkEngine in 256-sample blocks and are read
 * back through its event ring. The remaining tests call record directly to check the median, the
 * 16..600 Hz clamp, clearing, and recovery from broken samples.
 */
#include "dsp/BronkEngine.h"
#include "dsp/PitchTracker.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <numbers>
#include <random>

namespace
{
constexpr double twoPi = 2.0 * std::numbers::pi;
// These span 44.1 to 192 kHz, so sample counts derived from times in ms are checked at each scale.
constexpr double rates[] { 44100.0, 48000.0, 96000.0, 192000.0 };

// One drum hit's sound, half a second of it.
using Burst = std::function<std::vector<float> (double fs)>;

struct Mode
{
    // One decaying partial: frequency in Hz, peak amplitude, and decay time constant in seconds.
    // The hum and rumble below pass a tau of 0 for a steady tone.
    double hz, amp, tau;
};

Burst modes (std::vector<Mode> m)
{
    // The modes are captured by value, so the Burst outlives the vector it was made from and can
    // be rendered later at any rate. Each mode starts at sample 0.
    return [m] (double fs)
    {
        auto x = signals::silence (static_cast<int> (0.5 * fs));
        for (const auto& mode : m)
            signals::addDecayingSine (x, fs, 0, mode.hz, mode.amp, mode.tau);
        return x;
    };
}

Burst sine (double hz) { return modes ({ { hz, 0.8, 0.15 } }); }

// A head whose pitch falls from twice 50 Hz onto 50 Hz within 30 ms, then keeps
// sinking 1 % every 10 ms: 46.6 Hz in the middle of the 40..100 ms window.
std::vector<float> glide (double fs)
{
    auto x = signals::silence (static_cast<int> (0.5 * fs));
    double phase = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / fs;
        // excess falls linearly from 1 at t = 0 to 0 at 30 ms, so the pitch starts at 100 Hz. At
        // 70 ms it is 50 · 0.99^7 ≈ 46.6 Hz.
        const double excess = t < 0.03 ? 1.0 - t / 0.03 : 0.0;
        const double hz = 50.0 * std::pow (0.99, t / 0.01) * (1.0 + excess);
        x[i] = static_cast<float> (0.8 * std::exp (-t / 0.15) * std::sin (phase));
        // The phase is accumulated per sample instead of computed from hz · t, so the changing
        // frequency gives a continuous waveform.
        phase += twoPi * hz / fs;
    }
    return x;
}

std::vector<float> noiseBurst (double fs)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    auto x = signals::silence (static_cast<int> (0.5 * fs));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (0.8 * std::exp (-static_cast<double> (i) / fs / 0.1) * uniform (random));
    return x;
}

std::vector<float> click (double fs)
{
    auto x = signals::silence (static_cast<int> (0.5 * fs));
    signals::addDecayingSine (x, fs, 0, 3000.0, 0.8, 0.002);
    return x;
}

// Clicks over a steady hum far below them: the hum is clear, but it is not the hits' note.
std::vector<float> clickOverHum (double fs)
{
    auto x = click (fs);
    signals::addDecayingSine (x, fs, 0, 60.0, 0.004, 0.0);
    return x;
}

// Six hits 0.5 s apart after a short silence, each ringing on under the next.
struct Track
{
    std::vector<float> x;
    std::vector<size_t> starts;
};

Track sixHits (const Burst& burst, double fs)
{
    const auto one = burst (fs);
    // Rounded so that every hit is the same whole number of samples apart: 22050 at 44.1 kHz.
    const auto spacing = static_cast<size_t> (std::lround (0.5 * fs));
    // Seven spacings hold the 0.1 s lead, the last onset at 2.6 s and its half-second burst, which
    // ends at 3.1 s.
    Track t { signals::silence (static_cast<int> (spacing * 7)), {} };
    for (size_t h = 0; h < 6; ++h)
    {
        const size_t start = static_cast<size_t> (0.1 * fs) + h * spacing;
        t.starts.push_back (start);
        // Bursts are summed into x, so each still rings under the next. The bound stops writes at
        // the buffer's end.
        for (size_t i = 0; i < one.size() && start + i < t.x.size(); ++i)
            t.x[start + i] += one[i];
    }
    return t;
}

// The detector's velocity at most: the hit's peak over its first 5 ms (its envelope stays below).
float velocityAt (const std::vector<float>& x, size_t start, double fs)
{
    float v = 0.0f;
    // 5 ms is 240 samples at 48 kHz. The loop stops early at the buffer end.
    for (size_t i = start; i < std::min (x.size(), start + static_cast<size_t> (0.005 * fs)); ++i)
        v = std::max (v, std::abs (x[i]));
    return v;
}

// Drives a tracker at the burst starts; returns each hit's own measurement (0 for none).
std::vector<float> measureDriven (rq::PitchTracker& t, const Track& track, double fs)
{
    std::vector<float> results;
    size_t next = 0;
    float velocity = 0.0f;
    for (size_t i = 0; i < track.x.size(); ++i)
    {
        if (next < track.starts.size() && i == track.starts[next])
        {
            // A hit's result is read only when the next hit restarts capture, so each hit has up
            // to 0.5 s to finish. The first onset has nothing to read.
            if (next > 0)
                results.push_back (t.lastResult());
            // Capture starts before the onset sample is stepped, so the onset sample is already
            // part of the capture.
            t.startCapture();
            // The velocity is held for every sample until the next hit.
            velocity = velocityAt (track.x, i, fs);
            ++next;
        }
        t.step (track.x[i], velocity);
    }
    // The last hit is read after the track ends, giving one result per start.
    results.push_back (t.lastResult());
    return results;
}

struct Case
{
    const char* name;
    Burst burst;
    double low, high; // 0, 0: the hit has no clear pitch, nothing is published
};

// Whether a hit's measurement is what the case asks for (0 for nothing).
bool asExpected (const Case& c, float hz) { return c.high == 0.0 ? hz == 0.0f : hz >= c.low && hz <= c.high; }

const std::vector<Case>& table()
{
    // Built once. The bands widen where partials compete: ±0.5 Hz against a 150 Hz partial, but
    // ±1.5 Hz against a louder 100 Hz one. 0.565 ≈ 0.4 · √2 is the 3 dB step.
    static const std::vector<Case> cases {
        { "50 Hz under a 150 Hz partial 6 dB up", modes ({ { 50.0, 0.4, 0.2 }, { 150.0, 0.8, 0.2 } }), 49.5, 50.5 },
        { "50 Hz under a 100 Hz partial 6 dB up", modes ({ { 50.0, 0.4, 0.2 }, { 100.0, 0.8, 0.2 } }), 48.5, 51.5 },
        { "40 Hz, short, under a long 110 Hz 6 dB down", modes ({ { 40.0, 0.8, 0.06 }, { 110.0, 0.4, 0.25 } }), 39.6, 40.4 },
        { "membrane modes 60, 95.6, 128.4 Hz, the upper two 3 dB up",
          modes ({ { 60.0, 0.4, 0.2 }, { 95.6, 0.565, 0.2 }, { 128.4, 0.565, 0.2 } }), 58.8, 61.2 },
        { "pitch falling onto 50 Hz, then sinking", glide, 46.5, 47.5 },
        { "45 Hz", sine (45.0), 44.9, 45.1 },
        { "60 Hz", sine (60.0), 59.9, 60.1 },
        { "90 Hz", sine (90.0), 89.9, 90.1 },
        { "130 Hz", sine (130.0), 129.9, 130.1 },
        { "25 Hz", sine (25.0), 24.9, 25.1 },
        { "16 Hz", sine (16.0), 15.9, 16.1 },
        { "decaying noise", noiseBurst, 0.0, 0.0 },
        { "3 kHz click", click, 0.0, 0.0 },
        { "3 kHz click over a 60 Hz hum 46 dB down", clickOverHum, 0.0, 0.0 },
    };
    return cases;
}

void prepareEngine (rq::BronkEngine& e, double fs)
{
    rq::engine::prepare (e, fs);
    // setParams takes a whole parameter set, so the current one is copied and only track is
    // changed.
    auto p = e.params;
    p.track = true;
    e.setParams (p);
    rq::engine::snapControls (e);
    e.updateFilters (true, 1);
}
} // namespace

TEST (PitchTracker, SyntheticDrumsDrivenAtTheirHits)
{
    for (double fs : rates)
        for (const auto& c : table())
        {
            // A fresh tracker for each rate and case, so no earlier history enters the median.
            rq::PitchTracker t;
            t.prepare (fs);
            const auto results = measureDriven (t, sixHits (c.burst, fs), fs);
            for (size_t h = 0; h < results.size(); ++h)
                EXPECT_TRUE (asExpected (c, results[h])) << c.name << " at " << fs << ", hit " << h << ": " << results[h];
            // Pitchless cases must never publish, so the value stays at the tracker's initial
            // fundamental.
            if (c.high == 0.0)
                EXPECT_EQ (t.getPublished(), rq::PitchTracker::initialFundamental) << c.name << " at " << fs;
            else
                EXPECT_TRUE (asExpected (c, t.getPublished())) << c.name << " at " << fs;
        }
}

TEST (PitchTracker, SyntheticDrumsThroughTheDetectorAndEngine)
{
    for (double fs : rates)
        for (const auto& c : table())
        {
            rq::BronkEngine e;
            prepareEngine (e, fs);
            const auto track = sixHits (c.burst, fs);
            std::vector<float> out (track.x.size()), spare (track.x.size());
            constexpr int block = 256;
            int hits = 0;
            std::vector<float> published;
            std::uint64_t seen = 0;
            for (size_t pos = 0; pos < track.x.size(); pos += block)
            {
                const int n = static_cast<int> (std::min<size_t> (block, track.x.size() - pos));
                // Read before the block, because a hit found in this block must play this value,
                // not its own later measurement.
                const float before = e.tracker.getPublished();
                rq::engine::process (e, track.x.data() + pos, track.x.data() + pos, out.data() + pos, spare.data() + pos, n);
                // events.written keeps counting across blocks, so seen visits each new event once.
                // Fundamental events are collected and all other events are counted as hits.
                for (; seen < e.events.written; ++seen)
                {
                    const auto& event = e.events.at (seen);
                    if (event.kind == rq::EngineEvent::Kind::fundamental)
                    {
                        published.push_back (event.value);
                        continue;
                    }
                    ++hits;
                    // A hit's voice plays what was published before it; its own measurement comes later.
                    EXPECT_EQ (e.voices[static_cast<size_t> (e.currentVoice)].baseHz, static_cast<double> (before))
                        << c.name << " at " << fs << ", hit " << hits;
                }
            }
            // Every one of the six hits must be detected; extra detections are tolerated.
            EXPECT_GE (hits, 6) << c.name << " at " << fs;
            if (c.high == 0.0)
            {
                // gtest streams the message only on failure, when published is non-empty, so
                // front() has an element there.
                EXPECT_TRUE (published.empty()) << c.name << " at " << fs << ": " << published.front();
                continue;
            }
            EXPECT_GE (published.size(), 5u) << c.name << " at " << fs;
            for (float hz : published)
                EXPECT_TRUE (asExpected (c, hz)) << c.name << " at " << fs << ": " << hz;
            // For a published 50 Hz this is 112.5 Hz, with a 1 % tolerance.
            EXPECT_NEAR (e.lastCrossoverHz, 2.25f * e.tracker.getPublished(), 0.01f * e.lastCrossoverHz)
                << "the crossover follows the tracked note (THUD a fifth up): " << c.name << " at " << fs;
        }
}

TEST (PitchTracker, PublishesOnlyWhenItsWindowEnds)
{
    // 40..100 ms after the hit, or 5..135 ms for a note too low for that.
    struct Case { double hz; double endMs; };
    for (double fs : { 44100.0, 192000.0 })
        for (const auto& c : { Case { 60.0, 100.0 }, Case { 25.0, 135.0 } })
        {
            rq::PitchTracker t;
            t.prepare (fs);
            const auto x = sine (c.hz) (fs);
            t.startCapture();
            size_t publishedAt = 0;
            for (size_t i = 0; i < x.size() && publishedAt == 0; ++i)
            {
                // step returns true only on the sample that publishes. Before that sample, the
                // published value must not move.
                if (t.step (x[i], 0.8f))
                    publishedAt = i;
                else
                    ASSERT_EQ (t.getPublished(), rq::PitchTracker::initialFundamental) << c.hz << " Hz at " << fs;
            }
            // Within two decimated samples: the window is counted in them.
            EXPECT_NEAR (static_cast<double> (publishedAt), c.endMs * 0.001 * fs, 2 * t.decimation) << c.hz << " Hz at " << fs;
            EXPECT_NEAR (t.getPublished(), c.hz, 0.1);
            EXPECT_FALSE (t.capturing);
        }
}

TEST (PitchTracker, HitCutShortByTheNextMeasuresWhatItHeard)
{
    // A short 60 Hz hit, then a 90 Hz one: the first is measured over the last 60 ms
    // it had, from 25 ms on, and not at all from less than 45 ms of it.
    const double fs = 48000.0;
    struct Case { double spacingMs; bool firstMeasured; };
    for (const auto& c : { Case { 40.0, false }, Case { 69.0, false }, Case { 75.0, true }, Case { 90.0, true } })
    {
        rq::PitchTracker t;
        t.prepare (fs);
        const auto spacing = static_cast<size_t> (std::lround (c.spacingMs * 0.001 * fs));
        auto x = signals::silence (static_cast<int> (spacing + static_cast<size_t> (0.3 * fs)));
        signals::addDecayingSine (x, fs, 0, 60.0, 0.8, 0.02);
        signals::addDecayingSine (x, fs, static_cast<int> (spacing), 90.0, 0.8, 0.15);
        t.startCapture();
        for (size_t i = 0; i < x.size(); ++i)
        {
            if (i == spacing)
            {
                // startCapture reports whether the interrupted capture produced a measurement: 69
                // ms of the first hit gives none, 75 ms gives one.
                EXPECT_EQ (t.startCapture(), c.firstMeasured) << c.spacingMs;
                if (c.firstMeasured)
                    EXPECT_NEAR (t.lastResult(), 60.0, 0.3) << c.spacingMs;
                else
                    EXPECT_EQ (t.lastResult(), 0.0f) << c.spacingMs;
            }
            t.step (x[i], 0.8f);
        }
        EXPECT_NEAR (t.lastResult(), 90.0, 0.1) << "the second hit, after " << c.spacingMs << " ms";
        EXPECT_NEAR (t.getPublished(), 90.0, 0.1) << "alone, or the larger of two: " << c.spacingMs;
    }
}

TEST (PitchTracker, HitInTheRingOfALouderOneMeasuresOnlyItsOwnNote)
{
    // A 60 Hz drum dying away, then 200 ms later a click that leaves nothing of its own,
    // or a 90 Hz drum as loud as the first.
    const double fs = 48000.0;
    const size_t second = static_cast<size_t> (0.2 * fs);
    struct Case { const char* name; Burst burst; float measured; };
    for (const auto& c : { Case { "click", click, 0.0f }, Case { "90 Hz drum", sine (90.0), 90.0f } })
    {
        auto x = modes ({ { 60.0, 0.8, 0.1 } }) (fs);
        // Zero-padded so that the second hit's whole half second fits after 200 ms.
        x.resize (second + static_cast<size_t> (0.5 * fs));
        const auto hit = c.burst (fs);
        for (size_t i = 0; i < hit.size(); ++i)
            x[second + i] += hit[i];

        rq::PitchTracker t;
        t.prepare (fs);
        // Two onsets only, at 0 and 200 ms, so results has two entries.
        const auto results = measureDriven (t, Track { x, { 0, second } }, fs);
        EXPECT_NEAR (results[0], 60.0f, 0.1f);
        // For the click, measured is 0 and so is the tolerance, so results[1] must be exactly 0.
        EXPECT_NEAR (results[1], c.measured, 0.01f * c.measured) << c.name;
    }
}

TEST (PitchTracker, RumbleBelowTheNotesDoesNotHideThem)
{
    // A 12 Hz rumble twice as strong as the drum: left in, it would swamp the window.
    for (double fs : { 44100.0, 96000.0 })
    {
        auto track = sixHits (sine (60.0), fs);
        signals::addDecayingSine (track.x, fs, 0, 12.0, 1.6, 0.0);
        rq::PitchTracker t;
        t.prepare (fs);
        for (float hz : measureDriven (t, track, fs))
            EXPECT_NEAR (hz, 60.0f, 0.6f) << fs;
    }
}

TEST (PitchTracker, PublishesTheMedianOfTheLastThreeHitsInArrivalOrder)
{
    struct Case { std::vector<float> hits; float published; };
    // With three or more hits the median of the last three is published, so 200, 52, 54 gives 54.
    // With two hits, 200 and 55 publish 200.
    for (const auto& c : { Case { { 200.0f }, 200.0f }, Case { { 200.0f, 55.0f }, 200.0f },
                           Case { { 200.0f, 55.0f, 50.0f }, 55.0f }, Case { { 200.0f, 55.0f, 50.0f, 52.0f }, 52.0f },
                           Case { { 50.0f, 55.0f, 200.0f, 52.0f }, 55.0f },
                           Case { { 50.0f, 55.0f, 200.0f, 52.0f, 54.0f }, 54.0f } })
    {
        rq::PitchTracker t;
        t.prepare (48000.0);
        for (float hz : c.hits)
            EXPECT_TRUE (t.record (hz));
        EXPECT_EQ (t.getPublished(), c.published) << "after " << c.hits.size() << " hits ending at " << c.hits.back();
        EXPECT_EQ (t.lastResult(), c.hits.back());
    }
}

TEST (PitchTracker, HitsWithoutAPitchLeaveTheHistoryAloneAndClearingRestoresFortyNine)
{
    rq::PitchTracker t;
    t.prepare (48000.0);
    EXPECT_EQ (t.getPublished(), 49.0f);
    t.record (80.0f);
    t.record (70.0f);
    // Zero, negative, NaN and infinite values are all rejected. lastResult reads 0 while the
    // history 80, 70 keeps publishing 80.
    for (float nothing : { 0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        EXPECT_FALSE (t.record (nothing));
        EXPECT_EQ (t.lastResult(), 0.0f);
        EXPECT_EQ (t.getPublished(), 80.0f) << nothing;
    }
    t.record (75.0f);
    EXPECT_EQ (t.getPublished(), 75.0f) << "the two that measured something and this one";

    t.clear();
    EXPECT_EQ (t.getPublished(), 49.0f);
    EXPECT_EQ (t.lastResult(), 0.0f);
    t.record (70.0f);
    EXPECT_EQ (t.getPublished(), 70.0f) << "the first frequency after a clear is published as is";
}

TEST (PitchTracker, PublishesOnlyWithinSixteenToSixHundredHertz)
{
    rq::PitchTracker t;
    t.prepare (48000.0);
    // 900 is published as 600. Then 900, 15.5, 15.5 has a median of 15.5, which is raised to 16.
    t.record (900.0f);
    EXPECT_EQ (t.getPublished(), 600.0f);
    t.record (15.5f);
    t.record (15.5f);
    EXPECT_EQ (t.getPublished(), 16.0f);

    // Notes outside the range are not found at all.
    for (double hz : { 12.0, 700.0 })
    {
        rq::PitchTracker fresh;
        fresh.prepare (48000.0);
        // Sines at 12 and 700 Hz, outside the range, must give no measurement for any hit.
        const auto results = measureDriven (fresh, sixHits (sine (hz), 48000.0), 48000.0);
        for (float r : results)
            EXPECT_EQ (r, 0.0f) << hz;
    }
}

TEST (PitchTracker, RecoversFromBrokenInput)
{
    // One bad sample, inside the second hit's capture or between captures: that capture
    // measures nothing, the states stay finite, and the next hits measure as before.
    const double fs = 48000.0;
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1.0e38f, -1.0e38f })
        for (double afterHitMs : { 50.0, 300.0 })
        {
            auto track = sixHits (sine (60.0), fs);
            // At 48 kHz, 50 ms is 2400 samples after the second onset.
            const size_t at = track.starts[1] + static_cast<size_t> (afterHitMs * 0.001 * fs);
            track.x[at] = bad;

            rq::PitchTracker t;
            t.prepare (fs);
            const auto results = measureDriven (t, track, fs);
            // 135 ms is the longest window, used for low notes, so 50 ms lands inside the second
            // capture and 300 ms falls between captures.
            const bool inCapture = afterHitMs < 135.0;
            for (size_t h = 0; h < results.size(); ++h)
            {
                // Only the second hit's result drops to 0, and only when the bad sample fell
                // inside its capture.
                const double expected = h == 1 && inCapture ? 0.0 : 60.0;
                EXPECT_NEAR (results[h], expected, 0.1) << bad << " at " << afterHitMs << " ms, hit " << h;
            }

            EXPECT_NEAR (t.getPublished(), 60.0, 0.1);
            // The states of the two low-pass filters must not keep a NaN or infinity after the bad
            // sample.
            for (const auto* s : { &t.lowPassA, &t.lowPassB })
                EXPECT_TRUE (std::isfinite (s->s1) && std::isfinite (s->s2)) << bad;
            // The comparison is false for NaN, so this also rejects any NaN left in the ring.
            for (float v : t.ring)
                ASSERT_TRUE (std::abs (v) <= rq::PitchTracker::absurdLevel) << bad;
        }
}
