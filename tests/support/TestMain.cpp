#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The parameter tree starts a timer, so JUCE's message machinery must exist;
// no display is needed for that.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
