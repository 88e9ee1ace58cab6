#pragma once

#include <array>

namespace rq::tune
{
// The batter-head note ladder: 61 semitones, C0 to C5, sharps only.
inline constexpr int numNotes = 61;
inline constexpr int a4Index = 57;

// Text of ladder index i ("C0" ... "C5"); i must be in 0..60.
const char* labelForIndex (int index) noexcept;

// Index of the ladder text equal to label (ASCII letters compared without case),
// or -1 for no match or a null pointer. No trimming: callers trim.
int indexForLabel (const char* label) noexcept;

// Frequency of ladder index n for the reference (440 or 432 Hz).
double frequencyForIndex (int index, double referenceHz) noexcept;
} // namespace rq::tune
