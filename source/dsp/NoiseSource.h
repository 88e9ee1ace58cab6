#pragma once

#include <array>
#include <cstdint>

namespace rq
{
// The THWACK layer's noise: a 32-bit xorshift generator and a pink filter,
// running continuously and shared by both voices.
struct NoiseSource
{
    static constexpr std::uint32_t seed = 0x2545F491u;

    std::uint32_t state = seed;
    std::array<float, 7> pink {}; // the pink filter's states b0..b6
    float whiteGain = 1.7320508f; // whiteScale at 48 kHz (setRate)
};

namespace noise
{
inline constexpr float pinkScale = 0.5676f;
inline constexpr float whiteScale = 1.7320508f; // sqrt 3: unit RMS for uniform noise

// White noise spreads its power evenly up to half the rate, so at unit RMS the
// audible band would get 3 dB less with each doubling of the rate. The gain
// sqrt (rate / 48000) keeps the power below 20 kHz what it is at 48 kHz, where the
// gain is exactly whiteScale. The pink filter puts its power low and needs nothing.
void setRate (NoiseSource& n, double sampleRate) noexcept;

void reseed (NoiseSource& n) noexcept;

// One white sample in [-1, 1).
inline float nextWhite (NoiseSource& n) noexcept
{
    auto x = n.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    n.state = x;
    return static_cast<float> (static_cast<std::int32_t> (x)) / 2147483648.0f;
}

// Pink from the white sample (refined three-pole-pair filter), unscaled.
inline float nextPink (NoiseSource& n, float w) noexcept
{
    auto& b = n.pink;
    b[0] = 0.99886f * b[0] + 0.0555179f * w;
    b[1] = 0.99332f * b[1] + 0.0750759f * w;
    b[2] = 0.969f * b[2] + 0.153852f * w;
    b[3] = 0.8665f * b[3] + 0.3104856f * w;
    b[4] = 0.55f * b[4] + 0.5329522f * w;
    b[5] = -0.7616f * b[5] - 0.016898f * w;
    const float pink = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + 0.5362f * w;
    b[6] = 0.115926f * w;
    return pink;
}

// n white samples and their unscaled pink, exactly as nextWhite and nextPink
// would give them one by one.
void fillWhiteAndPink (NoiseSource& n, float* white, float* pink, int count) noexcept;

// The crossfade of nextBlended, from one white sample and its pink; whiteGain is
// the source's (setRate).
inline float blend (float white, float pink, float whiteBlend, float whiteGain) noexcept
{
    const float pinkScaled = pink * pinkScale;
    const float whiteScaled = white * whiteGain;
    // The settled ends are exact; the crossfade formula alone would round at 1.
    if (whiteBlend >= 1.0f)
        return whiteScaled;
    return pinkScaled + (whiteScaled - pinkScaled) * whiteBlend;
}

// The coloured noise for this sample: pink and white crossfaded by whiteBlend (0..1).
inline float nextBlended (NoiseSource& n, float whiteBlend) noexcept
{
    const float w = nextWhite (n);
    return blend (w, nextPink (n, w), whiteBlend, n.whiteGain);
}
} // namespace noise
} // namespace rq
