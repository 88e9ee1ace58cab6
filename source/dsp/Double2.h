#pragma once

namespace rq
{
// Two doubles side by side: two filter channels that run the same arithmetic share
// one vector register. Each lane rounds exactly as the scalar code would.
#if defined(__GNUC__) || defined(__clang__)
using Double2 = double __attribute__ ((vector_size (16)));
using Float2 = float __attribute__ ((vector_size (8)));

inline Double2 roundToFloat (Double2 x) noexcept
{
    return __builtin_convertvector (__builtin_convertvector (x, Float2), Double2);
}

inline Float2 toFloat (Double2 x) noexcept { return __builtin_convertvector (x, Float2); }
#else
struct Double2
{
    double lane[2];
    double operator[] (int i) const noexcept { return lane[i]; }
    friend Double2 operator+ (Double2 a, Double2 b) noexcept { return { a.lane[0] + b.lane[0], a.lane[1] + b.lane[1] }; }
    friend Double2 operator- (Double2 a, Double2 b) noexcept { return { a.lane[0] - b.lane[0], a.lane[1] - b.lane[1] }; }
    friend Double2 operator* (Double2 a, Double2 b) noexcept { return { a.lane[0] * b.lane[0], a.lane[1] * b.lane[1] }; }
};

struct Float2
{
    float lane[2];
    float operator[] (int i) const noexcept { return lane[i]; }
};

inline Double2 roundToFloat (Double2 x) noexcept
{
    return { static_cast<double> (static_cast<float> (x.lane[0])), static_cast<double> (static_cast<float> (x.lane[1])) };
}

inline Float2 toFloat (Double2 x) noexcept { return { static_cast<float> (x.lane[0]), static_cast<float> (x.lane[1]) }; }
#endif
} // namespace rq
