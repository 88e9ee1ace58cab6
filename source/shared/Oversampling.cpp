#include "shared/Oversampling.h"

#include <array>
#include <cstdint>

namespace rq::os
{
namespace
{
// The parameter choice texts of the two lists; the render list extends the live one.
constexpr std::array<const char*, 8> choiceTexts { "Off", "2x", "4x", "8x", "16x", "32x", "64x", "128x" };
constexpr int numLive = 5;
constexpr int numRender = 8;

juce::String tokenOfListEntry (int index, int listSize)
{
    const bool inList = index >= 0 && index < listSize;
    return indexToToken (inList ? juce::String (choiceTexts[(size_t) index]) : juce::String());
}
} // namespace

int tokenToIndex (const juce::String& text)
{
    // Digits beyond what any factor needs saturate instead of overflowing.
    constexpr std::uint64_t saturation = std::uint64_t { 1 } << 62;
    std::uint64_t value = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            value = value >= saturation / 10 ? saturation : value * 10 + (std::uint64_t) (c - '0');
    }

    int index = 0;
    while (value > 1)
    {
        value /= 2;
        ++index;
    }
    return index;
}

juce::String indexToToken (const juce::String& choiceText)
{
    if (choiceText == "Off")
        return choiceText;

    const auto x = choiceText.lastIndexOfIgnoreCase ("x");
    return (x >= 0 ? choiceText.substring (0, x) : choiceText) + juce::String (juce::CharPointer_UTF8 ("\xc3\x97"));
}

juce::String liveToken (int index) { return tokenOfListEntry (index, numLive); }
juce::String renderToken (int index) { return tokenOfListEntry (index, numRender); }
} // namespace rq::os
