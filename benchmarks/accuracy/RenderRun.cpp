#include "RenderRun.h"

#include <atomic>
#include <thread>

namespace rq::accuracy::render
{
RenderLog parseLog (const juce::String& text)
{
    RenderLog log;
    for (const auto& raw : juce::StringArray::fromLines (text))
    {
        const auto line = raw.trim();
        auto words = juce::StringArray::fromTokens (line, " ", "");
        words.removeEmptyStrings();
        if (line.startsWith ("hit ") && words.size() >= 3 && words[2] == "s")
            log.hits.push_back (words[1].getDoubleValue());
        else if (line.startsWith ("fundamental ") && words.size() >= 3 && words[2] == "Hz")
            log.fundamentals.push_back (words[1].getFloatValue());
        else if (line.startsWith ("(") && line.contains ("events not shown"))
            log.complete = false;
    }
    return log;
}

void forEachInParallel (size_t count, int threads, const std::function<void (size_t)>& work)
{
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max (threads, 1); ++t)
        pool.emplace_back ([&]
        {
            for (size_t i = next++; i < count; i = next++)
                work (i);
        });
    for (auto& t : pool)
        t.join();
}

void run (const juce::File& program, std::vector<Job>& jobs, int parallel, const juce::File& scratch)
{
    forEachInParallel (jobs.size(), parallel, [&] (size_t i)
    {
        auto& job = jobs[i];
        const auto output = scratch.getChildFile ("rendered-" + juce::String (static_cast<int> (i)) + ".wav");
        juce::StringArray args { program.getFullPathName(), job.input.getFullPathName(), output.getFullPathName(), "--no-tail" };
        for (const auto& s : job.settings)
            args.addArray ({ "--set", s });

        juce::ChildProcess process;
        if (! process.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            job.error = "cannot start " + program.getFullPathName();
            return;
        }
        const auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        output.deleteFile();
        if (const auto code = process.getExitCode(); code != 0)
        {
            job.error = program.getFileName() + " failed on " + job.input.getFileName() + " (exit " + juce::String (code)
                        + "): " + text.trim().fromLastOccurrenceOf ("\n", false, false);
            return;
        }
        job.log = parseLog (text);
        if (! job.log.complete)
            job.error = program.getFileName() + " left out events on " + job.input.getFileName();
    });
}
} // namespace rq::accuracy::render
