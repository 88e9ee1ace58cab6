#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The command line of bronk-render, parsed; `error` is set when it cannot be used.
struct RenderOptions
{
    juce::File input, output, state;
    juce::StringPairArray settings; // parameter ID -> value text, in the order given
    juce::StringArray settingOrder;
    int blockSize = 512;
    bool tail = true;
    juce::String error;

    static constexpr int maxBlockSize = 8192;
    static RenderOptions parse (const juce::StringArray& args);
    static juce::String usage();
};
