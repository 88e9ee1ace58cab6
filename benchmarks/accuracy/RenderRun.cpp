#include "RenderRun.h"

#include "HitsCsv.h"

#include <atomic>
#include <thread>

namespace rq::accuracy::render
{
RenderLog parseLog (const juce::String& printed, const juce::String& csv, juce::String& error)
{
    RenderLog log;
    const auto parsed = hits::parseCsv (csv.toStdString());
    if (! parsed.error.empty())
    {
        error = juce::String (parsed.error);
        return log;
    }
    for (const auto& h : parsed.hits)
    {
        log.hits.push_back (h.seconds);
        log.fundamentals.push_back (h.fundamental);
    }
    log.complete = ! printed.contains ("events not shown");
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
        const auto csv = output.withFileExtension ("csv");
        juce::StringArray args { program.getFullPathName(), job.input.getFullPathName(), output.getFullPathName(), "--no-tail",
                                 "--hits-csv", csv.getFullPathName() };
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
        const auto csvText = csv.loadFileAsString();
        csv.deleteFile();
        if (const auto code = process.getExitCode(); code != 0)
        {
            job.error = program.getFileName() + " failed on " + job.input.getFileName() + " (exit " + juce::String (code)
                        + "): " + text.trim().fromLastOccurrenceOf ("\n", false, false);
            return;
        }
        juce::String csvError;
        job.log = parseLog (text, csvText, csvError);
        if (csvError.isNotEmpty())
            job.error = "cannot read the hits " + program.getFileName() + " wrote for " + job.input.getFileName() + ": " + csvError;
        else if (! job.log.complete)
            job.error = program.getFileName() + " left out events on " + job.input.getFileName();
    });
}
} // namespace rq::accuracy::render
