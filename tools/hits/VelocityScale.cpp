#include "VelocityScale.h"

#include <algorithm>
#include <cmath>

namespace hits
{
double velocityDb (float linear) noexcept
{
    if (! (linear > 0.0f) || ! std::isfinite (linear))
        return -100.0;
    return std::max (-100.0, 20.0 * std::log10 (static_cast<double> (linear)));
}

int midiVelocity (float linear) noexcept
{
    const double v = 127.0 + 126.0 / midiVelocityRangeDb * velocityDb (linear);
    return static_cast<int> (std::clamp (std::round (v), 1.0, 127.0));
}
} // namespace hits
