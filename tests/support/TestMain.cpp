#include "support/Threads.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

// The parameter tree starts a timer, so JUCE's message machinery must exist;
// no display is needed for that.
int main (int argc, char** argv)
{
    // ThreadSanitizer starts a thread of its own with the program's first thread: one
    // started and ended here puts it among those already there, which are not the
    // tests' to end.
    std::thread ([] {}).join();
    const auto before = threads::others();
    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();

        // JUCE shuts down when `juce` goes. A thread still running then (JUCE's timer
        // thread, kept by a timer that outlived its test) can post into the message
        // queue while it is destroyed: fail here, every time, instead of now and then
        // under a sanitizer.
        if (const auto left = threads::startedSince (before, threads::others()); ! left.empty())
        {
            std::cerr << "Threads still running after the tests: " << threads::describe (left) << std::endl;
            result = 1;
        }
    }
    return result;
}
