/*
 * Checks rq::mix::apply on a fixed input of 0.5, high-pass 0.2 and hit 0.3 across several level
 * settings, and checks that bypass returns the input bit for bit.
 */
#include "dsp/MixLaw.h"

#include <gtest/gtest.h>

TEST (MixLaw, SourceSoloMixAndEngaged)
{
    // Input 0.5, its crossover high-pass 0.2, generated hit 0.3.
    struct Case { const char* what; rq::mix::Levels levels; float expected; };
    // The first level crossfades the source from input to high-pass, so 0.5 gives 0.25 + 0.1 =
    // 0.35. The last level blends the whole result back towards the input.
    const Case cases[] = {
        { "REPLACE, full mix", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }, 0.2f + 0.3f },
        { "ADD, full mix", { 0.0f, 1.0f, 1.0f, 1.0f, 1.0f }, 0.5f + 0.3f },
        { "ADD, MIX 50", { 0.0f, 1.0f, 0.5f, 1.0f, 1.0f }, 0.5f + 0.15f },
        { "SOLO", { 0.0f, 0.0f, 1.0f, 1.0f, 1.0f }, 0.3f },
        { "SOLO with MIX 0", { 1.0f, 0.0f, 0.0f, 1.0f, 1.0f }, 0.0f },
        { "OUTPUT -6 dB", { 1.0f, 1.0f, 1.0f, 0.5f, 1.0f }, 0.25f },
        { "half-way through a source crossfade", { 0.5f, 1.0f, 0.0f, 1.0f, 1.0f }, 0.35f },
        { "half engaged", { 0.0f, 0.0f, 1.0f, 1.0f, 0.5f }, 0.5f + (0.3f - 0.5f) * 0.5f },
        { "bypassed", { 1.0f, 0.0f, 1.0f, 4.0f, 0.0f }, 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (rq::mix::apply (0.5f, 0.2f, 0.3f, c.levels), c.expected) << c.what;
}

TEST (MixLaw, BypassIsBitExact)
{
    const float input = 0.123456789f;
    EXPECT_EQ (rq::mix::apply (input, 1e6f, -3.0f, { 0.3f, 0.2f, 1.0f, 2.0f, 0.0f }), input);
}
