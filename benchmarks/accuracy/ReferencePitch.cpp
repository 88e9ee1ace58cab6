#include "ReferencePitch.h"

#include "Sound.h"
#include "dsp/Section.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rq::accuracy::reference
{
namespace
{
constexpr double gridStep = 0.5;

struct Peak
{
    double hz = 0.0;
    double power = 0.0;
};

// Power of the windowed segment at f (Goertzel).
double powerAt (const std::vector<double>& s, double f, double rate)
{
    const double c = 2.0 * std::cos (2.0 * std::numbers::pi * f / rate);
    double s1 = 0.0, s2 = 0.0;
    for (const double v : s)
    {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

std::vector<Peak> spectralPeaks (const std::vector<double>& s, double rate)
{
    const double top = std::min (highestHz + 2.0 * gridStep, 0.45 * rate);
    std::vector<double> grid;
    for (double f = lowestHz - 2.0 * gridStep; f <= top; f += gridStep)
        grid.push_back (powerAt (s, f, rate));

    std::vector<Peak> peaks;
    for (size_t k = 1; k + 1 < grid.size(); ++k)
    {
        const double f = lowestHz - 2.0 * gridStep + static_cast<double> (k) * gridStep;
        if (f < lowestHz || f > highestHz || ! (grid[k] > grid[k - 1] && grid[k] >= grid[k + 1]) || ! (grid[k] > 0.0))
            continue;
        // Parabola through the log powers of the three grid points.
        const double l = std::log (std::max (grid[k - 1], 1e-300)), c = std::log (grid[k]),
                     r = std::log (std::max (grid[k + 1], 1e-300));
        const double denominator = l - 2.0 * c + r;
        const double delta = denominator < 0.0 ? std::clamp (0.5 * (l - r) / denominator, -0.5, 0.5) : 0.0;
        peaks.push_back ({ f + delta * gridStep, std::exp (c - 0.25 * (l - r) * delta) });
    }
    return peaks;
}

// The median period of the upward zero crossings of x low-passed just above f,
// inside [from, to); 0 when fewer than two crossings fall there.
double crossingsFrequency (const std::vector<float>& x, double rate, double f, size_t from, size_t to)
{
    const double cutoff = std::min (1.25 * f, 0.45 * rate);
    auto a = section::designLowPass (cutoff, rate, 1.0823922);
    auto b = section::designLowPass (cutoff, rate, 2.61312592);
    std::vector<double> y (to);
    for (size_t i = 0; i < to; ++i)
        y[i] = section::process (b, section::process (a, static_cast<double> (x[i])));

    double mean = 0.0;
    for (size_t i = from; i < to; ++i)
        mean += y[i];
    mean /= static_cast<double> (to - from);

    std::vector<double> crossings;
    for (size_t i = from + 1; i < to; ++i)
    {
        const double p = y[i - 1] - mean, q = y[i] - mean;
        if (p <= 0.0 && q > 0.0)
            crossings.push_back (static_cast<double> (i - 1) + p / (p - q));
    }
    if (crossings.size() < 2)
        return 0.0;
    std::vector<double> periods;
    for (size_t i = 1; i < crossings.size(); ++i)
        periods.push_back (crossings[i] - crossings[i - 1]);
    std::sort (periods.begin(), periods.end());
    const size_t m = periods.size();
    const double median = m % 2 == 1 ? periods[m / 2] : 0.5 * (periods[m / 2 - 1] + periods[m / 2]);
    return rate / median;
}
} // namespace

Reference measure (const std::vector<float>& x, double rate)
{
    Reference r;
    const long start = sound::onset (x);
    if (start < 0)
    {
        r.dropped = silent;
        return r;
    }
    const auto from = static_cast<size_t> (start) + static_cast<size_t> (std::lround (windowStart * rate));
    const auto to = static_cast<size_t> (start) + static_cast<size_t> (std::lround (windowEnd * rate));
    if (to > x.size())
    {
        r.dropped = tooShort;
        return r;
    }

    const float overall = sound::peak (x);
    float inWindow = 0.0f;
    for (size_t i = from; i < to; ++i)
        inWindow = std::max (inWindow, std::abs (x[i]));
    if (inWindow < 0.001f * overall)
    {
        r.dropped = silent;
        return r;
    }

    // Hann window, weighted mean removed.
    const size_t n = to - from;
    std::vector<double> w (n), s (n);
    double sumW = 0.0, sumWX = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        w[i] = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (static_cast<double> (i) + 0.5) / static_cast<double> (n));
        sumW += w[i];
        sumWX += w[i] * static_cast<double> (x[from + i]);
    }
    const double mean = sumWX / sumW;
    for (size_t i = 0; i < n; ++i)
        s[i] = (static_cast<double> (x[from + i]) - mean) * w[i];

    const auto peaks = spectralPeaks (s, rate);
    if (peaks.empty())
    {
        r.dropped = noPeak;
        return r;
    }
    const auto strongest = *std::max_element (peaks.begin(), peaks.end(),
                                              [] (const Peak& a, const Peak& b) { return a.power < b.power; });
    r.spectrumHz = strongest.hz;
    r.marginDb = 120.0;
    bool lowerTooStrong = false;
    for (const auto& p : peaks)
    {
        if (p.hz == strongest.hz)
            continue;
        const double below = 10.0 * std::log10 (strongest.power / p.power);
        r.marginDb = std::min (r.marginDb, below);
        lowerTooStrong = lowerTooStrong || (p.hz < strongest.hz && below < lowerDominanceDb);
    }

    r.crossingsHz = crossingsFrequency (x, rate, strongest.hz, from, to);
    if (r.marginDb < dominanceDb)
        r.dropped = noDominantMode;
    else if (lowerTooStrong)
        r.dropped = lowerMode;
    else if (r.crossingsHz <= 0.0)
        r.dropped = fewCrossings;
    else if (std::abs (r.crossingsHz / strongest.hz - 1.0) > agreement)
        r.dropped = disagree;
    else
    {
        r.kept = true;
        r.hz = strongest.hz;
    }
    return r;
}
} // namespace rq::accuracy::reference
