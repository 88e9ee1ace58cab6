#include "ReferencePitch.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

namespace reference = rq::accuracy::reference;

namespace
{
struct Mode
{
    double hz, amp, tau;
};

std::vector<float> oneShot (double fs, double seconds, std::initializer_list<Mode> modes)
{
    auto x = signals::silence (static_cast<int> (seconds * fs));
    for (const auto& m : modes)
        signals::addDecayingSine (x, fs, static_cast<int> (0.01 * fs), m.hz, m.amp, m.tau);
    return x;
}
} // namespace

TEST (AccuracyReferencePitch, KeepsOnlyADominantLowestModeThatTheZeroCrossingsConfirm)
{
    struct Case
    {
        const char* name;
        std::vector<float> x;
        const char* dropped; // nullptr: kept at `hz`
        double hz;
    };
    for (const double fs : { 44100.0, 48000.0 })
    {
        const Case cases[] {
            { "kick with a weak upper mode", oneShot (fs, 0.4, { { 52.0, 0.8, 0.2 }, { 52.0 * 2.3, 0.2, 0.1 } }), nullptr, 52.0 },
            { "tom", oneShot (fs, 0.4, { { 140.0, 0.8, 0.3 }, { 223.0, 0.3, 0.2 } }), nullptr, 140.0 },
            { "snare with a strong upper mode", oneShot (fs, 0.4, { { 180.0, 0.5, 0.2 }, { 330.0, 0.45, 0.2 } }),
              reference::noDominantMode, 0.0 },
            { "a lower mode 8 dB down", oneShot (fs, 0.4, { { 120.0, 0.8, 0.2 }, { 60.0, 0.32, 0.2 } }), reference::lowerMode, 0.0 },
            { "too short", oneShot (fs, 0.08, { { 100.0, 0.8, 0.2 } }), reference::tooShort, 0.0 },
            { "silence", signals::silence (static_cast<int> (0.4 * fs)), reference::silent, 0.0 },
        };
        for (const auto& c : cases)
        {
            const auto r = reference::measure (c.x, fs);
            if (c.dropped == nullptr)
            {
                EXPECT_TRUE (r.kept) << c.name << " at " << fs << ": " << r.dropped;
                EXPECT_NEAR (r.hz, c.hz, c.hz * 0.002) << c.name << " at " << fs;
                EXPECT_NEAR (r.crossingsHz, c.hz, c.hz * 0.05) << c.name << " at " << fs;
            }
            else
            {
                EXPECT_FALSE (r.kept) << c.name << " at " << fs;
                EXPECT_EQ (r.dropped, juce::String (c.dropped)) << c.name << " at " << fs;
            }
        }
    }
}
