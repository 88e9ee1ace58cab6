/*
 * Sets the white-noise gain for a sample rate, restarts the generator, and fills blocks of white
 * and pink noise. The vector path loads the pink filter's seven states from the source and stores
 * them back at the end, so later nextPink calls continue seamlessly.
 */
#include "NoiseSource.h"

#include <cmath>

namespace rq::noise
{
void setRate (NoiseSource& n, double sampleRate) noexcept
{
    // At 96 kHz the factor is sqrt 2, giving a gain of about 2.449.
    n.whiteGain = static_cast<float> (static_cast<double> (whiteScale) * std::sqrt (sampleRate / 48000.0));
}

void reseed (NoiseSource& n) noexcept
{
    n.state = NoiseSource::seed;
    n.pink = {};
}

void fillWhiteAndPink (NoiseSource& n, float* white, float* pink, int count) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    // The six one-pole states run as lanes of two four-wide vectors; only the
    // final sum is serial, in nextPink's order.
    using Float4 = float __attribute__ ((vector_size (16)));
    const Float4 poleA { 0.99886f, 0.99332f, 0.969f, 0.8665f };
    const Float4 gainA { 0.0555179f, 0.0750759f, 0.153852f, 0.3104856f };
    // Lanes 2 and 3 have zero pole and gain, so they stay at zero and only b[0] and b[1] matter.
    const Float4 poleB { 0.55f, -0.7616f, 0.0f, 0.0f };
    const Float4 gainB { 0.5329522f, -0.016898f, 0.0f, 0.0f };
    Float4 a { n.pink[0], n.pink[1], n.pink[2], n.pink[3] };
    Float4 b { n.pink[4], n.pink[5], 0.0f, 0.0f };
    // The seventh state is not a pole: it holds the previous sample's scaled white, which is added
    // one sample late.
    float last = n.pink[6];

    for (int i = 0; i < count; ++i)
    {
        const float w = nextWhite (n);
        a = poleA * a + gainA * w;
        b = poleB * b + gainB * w;
        white[i] = w;
        pink[i] = a[0] + a[1] + a[2] + a[3] + b[0] + b[1] + last + 0.5362f * w;
        // This is updated after the sum, so each pink sample uses the previous white term, as b[6]
        // does in nextPink.
        last = 0.115926f * w;
    }

    n.pink = { a[0], a[1], a[2], a[3], b[0], b[1], last };
#else
    for (int i = 0; i < count; ++i)
    {
        white[i] = nextWhite (n);
        pink[i] = nextPink (n, white[i]);
    }
#endif
}
} // namespace rq::noise
