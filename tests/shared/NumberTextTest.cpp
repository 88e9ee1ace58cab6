#include "shared/NumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
}

// Where JUCE's own reader is safe, the same number; so text reads as it always did.
TEST (NumberText, ReadsLikeJucesReader)
{
    for (const char* text : { "40", " 40abc", "-1.5e2", "+5", ".5", "5.", "abc", "", "-", "0x10", "1e", "1e+3x",
                              "\t-0.25", "1.2.3", "00012", "-.5e-1", "1e308", "-1e308", "123456789012345678901234" })
    {
        EXPECT_EQ (rq::text::leadingNumber (juce::String (text)), juce::String (text).getDoubleValue()) << text;
    }
    EXPECT_TRUE (std::isnan (rq::text::leadingNumber (juce::String ("NaN"))));
    EXPECT_EQ (rq::text::leadingNumber (juce::String ("-inf")), -inf);
    EXPECT_EQ (rq::text::leadingNumber (juce::String ("Infinity")), inf);
}

// Where JUCE's reader overflows an int (ten or more exponent digits), or the number
// is beyond a double: an infinity when too large, 0 when too small.
TEST (NumberText, NumbersBeyondADouble)
{
    const juce::String hundredDigits = juce::String::repeatedString ("9", 100);
    const struct { juce::String text; double expected; } cases[] = {
        { "1e99999999999", inf },
        { "-1e99999999999", -inf },
        { "1e-99999999999", 0.0 },
        { "1e400", inf },
        { hundredDigits + "e300", inf },
        { "0." + juce::String::repeatedString ("0", 400) + "1", 0.0 },
        { "0." + juce::String::repeatedString ("0", 400) + "1e402", 10.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rq::text::leadingNumber (c.text), c.expected) << c.text.substring (0, 40);
}
