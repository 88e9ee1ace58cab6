#include "PluginProcessor.h"
#include "shared/Oversampling.h"

#include <gtest/gtest.h>

namespace
{
// The page's tokens carry the multiplication sign (UTF-8 C3 97).
juce::String times (const char* prefix)
{
    return juce::String (prefix) + juce::String (juce::CharPointer_UTF8 ("\xc3\x97"));
}

TEST (OversamplingTokens, TokenToIndexReadsTheDigitsAsAFactor)
{
    const std::vector<std::pair<juce::String, int>> cases {
        { "Off", 0 }, { "", 0 }, { times ("1"), 0 }, { times ("2"), 1 }, { times ("3"), 1 },
        { times ("8"), 3 }, { times ("16"), 4 }, { times ("128"), 7 }, { times ("100"), 6 },
        { "16x", 4 },          // a parameter choice text reads the same
        { "1 and 0", 3 },      // only the digits, in order: 10
        { times ("0"), 0 },
    };
    for (const auto& [token, index] : cases)
        EXPECT_EQ (rq::os::tokenToIndex (token), index) << token;
}

TEST (OversamplingTokens, TokenToIndexSaturatesOnEndlessDigits)
{
    const auto index = rq::os::tokenToIndex (juce::String::repeatedString ("9", 400));
    EXPECT_GE (index, 7);
    EXPECT_LE (index, 63);
}

TEST (OversamplingTokens, IndexToTokenReplacesTheLastX)
{
    const std::vector<std::pair<juce::String, juce::String>> cases {
        { "128x", times ("128") }, { "Off", "Off" }, { "16X", times ("16") },
        { "off", times ("off") },  // only the exact "Off" stays as it is
        { "4x4x", times ("4x4") }, { "abc", times ("abc") }, { "", times ("") },
    };
    for (const auto& [choice, token] : cases)
        EXPECT_EQ (rq::os::indexToToken (choice), token) << choice;
}

TEST (OversamplingTokens, ListTokensFollowTheParameterChoices)
{
    BronkProcessor processor;
    const auto choicesOf = [&] (const char* id) {
        return dynamic_cast<juce::AudioParameterChoice&> (*processor.parameterTree.getParameter (id)).choices;
    };

    const auto live = choicesOf ("osLive");
    ASSERT_EQ (live.size(), 5);
    for (int i = 0; i < live.size(); ++i)
    {
        EXPECT_EQ (rq::os::liveToken (i), rq::os::indexToToken (live[i]));
        EXPECT_EQ (rq::os::tokenToIndex (rq::os::liveToken (i)), i);
    }

    const auto render = choicesOf ("osRender");
    ASSERT_EQ (render.size(), 8);
    for (int i = 0; i < render.size(); ++i)
    {
        EXPECT_EQ (rq::os::renderToken (i), rq::os::indexToToken (render[i]));
        EXPECT_EQ (rq::os::tokenToIndex (rq::os::renderToken (i)), i);
    }

    for (const int outside : { -1, 5 })
        EXPECT_EQ (rq::os::liveToken (outside), times (""));
    for (const int outside : { -1, 8 })
        EXPECT_EQ (rq::os::renderToken (outside), times (""));
}
} // namespace
