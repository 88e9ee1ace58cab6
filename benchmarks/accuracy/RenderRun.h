#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace rq::accuracy
{
// What bronk-render reported about one file.
struct RenderLog
{
    std::vector<double> hits;         // seconds, as printed (1 ms steps)
    std::vector<float> fundamentals;  // every published fundamental, in order
    bool complete = true;             // false when the renderer skipped events
};

namespace render
{
// Reads bronk-render's printed log: "hit  0.123 s  velocity 0.456" and
// "     fundamental 52.31 Hz  (at 0.225 s)"; other lines are ignored.
RenderLog parseLog (const juce::String& text);

// One run of bronk-render over `input` with parameter settings ("sens=50").
struct Job
{
    juce::File input;
    juce::StringArray settings;
    RenderLog log {};
    juce::String error {}; // set when the run failed
};

// Runs every job, `parallel` processes at a time; the rendered audio goes to
// scratch files in `scratch` that are removed again.
void run (const juce::File& program, std::vector<Job>& jobs, int parallel, const juce::File& scratch);

// Calls work(0 .. count - 1) on `threads` threads.
void forEachInParallel (size_t count, int threads, const std::function<void (size_t)>& work);
} // namespace render
} // namespace rq::accuracy
