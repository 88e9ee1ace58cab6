#include "WideFilters.h"

#if defined(__AVX2__)
    #include <immintrin.h>
#endif

// Built with AVX2 enabled and contraction off, so every multiply and add rounds on
// its own as in the portable path. Only available() decides whether it runs.
namespace rq::wide
{
#if defined(__AVX2__) && (defined(__GNUC__) || defined(__clang__))
const bool compiledWide = true;

namespace
{
// The compiler's own vector types, so the arithmetic reads as in the portable code;
// the conversions are spelled out, as the generic ones split into halves.
using Double4 = __m256d;
using Float4 = __m128;

struct Lanes
{
    Double4 b0, b1, b2, a1, a2, s1, s2;
};

Lanes gather (Section* const s[4]) noexcept
{
    const auto lane = [s] (double Section::*m) { return _mm256_setr_pd (s[0]->*m, s[1]->*m, s[2]->*m, s[3]->*m); };
    return { lane (&Section::b0), lane (&Section::b1), lane (&Section::b2), lane (&Section::a1),
             lane (&Section::a2), lane (&Section::s1), lane (&Section::s2) };
}

void scatterState (const Lanes& l, Section* const s[4]) noexcept
{
    for (int k = 0; k < 4; ++k)
    {
        s[k]->s1 = l.s1[k];
        s[k]->s2 = l.s2[k];
    }
}

inline Double4 step (Lanes& s, Double4 x) noexcept
{
    const Double4 y = s.b0 * x + s.s1;
    s.s1 = s.b1 * x - s.a1 * y + s.s2;
    s.s2 = s.b2 * x - s.a2 * y;
    return y;
}
} // namespace

void processCascades (Section* const first[4], Section* const second[4], const float* const in[4],
                      float* const out[4], int n) noexcept
{
    auto a = gather (first);
    auto b = gather (second);
    const float *in0 = in[0], *in1 = in[1], *in2 = in[2], *in3 = in[3];
    float *out0 = out[0], *out1 = out[1], *out2 = out[2], *out3 = out[3];
    for (int i = 0; i < n; ++i)
    {
        const Float4 x = _mm_setr_ps (in0[i], in1[i], in2[i], in3[i]);
        const Float4 mid = _mm256_cvtpd_ps (step (a, _mm256_cvtps_pd (x)));
        const Float4 y = _mm256_cvtpd_ps (step (b, _mm256_cvtps_pd (mid)));
        out0[i] = y[0];
        out1[i] = y[1];
        out2[i] = y[2];
        out3[i] = y[3];
    }
    scatterState (a, first);
    scatterState (b, second);
}
#else
const bool compiledWide = false;

void processCascades (Section* const first[4], Section* const second[4], const float* const in[4],
                      float* const out[4], int n) noexcept
{
    // Never chosen in a build without the wide path; kept so every build links.
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < n; ++i)
            out[k][i] = section::processPair (*first[k], *second[k], in[k][i]);
}
#endif
} // namespace rq::wide
