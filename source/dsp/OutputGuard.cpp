#include "OutputGuard.h"

namespace rq::OutputGuard
{
bool blockIsBad (const juce::AudioBuffer<float>& buffer) noexcept
{
    const int n = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        const float* x = buffer.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            if (isBad (x[i]))
                return true;
    }
    return false;
}

Scope::~Scope()
{
    if (! blockIsBad (buffer))
        return;

    buffer.clear(); // clears each channel unless already marked silent, then marks it
    processor.prepareToPlay (processor.getSampleRate(), std::max (processor.getBlockSize(), 16));
    processor.reset();
}
} // namespace rq::OutputGuard
