#include "PitchAnalysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace rq::pitch
{
namespace
{
constexpr double sixDb = 1.3815510557964274;   // 6 dB of power, as a natural log
constexpr double twelveDb = 2.7631021115928548; // 12 dB
constexpr double harmonicTolerance = 0.03;

int searchBins (int n, double rate, double lowHz, double highHz) noexcept
{
    return static_cast<int> (std::floor ((highHz - lowHz) / gridStep (n, rate) + 1e-9)) + 1;
}

// A unit phasor turning by a fixed angle per sample: cosines and sines without a call for each.
struct Phasor
{
    double c, s, stepC, stepS;

    Phasor (double start, double step) noexcept
        : c (std::cos (start)), s (std::sin (start)), stepC (std::cos (step)), stepS (std::sin (step))
    {
    }

    void advance() noexcept
    {
        const double nc = c * stepC - s * stepS;
        s = s * stepC + c * stepS;
        c = nc;
    }
};

// Hann weights sampled at the middle of each sample, w(i) = 0.5 - 0.5 cos (2 pi (i + 0.5) / n).
struct HannWeights
{
    Phasor p;

    explicit HannWeights (int n) noexcept : p (std::numbers::pi / std::max (n, 1), 2.0 * std::numbers::pi / std::max (n, 1)) {}

    double next() noexcept
    {
        const double w = 0.5 - 0.5 * p.c;
        p.advance();
        return w;
    }
};

// The grid's powers by Goertzel, eight frequencies at a time so that their
// recurrences overlap instead of waiting on each other.
void gridPowers (const double* x, int n, double firstHz, double stepHz, int count, double rate, double* power) noexcept
{
    constexpr int lanes = 8;
    const double toAngle = 2.0 * std::numbers::pi / rate;
    Phasor bin (firstHz * toAngle, stepHz * toAngle);
    for (int b = 0; b < count; b += lanes)
    {
        double k[lanes], s1[lanes] {}, s2[lanes] {};
        for (int j = 0; j < lanes; ++j, bin.advance())
            k[j] = 2.0 * bin.c;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < lanes; ++j)
            {
                const double s0 = x[i] + k[j] * s1[j] - s2[j];
                s2[j] = s1[j];
                s1[j] = s0;
            }
        for (int j = 0; j < lanes && b + j < count; ++j)
            power[b + j] = std::max (s1[j] * s1[j] + s2[j] * s2[j] - k[j] * s1[j] * s2[j], 0.0);
    }
}

double safeLog (double p) noexcept { return std::log (std::max (p, 1e-300)); }

struct Peak
{
    double hz = 0.0;
    double logPower = 0.0;
};

// Vertex of the parabola through (-1, l), (0, c), (1, r): offset and height.
Peak vertex (double l, double c, double r, double limit) noexcept
{
    const double curve = l - 2.0 * c + r;
    const double offset = curve < 0.0 ? std::clamp (0.5 * (l - r) / curve, -limit, limit) : 0.0;
    return { offset, c - 0.25 * (l - r) * offset };
}

bool onHarmonic (double strongestHz, double hz) noexcept
{
    for (int m = 2; m <= 5; ++m)
        if (std::abs (strongestHz / (m * hz) - 1.0) <= harmonicTolerance)
            return true;
    return false;
}

// The energy of a windowed signal that a sinusoid at each of hz - h, hz and hz + h
// (fitted with a constant, in the window's weights) explains; one pass for the three.
std::array<double, 3> explainedAround (const double* x, const Windowed& win, double rate, double hz, double h) noexcept
{
    struct Sums
    {
        double swc = 0.0, sws = 0.0, swcc = 0.0, swcs = 0.0, swss = 0.0, cx = 0.0, sx = 0.0;
    };
    std::array<Sums, 3> sums {};
    const double toAngle = 2.0 * std::numbers::pi / rate;
    std::array<Phasor, 3> p { Phasor (0.0, (hz - h) * toAngle), Phasor (0.0, hz * toAngle), Phasor (0.0, (hz + h) * toAngle) };
    HannWeights w (win.n);
    for (int i = 0; i < win.n; ++i)
    {
        const double wi = w.next();
        for (size_t k = 0; k < 3; ++k)
        {
            auto& a = sums[k];
            const double c = p[k].c, s = p[k].s;
            const double wc = wi * c, ws = wi * s;
            a.swc += wc;
            a.sws += ws;
            a.swcc += wc * c;
            a.swcs += wc * s;
            a.swss += ws * s;
            // x is already weighted and free of its weighted mean, so these are the
            // cross terms with the constant projected out.
            a.cx += c * x[i];
            a.sx += s * x[i];
            p[k].advance();
        }
    }

    std::array<double, 3> energy {};
    for (size_t k = 0; k < 3; ++k)
    {
        const auto& a = sums[k];
        const double cc = a.swcc - a.swc * a.swc / win.sumW;
        const double cs = a.swcs - a.swc * a.sws / win.sumW;
        const double ss = a.swss - a.sws * a.sws / win.sumW;
        const double det = cc * ss - cs * cs;
        energy[k] = det > 0.0 ? std::max ((ss * a.cx * a.cx - 2.0 * cs * a.cx * a.sx + cc * a.sx * a.sx) / det, 0.0) : 0.0;
    }
    return energy;
}
} // namespace

Windowed applyWindow (double* x, int n) noexcept
{
    Windowed win;
    win.n = std::max (n, 0);
    double sumWX = 0.0;
    {
        HannWeights w (n);
        for (int i = 0; i < n; ++i)
        {
            const double wi = w.next();
            win.sumW += wi;
            win.sumW2 += wi * wi;
            sumWX += wi * x[i];
        }
    }
    // The weighted mean, not the plain one: it is the offset the window actually sees.
    const double mean = n > 0 ? sumWX / win.sumW : 0.0;
    HannWeights w (n);
    for (int i = 0; i < n; ++i)
    {
        x[i] = (x[i] - mean) * w.next();
        win.energy += x[i] * x[i];
    }
    return win;
}

int binsFor (int n, double rate, double lowHz, double highHz) noexcept
{
    return n < 1 || ! (highHz >= lowHz) ? 0 : searchBins (n, rate, lowHz, highHz) + 2;
}

Reading analyse (const double* x, const Windowed& win, double rate, double lowHz, double highHz, double* power) noexcept
{
    Reading reading;
    const int n = win.n;
    if (n < 4 || ! (highHz > lowHz) || ! (win.energy > 0.0) || ! std::isfinite (win.energy))
        return reading;

    const double step = gridStep (n, rate);
    const int bins = searchBins (n, rate, lowHz, highHz);
    const double firstHz = lowHz - step; // a neighbour below the range, so its lowest bin can be a peak
    gridPowers (x, n, firstHz, step, bins + 2, rate, power);

    // The strongest local maxima, strongest first.
    std::array<int, strongestPeaks> best {};
    int found = 0;
    for (int b = 1; b <= bins; ++b)
    {
        if (! (power[b] > power[b - 1] && power[b] >= power[b + 1]))
            continue;
        int at = found;
        if (found < strongestPeaks)
            ++found;
        else if (power[b] > power[best[strongestPeaks - 1]])
            at = strongestPeaks - 1;
        else
            continue;
        for (; at > 0 && power[best[static_cast<size_t> (at - 1)]] < power[b]; --at)
            best[static_cast<size_t> (at)] = best[static_cast<size_t> (at - 1)];
        best[static_cast<size_t> (at)] = b;
    }
    reading.outcome = Outcome::noPeak;
    if (found == 0)
        return reading;

    // Each peak placed by a parabola on its log power, so that levels and harmonic
    // ratios compare true frequencies rather than grid points.
    std::array<Peak, strongestPeaks> peaks {};
    int strongest = 0;
    for (int p = 0; p < found; ++p)
    {
        const int b = best[static_cast<size_t> (p)];
        const auto v = vertex (safeLog (power[b - 1]), safeLog (power[b]), safeLog (power[b + 1]), 0.5);
        peaks[static_cast<size_t> (p)] = { firstHz + (b + v.hz) * step, v.logPower };
        if (v.logPower > peaks[static_cast<size_t> (strongest)].logPower)
            strongest = p;
    }
    const Peak top = peaks[static_cast<size_t> (strongest)];

    // The lowest strong mode: an overtone may outweigh the fundamental by 6 dB, and by
    // 12 dB when it sits on one of the fundamental's first harmonics.
    int chosen = strongest;
    for (int p = 0; p < found; ++p)
    {
        const Peak& c = peaks[static_cast<size_t> (p)];
        if (c.hz >= peaks[static_cast<size_t> (chosen)].hz)
            continue;
        const double below = top.logPower - c.logPower;
        if (below <= sixDb || (below <= twelveDb && onHarmonic (top.hz, c.hz)))
            chosen = p;
    }
    const Peak pick = peaks[static_cast<size_t> (chosen)];

    // A steady sine of amplitude a shows a peak power of (a sumW / 2)^2 and carries
    // a^2 sumW2 / 2 of the windowed energy.
    const auto share = [&win] (double logPower)
    { return 2.0 * std::exp (logPower) * win.sumW2 / (win.sumW * win.sumW) / win.energy; };
    reading.hz = pick.hz;
    reading.amplitude = 2.0 * std::sqrt (std::exp (pick.logPower)) / win.sumW;
    reading.clarity = std::min (1.0, share (pick.logPower) + (chosen == strongest ? 0.0 : share (top.logPower)));

    if (! std::isfinite (reading.hz) || ! std::isfinite (reading.amplitude))
        reading.outcome = Outcome::silent;
    else if (reading.hz * n / rate < 2.0)
        reading.outcome = Outcome::tooLow;
    else if (reading.clarity < leastClarity)
        reading.outcome = Outcome::unclear;
    else
        reading.outcome = Outcome::pitch;
    return reading;
}

double refine (const double* x, const Windowed& win, double rate, double hz, double step) noexcept
{
    if (win.n < 4 || ! (win.sumW > 0.0))
        return hz;
    for (double h : { 0.25 * step, 0.0625 * step })
    {
        const auto e = explainedAround (x, win, rate, hz, h);
        const auto v = vertex (safeLog (e[0]), safeLog (e[1]), safeLog (e[2]), 1.0);
        hz += v.hz * h;
    }
    return hz;
}
} // namespace rq::pitch
