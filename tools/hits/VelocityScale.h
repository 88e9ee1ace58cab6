#pragma once

namespace hits
{
// A hit's velocity on a decibel scale: 20 log10 of the linear velocity, -100 for
// silence or a value that is not a number.
double velocityDb (float linear) noexcept;

// MIDI velocity = 127 + 2.1 × dBFS, rounded and held to 1..127: 0 dBFS and louder
// is 127, each 6 dB softer is about 13 lower, -60 dBFS and softer is 1. Never 0,
// which would read as a note-off.
int midiVelocity (float linear) noexcept;

inline constexpr double midiVelocityRangeDb = 60.0;
} // namespace hits
