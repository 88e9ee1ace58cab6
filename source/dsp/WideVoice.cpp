#include "WideVoice.h"

// Built like the wide filters: AVX2 for this file only, contraction off. Everything
// it instantiates from the voice's header depends on the Sines below, which is
// internal to this file, so no wide code can stand in for the portable path's.
#if defined(__AVX2__) && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>
    #include <numbers>

namespace rq::wide
{
namespace
{
// sinCycles() for two arguments at once. The reduction is the same floor to the
// nearest quarter cycle; then lanes 0-1 run the sine series and lanes 2-3 the cosine
// series on the same remainders, and each argument takes the one its quarter needs.
// The sine series gets one leading step on a zero, c + t2 * 0 = c, so both series
// share seven multiply-add steps; its final factor t meets the cosine lanes as 1.
struct WideSines
{
    static void pair (double a, double b, double& sinA, double& sinB) noexcept
    {
        const __m128d x = _mm_setr_pd (a, b);
        const __m128d quarter = _mm_floor_pd (x * 4.0 + 0.5);
        const __m128d t = (2.0 * std::numbers::pi) * (x - quarter * 0.25);
        const __m128d t2 = t * t;

        const __m256d t2x4 = _mm256_set_m128d (t2, t2);
        __m256d p = _mm256_setr_pd (0.0, 0.0, -1.0 / 87178291200.0, -1.0 / 87178291200.0);
        const auto term = [&p, t2x4] (double sine, double cosine)
        { p = _mm256_setr_pd (sine, sine, cosine, cosine) + t2x4 * p; };
        term (1.0 / 6227020800.0, 1.0 / 479001600.0);
        term (-1.0 / 39916800.0, -1.0 / 3628800.0);
        term (1.0 / 362880.0, 1.0 / 40320.0);
        term (-1.0 / 5040.0, -1.0 / 720.0);
        term (1.0 / 120.0, 1.0 / 24.0);
        term (-1.0 / 6.0, -0.5);
        term (1.0, 1.0);
        const __m256d r = _mm256_set_m128d (_mm_set1_pd (1.0), t) * p;

        const __m128i q = _mm_cvtepi32_epi64 (_mm_cvtpd_epi32 (quarter));
        const __m128i one = _mm_set1_epi64x (1);
        const __m128d odd = _mm_castsi128_pd (_mm_cmpeq_epi64 (_mm_and_si128 (q, one), one));
        const __m128d picked = _mm_blendv_pd (_mm256_castpd256_pd128 (r), _mm256_extractf128_pd (r, 1), odd);
        const __m128d sign = _mm_castsi128_pd (_mm_slli_epi64 (_mm_and_si128 (q, _mm_set1_epi64x (2)), 62));
        const __m128d s = _mm_xor_pd (picked, sign);
        sinA = s[0];
        sinB = s[1];
    }

    // The same reduction and series on four arguments, each lane taking only the
    // series its quarter needs: the coefficients are picked per lane.
    static __m256d four (__m256d x) noexcept
    {
        const __m256d quarter = _mm256_floor_pd (x * 4.0 + 0.5);
        const __m256d t = (2.0 * std::numbers::pi) * (x - quarter * 0.25);
        const __m256d t2 = t * t;

        const __m128i q32 = _mm256_cvtpd_epi32 (quarter);
        const __m256i q = _mm256_cvtepi32_epi64 (q32);
        const __m256i one = _mm256_set1_epi64x (1);
        const __m256d odd = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (q, one), one));
        const auto pick = [odd] (double sine, double cosine)
        { return _mm256_blendv_pd (_mm256_set1_pd (sine), _mm256_set1_pd (cosine), odd); };

        __m256d p = pick (0.0, -1.0 / 87178291200.0);
        p = pick (1.0 / 6227020800.0, 1.0 / 479001600.0) + t2 * p;
        p = pick (-1.0 / 39916800.0, -1.0 / 3628800.0) + t2 * p;
        p = pick (1.0 / 362880.0, 1.0 / 40320.0) + t2 * p;
        p = pick (-1.0 / 5040.0, -1.0 / 720.0) + t2 * p;
        p = pick (1.0 / 120.0, 1.0 / 24.0) + t2 * p;
        p = pick (-1.0 / 6.0, -0.5) + t2 * p;
        p = _mm256_set1_pd (1.0) + t2 * p;
        const __m256d r = _mm256_blendv_pd (t, _mm256_set1_pd (1.0), odd) * p;

        const __m256d sign = _mm256_castsi256_pd (_mm256_slli_epi64 (_mm256_and_si256 (q, _mm256_set1_epi64x (2)), 62));
        return _mm256_xor_pd (r, sign);
    }

    static void span (const double* phase, double ratio, double* sinA, double* sinB, int n) noexcept
    {
        const __m256d r = _mm256_set1_pd (ratio);
        for (int k = 0; k < n; k += 4)
        {
            const __m256d x = _mm256_loadu_pd (phase + k);
            _mm256_storeu_pd (sinA + k, four (x));
            _mm256_storeu_pd (sinB + k, four (x * r));
        }
    }
};
} // namespace

void renderVoiceAdding (Voice& v, const float* thwack, const float* bronkGain, const float* thudGain,
                        const float* thwackGain, const float* velocity, float* out, int n) noexcept
{
    voice::renderAddingWith<WideSines> (v, thwack, bronkGain, thudGain, thwackGain, velocity, out, n);
}
} // namespace rq::wide
#else
namespace rq::wide
{
// Never chosen in a build without the wide path; kept so every build links.
void renderVoiceAdding (Voice& v, const float* thwack, const float* bronkGain, const float* thudGain,
                        const float* thwackGain, const float* velocity, float* out, int n) noexcept
{
    voice::renderAdding (v, thwack, bronkGain, thudGain, thwackGain, velocity, out, n);
}
} // namespace rq::wide
#endif
