#include "editor/PageValues.h"

#include "editor/Printers.h"

#include <gtest/gtest.h>

#include <limits>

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
