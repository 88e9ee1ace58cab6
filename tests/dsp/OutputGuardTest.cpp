#include "dsp/OutputGuard.h"

#include <gtest/gtest.h>

#include <limits>

// The scan compares bit patterns, so the boundary values are where it could go wrong.
TEST (OutputGuard, BadSamplesAreNonFiniteOrBeyondAThousandWhereverTheySit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value;
        bool bad;
    } cases[] = {
        { 0.0f, false }, { -0.0f, false }, { std::numeric_limits<float>::denorm_min(), false },
        { 1000.0f, false }, { -1000.0f, false }, { std::nextafter (1000.0f, 2000.0f), true },
        { -std::nextafter (1000.0f, 2000.0f), true }, { std::numeric_limits<float>::max(), true },
        { inf, true }, { -inf, true }, { nan, true }, { -nan, true },
    };

    for (const auto& c : cases)
        for (const int at : { 0, 5, 16 }) // scalar head, inside a vector, the tail
        {
            juce::AudioBuffer<float> buffer (2, 17);
            buffer.clear();
            buffer.setSample (1, at, c.value);
            EXPECT_EQ (rq::OutputGuard::blockIsBad (buffer), c.bad) << c.value << " at " << at;
            EXPECT_EQ (rq::OutputGuard::isBad (c.value), c.bad) << c.value;
        }
}
