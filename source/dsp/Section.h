#pragma once

#include "Double2.h"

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

// Two independent cascades of two sections, run side by side: lane 0 is
// firstA/secondA on inA, lane 1 firstB/secondB on inB. The designs may differ.
// Each lane's arithmetic and rounding are exactly processPair's.
inline void processPairs (Section& firstA, Section& secondA, Section& firstB, Section& secondB,
                          const float* inA, const float* inB, float* outA, float* outB, int n) noexcept
{
    struct Lanes
    {
        Double2 b0, b1, b2, a1, a2, s1, s2;
    };
    const auto lanes = [] (const Section& a, const Section& b)
    {
        return Lanes { { a.b0, b.b0 }, { a.b1, b.b1 }, { a.b2, b.b2 }, { a.a1, b.a1 }, { a.a2, b.a2 },
                       { a.s1, b.s1 }, { a.s2, b.s2 } };
    };
    const auto step = [] (Lanes& s, Double2 x)
    {
        const Double2 y = s.b0 * x + s.s1;
        s.s1 = s.b1 * x - s.a1 * y + s.s2;
        s.s2 = s.b2 * x - s.a2 * y;
        return y;
    };

    auto first = lanes (firstA, firstB);
    auto second = lanes (secondA, secondB);
    for (int i = 0; i < n; ++i)
    {
        const Double2 x { static_cast<double> (inA[i]), static_cast<double> (inB[i]) };
        const Float2 y = toFloat (step (second, roundToFloat (step (first, x))));
        outA[i] = y[0];
        outB[i] = y[1];
    }

    firstA.s1 = first.s1[0], firstB.s1 = first.s1[1], firstA.s2 = first.s2[0], firstB.s2 = first.s2[1];
    secondA.s1 = second.s1[0], secondB.s1 = second.s1[1], secondA.s2 = second.s2[0], secondB.s2 = second.s2[1];
}

inline void clearState (Section& s) noexcept { s.s1 = s.s2 = 0.0; }

// Coefficients only; the states are left alone so a redesign never clicks.
void copyCoefficients (const Section& from, Section& to) noexcept;

// RBJ high-pass and low-pass designs; alphaDivisor is 2Q (sqrt 2 for Butterworth).
Section designHighPass (double frequencyHz, double sampleRate, double alphaDivisor) noexcept;
Section designLowPass (double frequencyHz, double sampleRate, double alphaDivisor) noexcept;
} // namespace section
} // namespace rq
