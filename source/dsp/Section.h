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

// The left and right cascades of a stereo pair that share one design, over n
// samples. The channels run side by side so the compiler can pair them in one
// vector register; each channel's arithmetic is exactly processPair's.
inline void processPairStereo (Section& firstL, Section& secondL, Section& firstR, Section& secondR,
                               const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
{
    const double b0 = firstL.b0, b1 = firstL.b1, b2 = firstL.b2, a1 = firstL.a1, a2 = firstL.a2;
    const double c0 = secondL.b0, c1 = secondL.b1, c2 = secondL.b2, d1 = secondL.a1, d2 = secondL.a2;
    double s1[2] = { firstL.s1, firstR.s1 }, s2[2] = { firstL.s2, firstR.s2 };
    double t1[2] = { secondL.s1, secondR.s1 }, t2[2] = { secondL.s2, secondR.s2 };

    for (int i = 0; i < n; ++i)
    {
        const double x[2] = { static_cast<double> (inL[i]), static_cast<double> (inR[i]) };
        double mid[2], y[2];
        for (int k = 0; k < 2; ++k)
        {
            const double u = b0 * x[k] + s1[k];
            s1[k] = b1 * x[k] - a1 * u + s2[k];
            s2[k] = b2 * x[k] - a2 * u;
            mid[k] = static_cast<double> (static_cast<float> (u));
        }
        for (int k = 0; k < 2; ++k)
        {
            y[k] = c0 * mid[k] + t1[k];
            t1[k] = c1 * mid[k] - d1 * y[k] + t2[k];
            t2[k] = c2 * mid[k] - d2 * y[k];
        }
        outL[i] = static_cast<float> (y[0]);
        outR[i] = static_cast<float> (y[1]);
    }

    firstL.s1 = s1[0], firstR.s1 = s1[1], firstL.s2 = s2[0], firstR.s2 = s2[1];
    secondL.s1 = t1[0], secondR.s1 = t1[1], secondL.s2 = t2[0], secondR.s2 = t2[1];
}

inline void clearState (Section& s) noexcept { s.s1 = s.s2 = 0.0; }

// Coefficients only; the states are left alone so a redesign never clicks.
void copyCoefficients (const Section& from, Section& to) noexcept;

// RBJ high-pass and low-pass designs; alphaDivisor is 2Q (sqrt 2 for Butterworth).
Section designHighPass (double frequencyHz, double sampleRate, double alphaDivisor) noexcept;
Section designLowPass (double frequencyHz, double sampleRate, double alphaDivisor) noexcept;
} // namespace section
} // namespace rq
