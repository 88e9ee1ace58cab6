#pragma once

#include <juce_core/juce_core.h>

// Conversions of the values the page reports. The page sends booleans, numbers or
// text; every value converts to something, nothing is refused.
namespace rq::page
{
// A number from any value: text is parsed (unreadable text and NaN read as 0).
double numberFromVar (const juce::var& value);

// Booleans as themselves; text only when "true" or "1"; anything else when non-zero.
bool toBool (const juce::var& value);

// Index into names: numbers truncated and clamped; text matched without case, else
// its leading integer, clamped.
int choiceFromVar (const juce::var& value, const juce::StringArray& names);

// THUD register: 0 for a fifth down, 1 for a fifth up.
int fifthIndex (const juce::var& value);

// Note ladder index from a label such as "C#2", or from an index.
int noteIndex (const juce::var& value);

// 1 for 432 Hz, 0 for 440 Hz.
int pitchIndex (const juce::var& value);
} // namespace rq::page
