#include "WideNoise.h"

// Built like the other wide units: AVX2 for this file only, contraction off. It
// calls none of the noise header's inline functions, so none is compiled wide here.
#if defined(__AVX2__) && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>

namespace rq::wide
{
namespace
{
// Rows are samples, lanes the filter's terms; afterwards rows are terms, lanes samples.
inline void transpose (__m256 r[8]) noexcept
{
    const __m256 a0 = _mm256_unpacklo_ps (r[0], r[1]), a1 = _mm256_unpackhi_ps (r[0], r[1]);
    const __m256 a2 = _mm256_unpacklo_ps (r[2], r[3]), a3 = _mm256_unpackhi_ps (r[2], r[3]);
    const __m256 a4 = _mm256_unpacklo_ps (r[4], r[5]), a5 = _mm256_unpackhi_ps (r[4], r[5]);
    const __m256 a6 = _mm256_unpacklo_ps (r[6], r[7]), a7 = _mm256_unpackhi_ps (r[6], r[7]);
    const __m256 b0 = _mm256_shuffle_ps (a0, a2, 0x44), b1 = _mm256_shuffle_ps (a0, a2, 0xee);
    const __m256 b2 = _mm256_shuffle_ps (a1, a3, 0x44), b3 = _mm256_shuffle_ps (a1, a3, 0xee);
    const __m256 b4 = _mm256_shuffle_ps (a4, a6, 0x44), b5 = _mm256_shuffle_ps (a4, a6, 0xee);
    const __m256 b6 = _mm256_shuffle_ps (a5, a7, 0x44), b7 = _mm256_shuffle_ps (a5, a7, 0xee);
    r[0] = _mm256_permute2f128_ps (b0, b4, 0x20);
    r[1] = _mm256_permute2f128_ps (b1, b5, 0x20);
    r[2] = _mm256_permute2f128_ps (b2, b6, 0x20);
    r[3] = _mm256_permute2f128_ps (b3, b7, 0x20);
    r[4] = _mm256_permute2f128_ps (b0, b4, 0x31);
    r[5] = _mm256_permute2f128_ps (b1, b5, 0x31);
    r[6] = _mm256_permute2f128_ps (b2, b6, 0x31);
    r[7] = _mm256_permute2f128_ps (b3, b7, 0x31);
}
} // namespace

void fillWhiteAndPink (NoiseSource& n, float* white, float* pink, int count) noexcept
{
    // Lanes 0-5 are the one-pole states b0..b5; 6 and 7 stay zero.
    const __m256 pole = _mm256_setr_ps (0.99886f, 0.99332f, 0.969f, 0.8665f, 0.55f, -0.7616f, 0.0f, 0.0f);
    const __m256 gain = _mm256_setr_ps (0.0555179f, 0.0750759f, 0.153852f, 0.3104856f, 0.5329522f, -0.016898f, 0.0f, 0.0f);
    __m256 state = _mm256_setr_ps (n.pink[0], n.pink[1], n.pink[2], n.pink[3], n.pink[4], n.pink[5], 0.0f, 0.0f);
    float last = n.pink[6];
    std::uint32_t x = n.state;

    // The states of a run of samples wait here for their sums, a few kilobytes of stack.
    constexpr int run = 64;
    alignas (32) __m256 states[run];
    alignas (32) float lasts[run];

    for (int done = 0; done < count; done += run)
    {
        const int len = count - done < run ? count - done : run;
        float* const w = white + done;
        float* const p = pink + done;

        for (int i = 0; i < len; ++i)
        {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const float wi = static_cast<float> (static_cast<std::int32_t> (x)) / 2147483648.0f;
            w[i] = wi;
            state = pole * state + gain * _mm256_set1_ps (wi);
            states[i] = state;
            lasts[i] = last;
            last = 0.115926f * wi;
        }

        int i = 0;
        for (; i + 8 <= len; i += 8)
        {
            __m256 t[8] = { states[i], states[i + 1], states[i + 2], states[i + 3],
                            states[i + 4], states[i + 5], states[i + 6], states[i + 7] };
            transpose (t);
            const __m256 sum = t[0] + t[1] + t[2] + t[3] + t[4] + t[5] + _mm256_load_ps (lasts + i)
                               + _mm256_set1_ps (0.5362f) * _mm256_loadu_ps (w + i);
            _mm256_storeu_ps (p + i, sum);
        }
        for (; i < len; ++i)
        {
            const __m256 s = states[i];
            p[i] = s[0] + s[1] + s[2] + s[3] + s[4] + s[5] + lasts[i] + 0.5362f * w[i];
        }
    }

    n.state = x;
    n.pink = { state[0], state[1], state[2], state[3], state[4], state[5], last };
}
} // namespace rq::wide
#else
namespace rq::wide
{
// Never chosen in a build without the wide path; kept so every build links.
void fillWhiteAndPink (NoiseSource& n, float* white, float* pink, int count) noexcept
{
    noise::fillWhiteAndPink (n, white, pink, count);
}
} // namespace rq::wide
#endif
