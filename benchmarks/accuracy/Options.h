#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace rq::accuracy
{
// The command line of the accuracy benchmark, parsed; `error` is set when it
// cannot be used.
struct Options
{
    bool detection = true, pitch = true;
    std::vector<float> sens { 0.0f, 50.0f, 100.0f };
    juce::File kits;        // the folder holding one folder per kit
    juce::File render;      // the bronk-render program
    juce::StringArray only; // kit names to keep; empty keeps all
    juce::File json;        // a machine-readable summary, when set
    juce::File tracks;      // keep the assembled tracks here, when set
    bool detail = false;    // one line per one-shot in the pitch report
    bool smoke = false;
    int jobs = 2;
    bool help = false;
    juce::String error;

    static constexpr int maxJobs = 32;
    static Options parse (const juce::StringArray& args, const juce::File& defaultKits, const juce::File& defaultRender);
    static juce::String usage();
};
} // namespace rq::accuracy
