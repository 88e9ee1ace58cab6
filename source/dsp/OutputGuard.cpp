#include "OutputGuard.h"

#include <bit>
#include <cstdint>

namespace rq::OutputGuard
{
bool blockIsBad (const juce::AudioBuffer<float>& buffer) noexcept
{
    // isBad on the bits: with the sign cleared, every finite float above 1000, every
    // infinity and every NaN has a larger pattern than 1000 itself. Integer compares
    // without an early exit let the scan run four samples at a time.
    constexpr std::uint32_t limit = std::bit_cast<std::uint32_t> (runawayLevel);
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        std::uint32_t bad = 0;
        for (int i = 0; i < n; ++i)
            bad |= static_cast<std::uint32_t> ((std::bit_cast<std::uint32_t> (x[i]) & 0x7fffffffu) > limit);
        if (bad != 0)
            return true;
    }
    return false;
}

Scope::~Scope()
{
    if (! blockIsBad (buffer))
        return;

    buffer.clear(); // clears each channel unless already marked silent, then marks it
    processor.prepareToPlay (rate, std::max (blockSize, 16));
    processor.reset();
}
} // namespace rq::OutputGuard
