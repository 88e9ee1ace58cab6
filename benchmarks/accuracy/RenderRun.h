#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace rq::accuracy
{
// What bronk-render reported about one file.
struct RenderLog
{
    std::vector<double> hits;        // seconds
    std::vector<float> fundamentals; // what each hit's own capture measured, 0 for nothing
    bool complete = true;            // false when the renderer skipped events
};

namespace render
{
// Reads what bronk-render wrote with --hits-csv, and from its printed log only
// whether it had to leave events out. An unreadable CSV leaves `error` set.
RenderLog parseLog (const juce::String& printed, const juce::String& csv, juce::String& error);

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
