#pragma once

#include <numbers>

namespace rq
{
// sin(2 pi x) for x in cycles, within 1e-13 of the library sine: the oscillators
// call it twice per sample per voice, where the library call dominated the cost.
inline double sinCycles (double x) noexcept
{
    // Nearest quarter cycle; the remainder is at most an eighth of a cycle.
    const double scaled = 4.0 * x + 0.5;
    auto quarter = static_cast<long long> (scaled);
    if (static_cast<double> (quarter) > scaled)
        --quarter; // truncation rounds negatives up
    const double t = 2.0 * std::numbers::pi * (x - 0.25 * static_cast<double> (quarter)); // |t| <= pi/4
    const double t2 = t * t;

    // Taylor series; the first omitted terms are below 1e-13 on |t| <= pi/4. The
    // quadrant changes rarely at audio rates, so the branch predicts well.
    double r;
    if ((quarter & 1) == 0)
        r = t * (1.0 + t2 * (-1.0 / 6.0 + t2 * (1.0 / 120.0 + t2 * (-1.0 / 5040.0 + t2 * (1.0 / 362880.0
              + t2 * (-1.0 / 39916800.0 + t2 * (1.0 / 6227020800.0)))))));
    else
        r = 1.0 + t2 * (-0.5 + t2 * (1.0 / 24.0 + t2 * (-1.0 / 720.0 + t2 * (1.0 / 40320.0
              + t2 * (-1.0 / 3628800.0 + t2 * (1.0 / 479001600.0 + t2 * (-1.0 / 87178291200.0)))))));
    return (quarter & 2) == 0 ? r : -r;
}
} // namespace rq
