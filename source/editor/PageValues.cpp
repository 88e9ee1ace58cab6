#include "editor/PageValues.h"

#include "PluginProcessor.h"
#include "shared/NoteLadder.h"

#include <charconv>
#include <cmath>
#include <string>

namespace rq::page
{
namespace
{
int truncateAndClamp (double value, int last)
{
    if (std::isnan (value))
        return 0;
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (last), std::trunc (value)));
}

// Optional sign and decimal digits at the start of the text; 0 when there are none.
double leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    double sign = 1.0;

    if (*p == '-' || *p == '+')
        sign = (p.getAndAdvance() == '-') ? -1.0 : 1.0;

    double value = 0.0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10.0 + static_cast<double> (*p - '0'), 1.0e15);

    return sign * value;
}
} // namespace

bool isUsableValue (const juce::var& value) noexcept
{
    if (value.isDouble())
        return std::isfinite (static_cast<double> (value));

    return value.isVoid() || value.isUndefined() || value.isBool() || value.isInt() || value.isInt64() || value.isString();
}

std::optional<double> readNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || trimmed.length() > maxNumberTextLength)
        return std::nullopt;

    const auto utf8 = trimmed.toStdString();
    const char* first = utf8.data();
    const char* const last = first + utf8.size();

    // from_chars takes a minus sign but not a plus sign.
    if (*first == '+' && last - first > 1 && first[1] != '-')
        ++first;

    double number = 0.0;
    const auto [end, error] = std::from_chars (first, last, number, std::chars_format::general);

    if (error != std::errc() || end == first || ! std::isfinite (number))
        return std::nullopt;

    return number;
}

double numberFromVar (const juce::var& value)
{
    if (value.isString())
        return readNumber (value.toString()).value_or (0.0);

    const auto number = static_cast<double> (value);
    return std::isfinite (number) ? number : 0.0;
}

bool toBool (const juce::var& value)
{
    if (value.isBool())
        return static_cast<bool> (value);

    if (value.isString())
    {
        const auto text = value.toString();
        return text == "true" || text == "1";
    }

    return numberFromVar (value) != 0.0;
}

int choiceFromVar (const juce::var& value, const juce::StringArray& names)
{
    const auto last = std::max (0, names.size() - 1);

    if (! value.isString())
        return truncateAndClamp (numberFromVar (value), last);

    const auto text = value.toString().trim();

    for (int i = 0; i < names.size(); ++i)
        if (text.equalsIgnoreCase (names[i]))
            return i;

    return truncateAndClamp (leadingInteger (text), last);
}

int fifthIndex (const juce::var& value)
{
    if (value.isString())
    {
        const auto text = value.toString().trim();
        const bool down = text.contains (juce::CharPointer_UTF8 ("\xe2\x86\x93")) // ↓
                          || text.equalsIgnoreCase ("DOWN")
                          || text.equalsIgnoreCase ("5th down")
                          || text == "0.75";
        return down ? 0 : 1;
    }

    return numberFromVar (value) >= 1.0 ? 1 : 0;
}

int noteIndex (const juce::var& value)
{
    if (value.isString())
    {
        const auto index = rq::tune::indexForLabel (value.toString().trim().toRawUTF8());
        if (index >= 0)
            return index;
    }

    return choiceFromVar (value, BronkProcessor::freqChoices());
}

int pitchIndex (const juce::var& value)
{
    const auto number = numberFromVar (value);
    return (std::isfinite (number) && std::trunc (number) == 432.0) ? 1 : 0;
}
} // namespace rq::page
