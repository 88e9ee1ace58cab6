#pragma once

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// What every fuzz target needs: JUCE's message machinery (parameter trees start
// timers; no loop runs, so none fires) and a way to report a broken property.
namespace fuzz
{
// Never shut down: at exit JUCE's own statics may already be gone.
inline void initialiseJuce()
{
    static const auto* juce = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juce);
}

// MemoryBlock's own comparison hands memcmp null pointers when both are empty.
inline bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    return a.getSize() == b.getSize() && (a.getSize() == 0 || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0);
}

// A property that must hold for every input; libFuzzer keeps the input that broke it.
inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "fuzz property broken: %s\n", what);
        std::abort();
    }
}
} // namespace fuzz
