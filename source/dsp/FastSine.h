#pragma once

#include <cmath>
#include <numbers>

namespace rq
{
// sin(2 pi x) for x in cycles, to within a few ulps of std::sin: the oscillators
// call it twice per sample per voice, where the library call dominated the cost.
inline double sinCycles (double x) noexcept
{
    const double quarters = std::floor (4.0 * x + 0.5);
    const double t = 2.0 * std::numbers::pi * (x - 0.25 * quarters); // |t| <= pi/4
    const double t2 = t * t;

    // Taylor series; the first omitted terms are below 1e-16 on |t| <= pi/4.
    const double s = t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0 + t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0
                   + t2 * (-1.0 / 39916800.0 + t2 * (1.0 / 6227020800.0 + t2 * (-1.0 / 1307674368000.0))))))));
    const double c = 1.0 + t2 * (-0.5 + t2 * (1.0 / 24.0 + t2 * (-1.0 / 720.0 + t2 * (1.0 / 40320.0
                   + t2 * (-1.0 / 3628800.0 + t2 * (1.0 / 479001600.0 + t2 * (-1.0 / 87178291200.0)))))));

    switch (static_cast<long long> (quarters) & 3)
    {
        case 0: return s;
        case 1: return c;
        case 2: return -s;
        default: return -c;
    }
}
} // namespace rq
