#include "editor/PageValues.h"

#include "editor/Printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace rq::page;

namespace
{
juce::var utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

juce::var object()
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("x", 1);
    return juce::var (o);
}
} // namespace

TEST (PageValues, ToBoolTakesOnlyExactTextsAsTrue)
{
    EXPECT_TRUE (toBool (true));
    EXPECT_TRUE (toBool ("true"));
    EXPECT_TRUE (toBool ("1"));
    EXPECT_TRUE (toBool (2));
    EXPECT_TRUE (toBool (-0.5));

    EXPECT_FALSE (toBool (false));
    EXPECT_FALSE (toBool ("TRUE"));
    EXPECT_FALSE (toBool (" true"));
    EXPECT_FALSE (toBool ("yes"));
    EXPECT_FALSE (toBool (0));
    EXPECT_FALSE (toBool (juce::var()));
    EXPECT_FALSE (toBool (object()));
}

TEST (PageValues, ChoiceFromVarMatchesNamesThenLeadingIntegers)
{
    const juce::StringArray names { "REPLACE", "ADD" };
    struct Case { juce::var value; int expected; };
    const Case cases[] = {
        { "ADD", 1 }, { "add", 1 }, { "  Add ", 1 }, { "REPLACE", 0 }, { "replace", 0 },
        { 1, 1 }, { 1.9, 1 }, { -0.9, 0 }, { 7, 1 }, { -3, 0 }, { true, 1 },
        { "1", 1 }, { "1x", 1 }, { "+1", 1 }, { "-4", 0 }, { "nothing", 0 }, { "", 0 },
        { juce::var(), 0 }, { std::numeric_limits<double>::quiet_NaN(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (choiceFromVar (c.value, names), c.expected) << c.value.toString();
}

TEST (PageValues, FifthRuleAcceptsThePageTextsAndRatios)
{
    struct Case { juce::var value; int expected; };
    const Case cases[] = {
        { utf8 ("5th \xe2\x86\x91"), 1 }, { utf8 ("5th \xe2\x86\x93"), 0 },
        { "DOWN", 0 }, { "down", 0 }, { "5th down", 0 }, { "5TH DOWN", 0 },
        { "0.75", 0 }, { " 0.75 ", 0 }, { "0.750", 1 }, { "anything", 1 },
        { 0.75, 0 }, { 1.5, 1 }, { 1, 1 }, { 0, 0 }, { true, 1 }, { false, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fifthIndex (c.value), c.expected) << c.value.toString();
}

TEST (PageValues, NoteRuleTakesLabelsThenIndices)
{
    struct Case { juce::var value; int expected; };
    const Case cases[] = {
        { "C#2", 25 }, { "c#2", 25 }, { "  C#2 ", 25 }, { "G0", 7 }, { "C5", 60 },
        { 25, 25 }, { "25", 25 }, { 99, 60 }, { -3, 0 }, { "H2", 0 }, { juce::var(), 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (noteIndex (c.value), c.expected) << c.value.toString();
}

TEST (PageValues, PitchIsFourThirtyTwoOnlyForThatNumber)
{
    EXPECT_EQ (pitchIndex (432), 1);
    EXPECT_EQ (pitchIndex ("432"), 1);
    EXPECT_EQ (pitchIndex (432.7), 1);
    EXPECT_EQ (pitchIndex (440), 0);
    EXPECT_EQ (pitchIndex (431.99), 0);
    EXPECT_EQ (pitchIndex (true), 0);
    EXPECT_EQ (pitchIndex ("abc"), 0);
}

TEST (PageValues, NumbersFromAnyValue)
{
    EXPECT_DOUBLE_EQ (numberFromVar (-6.5), -6.5);
    EXPECT_DOUBLE_EQ (numberFromVar (" -6.5 "), -6.5);
    EXPECT_DOUBLE_EQ (numberFromVar ("abc"), 0.0);
    EXPECT_DOUBLE_EQ (numberFromVar (juce::var()), 0.0);
    EXPECT_DOUBLE_EQ (numberFromVar (true), 1.0);
    EXPECT_DOUBLE_EQ (numberFromVar (std::numeric_limits<double>::quiet_NaN()), 0.0);
}

TEST (PageValues, ReadNumberTakesAFiniteNumberAtTheStartOfShortText)
{
    struct Case { const char* text; std::optional<double> expected; };
    const Case cases[] = {
        { "-6.5", -6.5 }, { "  4.25 ", 4.25 }, { "4.25abc", 4.25 }, { "+3", 3.0 }, { ".5", 0.5 },
        { "-.5", -0.5 }, { "1e3", 1000.0 }, { "2E-2", 0.02 }, { "0x10", 0.0 },
        { "", std::nullopt }, { "   ", std::nullopt }, { "abc", std::nullopt }, { "-", std::nullopt },
        { "+-3", std::nullopt }, { "++3", std::nullopt }, { "nan", std::nullopt }, { "inf", std::nullopt },
        { "-Infinity", std::nullopt }, { "1e400", std::nullopt }, { "1e99999999999", std::nullopt },
        { "-1e99999999999", std::nullopt },
    };

    for (const auto& c : cases)
        EXPECT_EQ (readNumber (c.text), c.expected) << '"' << c.text << '"';

    // Text beyond the bound is not read at all, however it starts.
    const auto longest = "1" + juce::String::repeatedString ("0", maxNumberTextLength - 1);
    EXPECT_EQ (readNumber (longest), std::pow (10.0, maxNumberTextLength - 1));
    EXPECT_EQ (readNumber (longest + "0"), std::nullopt);
    EXPECT_EQ (readNumber ("  " + longest + "  "), std::pow (10.0, maxNumberTextLength - 1)) << "spaces around do not count";
}

TEST (PageValues, UsableValuesAreBooleansFiniteNumbersTextAndEmpty)
{
    const auto inf = std::numeric_limits<double>::infinity();

    for (const auto& usable : { juce::var (true), juce::var (0), juce::var (juce::int64 { 1 } << 40), juce::var (-1.0e300),
                                juce::var ("text"), juce::var(), juce::var::undefined() })
        EXPECT_TRUE (isUsableValue (usable));

    juce::MemoryBlock bytes (4);
    for (const auto& unusable : { object(), juce::var (juce::Array<juce::var> { 1 }), juce::var (bytes),
                                  juce::var (std::numeric_limits<double>::quiet_NaN()), juce::var (inf), juce::var (-inf) })
        EXPECT_FALSE (isUsableValue (unusable));
}
