#pragma once

#include <juce_core/juce_core.h>

// An input file read through a reader that does not say when the file ends early:
// JUCE's WAV and AIFF readers fill what is missing with silence and report success.
// This notes any read that returns fewer bytes than asked for.
class ReadWatch : public juce::InputStream
{
public:
    explicit ReadWatch (const juce::File& file) : source (file) {}

    bool cameShort = false;

    int read (void* destination, int bytes) override
    {
        const int got = source.read (destination, bytes);
        cameShort = cameShort || got < bytes;
        return got;
    }
    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

private:
    juce::FileInputStream source;
};
