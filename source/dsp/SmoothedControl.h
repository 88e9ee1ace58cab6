#pragma once

#include <cmath>

namespace rq
{
// A control that glides toward its target with a one-pole law and lands on it
// exactly once it is close enough, so a settled control is bit-stable.
struct SmoothedControl
{
    double current = 0.0;
    double target = 0.0;
    double coefficient = 0.0;
};

namespace smoothing
{
inline constexpr double timeConstantSeconds = 0.02;
inline constexpr double snapDistance = 1.0e-9;

inline double coefficientFor (double sampleRate) noexcept
{
    return 1.0 - std::exp (-1.0 / (timeConstantSeconds * sampleRate));
}

inline void step (SmoothedControl& c) noexcept
{
    if (c.current == c.target)
        return; // settled: the law would leave it where it is
    c.current += (c.target - c.current) * c.coefficient;
    if (std::abs (c.target - c.current) < snapDistance)
        c.current = c.target;
}

inline void stepMany (SmoothedControl& c, int count) noexcept
{
    for (int i = 0; i < count && c.current != c.target; ++i) // a settled control stays put
        step (c);
}

// Single-precision view used wherever a control meets audio.
inline float value (const SmoothedControl& c) noexcept { return static_cast<float> (c.current); }

inline void snap (SmoothedControl& c) noexcept
{
    c.target = static_cast<double> (static_cast<float> (c.target));
    c.current = c.target;
}
} // namespace smoothing
} // namespace rq
