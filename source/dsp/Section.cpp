/*
 * Builds the five coefficients of one second-order section. The two designers differ only in the
 * numerator, and share the pole terms a1 and a2. copyCoefficients leaves s1 and s2 on the target
 * untouched.
 */
#include "Section.h"

#include <cmath>
#include <numbers>

namespace rq::section
{
void copyCoefficients (const Section& from, Section& to) noexcept
{
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

Section designHighPass (double frequencyHz, double sampleRate, double alphaDivisor) noexcept
{
    // w is the normalised angular frequency: 1000 Hz at 48000 Hz gives w ≈ 0.1309 rad, so cw ≈
    // 0.9914 and, with divisor sqrt 2, alpha ≈ 0.0923.
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / alphaDivisor;
    Section s;
    // Every coefficient is already divided by a0 = 1 + alpha, which is why Section holds no a0.
    s.b0 = (1.0 + cw) / 2.0 / (1.0 + alpha);
    s.b1 = -(1.0 + cw) / (1.0 + alpha);
    s.b2 = s.b0;
    s.a1 = -2.0 * cw / (1.0 + alpha);
    s.a2 = (1.0 - alpha) / (1.0 + alpha);
    return s;
}

Section designLowPass (double frequencyHz, double sampleRate, double alphaDivisor) noexcept
{
    const double w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / alphaDivisor;
    Section s;
    // b2 equals b0 and b1 is twice it, so the DC gain (b0+b1+b2)/(1+a1+a2) works out to
    // 2(1-cw)/(2-2cw) = 1.
    s.b0 = (1.0 - cw) / 2.0 / (1.0 + alpha);
    s.b1 = (1.0 - cw) / (1.0 + alpha);
    s.b2 = s.b0;
    s.a1 = -2.0 * cw / (1.0 + alpha);
    s.a2 = (1.0 - alpha) / (1.0 + alpha);
    return s;
}
} // namespace rq::section
