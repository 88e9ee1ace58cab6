#include "BaselineDetector.h"
#include "BaselineTracker.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

// The frozen copies of today's detector and tracker must keep giving today's
// results: these are the figures the product gave before its rework.
namespace
{
// A decaying body at f with an optional 3 kHz beater click of relative level c.
void addHit (std::vector<float>& x, double fs, double at, double amp, double hz, double tau, double click)
{
    const auto start = static_cast<size_t> (std::lround (at * fs));
    for (size_t i = start; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i - start) / fs;
        const double body = amp * std::exp (-t / tau) * std::sin (2.0 * std::numbers::pi * hz * t);
        const double beater = t < 0.01 ? click * amp * std::exp (-t / 0.0005) * std::sin (2.0 * std::numbers::pi * 3000.0 * t) : 0.0;
        x[i] += static_cast<float> (body + beater);
    }
}
} // namespace

TEST (BaselineDetector, MissesHitsInARingAsTodaysDetectorDid)
{
    constexpr double fs = 48000.0;
    struct Case
    {
        const char* name;
        std::vector<float> x;
        size_t hits;
    };
    std::vector<Case> cases;

    // Boomy 16ths: 50 Hz, 0.3 s ring, alternating levels: today's rule never re-arms.
    for (double click : { 0.0, 0.3 })
    {
        auto x = signals::silence (static_cast<int> (3.0 * fs));
        for (int h = 0; h < 16; ++h)
            addHit (x, fs, 0.1 + h * 0.125, h % 2 == 0 ? 0.5 : 0.354, 50.0, 0.3, click);
        cases.push_back ({ "boomy 16ths", std::move (x), 1 });
    }
    // A falling tom run, 2 dB softer each 16th.
    auto run = signals::silence (static_cast<int> (2.0 * fs));
    for (int h = 0; h < 8; ++h)
        addHit (run, fs, 0.1 + h * 0.125, 0.5 * std::pow (10.0, -2.0 * h / 20.0), 110.0, 0.15, 0.5);
    cases.push_back ({ "falling tom run", std::move (run), 1 });
    // Four pairs of short hits: 30 ms apart is inside the refractory length, 40 ms is not.
    for (const auto& [spacing, hits] : { std::pair { 0.030, 4u }, { 0.040, 8u }, { 0.045, 8u }, { 0.060, 8u } })
    {
        auto x = signals::silence (static_cast<int> (2.5 * fs));
        for (int p = 0; p < 4; ++p)
            for (double at : { 0.1 + p * 0.5, 0.1 + p * 0.5 + spacing })
                addHit (x, fs, at, 0.5, 80.0, 0.03, 0.5);
        cases.push_back ({ "pair", std::move (x), hits });
    }

    for (const auto& c : cases)
        EXPECT_EQ (rq::accuracy::baseline::detectHits (c.x, fs, 50.0f).size(), c.hits) << c.name;
}

TEST (BaselineTracker, PublishesTheFirstHitsZeroCrossingFrequency)
{
    for (double fs : { 44100.0, 48000.0 })
        for (double hz : { 45.0, 60.0, 130.0 })
        {
            auto x = signals::silence (static_cast<int> (0.5 * fs));
            signals::addDecayingSine (x, fs, static_cast<int> (0.05 * fs), hz, 0.8, 0.15);
            const auto f = rq::accuracy::baseline::firstPublishedFundamental (x, fs);
            ASSERT_TRUE (f.has_value()) << hz << " Hz at " << fs;
            EXPECT_NEAR (*f, hz, hz * 0.001) << hz << " Hz at " << fs;
        }

    // A 50 Hz body under a 150 Hz partial 6 dB louder: today's tracker times the
    // partial's crossings, beaten by the body, and reads 162.5 Hz.
    constexpr double fs = 48000.0;
    auto x = signals::silence (static_cast<int> (0.5 * fs));
    signals::addDecayingSine (x, fs, 0, 50.0, 0.3, 0.15);
    signals::addDecayingSine (x, fs, 0, 150.0, 0.6, 0.15);
    const auto f = rq::accuracy::baseline::firstPublishedFundamental (x, fs);
    ASSERT_TRUE (f.has_value());
    EXPECT_NEAR (*f, 162.5f, 0.5f);

    EXPECT_FALSE (rq::accuracy::baseline::firstPublishedFundamental (signals::silence (static_cast<int> (fs)), fs).has_value());
}
