#pragma once

#include <juce_core/juce_core.h>

namespace rq::text
{
// The number at the start of a text, read as JUCE's own reader does (leading blanks,
// an optional sign, digits with an optional point, an optional exponent, "nan" and
// "inf"), but safely on any input: JUCE's reader overflows on an exponent of ten or
// more digits. Text that does not start with a number reads as 0; a number beyond
// the range of a double reads as an infinity, one too small as 0.
double leadingNumber (const juce::String& text) noexcept;
double leadingNumber (const char* utf8, size_t size) noexcept;
} // namespace rq::text
