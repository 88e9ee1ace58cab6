#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Conversions of the values the page reports. The page sends booleans, numbers or
// text; every such value converts to something. Anything else is not a value at all.
namespace rq::page
{
// Booleans, finite numbers, text and the empty value. Objects, arrays, functions,
// binary data and non-finite numbers are not: a message carrying one is ignored, never
// read through a text form (an object's text is its address).
bool isUsableValue (const juce::var& value) noexcept;

// Longest text read as a number; longer text is not a number. Bounds the work and keeps
// absurd exponents away from any number reader.
inline constexpr int maxNumberTextLength = 64;

// The finite number at the start of the text (after spaces; an optional sign, digits, a
// fraction and an exponent, in any locale), or nothing.
std::optional<double> readNumber (const juce::String& text);

// A number from any value: text is read with readNumber (unreadable text reads as 0).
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
