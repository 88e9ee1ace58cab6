#pragma once

namespace rq
{
// One second-order section in transposed direct form II, a0 normalised to 1.
struct Section
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;
};

namespace section
{
inline double process (Section& s, double x) noexcept
{
    const double y = s.b0 * x + s.s1;
    s.s1 = s.b1 * x - s.a1 * y + s.s2;
    s.s2 = s.b2 * x - s.a2 * y;
    return y;
}

// Two identical-design sections in cascade, rounded to single precision between
// and after them, as every cascade in the engine is.
inline float processPair (Section& first, Section& second, float x) noexcept
{
    const auto mid = static_cast<float> (process (first, static_cast<double> (x)));
    return static_cast<float> (process (second, static_cast<double> (mid)));
}

inline void clearState (Section& s) noexcept { s.s1 = s.s2 = 0.0; }

// Coefficients only; the states are left alone so a redesign never clicks.
void copyCoefficients (const Section& from, Section& to) noexcept;

// RBJ high-pass and low-pass designs; alphaDivisor is 2Q (sqrt 2 for Butterworth).
Section designHighPass (double frequencyHz, double sampleRate, double alphaDivisor) noexcept;
Section designLowPass (double frequencyHz, double sampleRate, double alphaDivisor) noexcept;
} // namespace section
} // namespace rq
