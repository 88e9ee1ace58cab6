#pragma once

namespace rq::pitch
{
// What one window of a hit's body says about its note.
enum class Outcome
{
    pitch,   // a clear lowest mode
    silent,  // nothing but zeros (or nothing finite), or too quiet for the tracker
    noPeak,  // no local maximum in the searched range
    tooLow,  // the chosen mode completes fewer than two periods in the window
    unclear, // the chosen and strongest modes hold too little of the window's energy
};

struct Reading
{
    Outcome outcome = Outcome::silent;
    double hz = 0.0;        // the chosen mode (also set for tooLow and unclear)
    double amplitude = 0.0; // its amplitude, linear, as if it were a steady sine
    double clarity = 0.0;   // 0..1
};

inline constexpr int strongestPeaks = 8;
inline constexpr double leastClarity = 0.4;

// Sums of the Hann window that analyse() and refine() need.
struct Windowed
{
    int n = 0;
    double sumW = 0.0, sumW2 = 0.0;
    double energy = 0.0; // of the windowed samples
};

// Removes the window-weighted mean of n samples and applies a Hann window, in place.
Windowed applyWindow (double* x, int n) noexcept;

// How many power values analyse() needs for an n-sample window at `rate` searched
// from lowHz to highHz (the grid plus a neighbour on either side).
int binsFor (int n, double rate, double lowHz, double highHz) noexcept;

// The spacing of analyse()'s grid.
inline double gridStep (int n, double rate) noexcept { return rate / (2.0 * n); }

// Finds the lowest strong mode of a window prepared by applyWindow(): power on a grid
// of rate / (2n) from lowHz to highHz, the eight strongest local maxima, and the
// lowest of them within 6 dB of the strongest (12 dB when the strongest sits on its
// 2nd to 5th harmonic), placed by a parabola on the log power.
// power holds at least binsFor (n, rate, lowHz, highHz) values.
// Bounded: binsFor × n multiply-adds.
Reading analyse (const double* x, const Windowed& w, double rate, double lowHz, double highHz, double* power) noexcept;

// Places a mode near `hz` finely: the frequency of the real sinusoid (with a constant)
// that explains most of a window prepared by applyWindow(), which a single
// frequency's power would not, since a low mode's mirror image at -hz leaks into it.
// Two parabolic steps, a quarter and a sixteenth of `step` wide; 6 × n work.
double refine (const double* x, const Windowed& w, double rate, double hz, double step) noexcept;
} // namespace rq::pitch
