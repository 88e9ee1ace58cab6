// Reading outside XML: the check, the merge of repeated attributes and JUCE's reader
// (parseUntrusted), and a whole state restored through setStateInformation, on the
// shapes a bloated or hostile file takes: many attributes on one element, many
// elements. "bytes" is the size of the text.

#include "PluginProcessor.h"
#include "shared/UntrustedXml.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// One PARAM with `count` attributes; with `repeated`, each name is given twice.
std::string manyAttributes (int count, bool repeated)
{
    std::string text = "<PARAMS><PARAM id=\"mix\" value=\"40\"";
    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (repeated ? i % (count / 2) : i) + "=\"" + std::to_string (i) + "\"";
    return text + "/></PARAMS>";
}

std::string manyElements (int count)
{
    std::string text = "<PARAMS>";
    for (int i = 0; i < count; ++i)
        text += "<PARAM id=\"p" + std::to_string (i) + "\" value=\"1\"/>";
    return text + "</PARAMS>";
}

std::string shape (const benchmark::State& state)
{
    const auto count = static_cast<int> (state.range (1));
    switch (state.range (0))
    {
        case 0: return manyAttributes (count, false);
        case 1: return manyAttributes (count, true);
        default: return manyElements (count);
    }
}

void parseUntrusted (benchmark::State& state)
{
    const auto text = shape (state);
    for (auto _ : state)
        benchmark::DoNotOptimize (rq::xml::parseUntrusted (text.data(), text.size()));
    state.counters["bytes"] = static_cast<double> (text.size());
}

// JUCE's reader alone on the same (trusted) text, for comparison: what the check and
// the merge add is the difference.
void jucesReaderAlone (benchmark::State& state)
{
    const auto text = juce::String (shape (state));
    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
    state.counters["bytes"] = static_cast<double> (text.getNumBytesAsUTF8());
}

void restoreState (benchmark::State& state)
{
    const auto text = shape (state);
    juce::MemoryOutputStream block;
    block.writeInt (static_cast<int> (rq::xml::binaryBlockMagic));
    block.writeInt (static_cast<int> (text.size()));
    block.write (text.data(), text.size());

    BronkProcessor processor;
    for (auto _ : state)
        processor.setStateInformation (block.getData(), static_cast<int> (block.getDataSize()));
    state.counters["bytes"] = static_cast<double> (text.size());
}

// Shapes: 0 distinct attributes, 1 every attribute given twice, 2 elements.
void shapes (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "shape", "count" });
    for (const int count : { 1000, 10000, 100000 })
        b->Args ({ 0, count })->Args ({ 1, count });
    b->Args ({ 2, 100000 });
    b->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (parseUntrusted)->Apply (shapes);
BENCHMARK (jucesReaderAlone)->Apply (shapes);
BENCHMARK (restoreState)->Apply (shapes);
