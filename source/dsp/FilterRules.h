#pragma once

namespace rq::filters
{
inline constexpr double butterworthAlphaDivisor = 1.41421356; // Q 0.70710678

// The frequency a crossover target of fx Hz is designed at, within what the rate allows.
double crossoverDesignHz (float fx, double sampleRate) noexcept;

// The frequency a THWACK high-pass setting of fh Hz is designed at.
double thwackDesignHz (float fh, double sampleRate) noexcept;

// Redesign only when a frequency has moved more than 0.5 % since the last design.
bool movedEnough (float now, float lastDesigned) noexcept;
} // namespace rq::filters
