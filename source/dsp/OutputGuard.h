#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace rq::OutputGuard
{
inline constexpr float runawayLevel = 1000.0f;

// True for a sample that must never reach the host: not finite, or beyond 1000.
inline bool isBad (float x) noexcept
{
    return ! (std::abs (x) <= runawayLevel); // NaN fails every comparison
}

// True when any sample of any channel is bad; stops at the first one.
bool blockIsBad (const juce::AudioBuffer<float>& buffer) noexcept;

// Opened at the start of a block; when it closes, a block that went bad is
// silenced and the processor is rebuilt at the rate and block size it was last
// prepared with (allocating nothing, since both are unchanged), so the next block
// starts clean.
class Scope
{
public:
    Scope (juce::AudioProcessor& processorToRestart, juce::AudioBuffer<float>& blockToCheck,
           double preparedRate, int preparedBlockSize) noexcept
        : processor (processorToRestart), buffer (blockToCheck), rate (preparedRate), blockSize (preparedBlockSize) {}
    ~Scope();

    Scope (const Scope&) = delete;
    Scope& operator= (const Scope&) = delete;

private:
    juce::AudioProcessor& processor;
    juce::AudioBuffer<float>& buffer;
    const double rate;
    const int blockSize;
};
} // namespace rq::OutputGuard
