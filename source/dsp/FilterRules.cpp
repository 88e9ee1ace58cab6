#include "FilterRules.h"

#include <algorithm>
#include <cmath>

namespace rq::filters
{
namespace
{
double withinRate (double f, double sampleRate) noexcept
{
    return std::max (std::min (f, 0.47 * sampleRate), 5.0);
}
} // namespace

double crossoverDesignHz (float fx, double sampleRate) noexcept
{
    return withinRate (std::clamp (static_cast<double> (fx), 20.0, 2000.0), sampleRate);
}

double thwackDesignHz (float fh, double sampleRate) noexcept
{
    const double f = fh < 100.0f ? 100.0 : std::min (static_cast<double> (fh), 0.45 * sampleRate);
    return withinRate (f, sampleRate);
}

bool movedEnough (float now, float lastDesigned) noexcept
{
    return std::abs (now - lastDesigned) > std::max (lastDesigned, 1.0f) * 0.005f;
}
} // namespace rq::filters
