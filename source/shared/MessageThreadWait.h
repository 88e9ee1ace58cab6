#pragma once

#include <juce_events/juce_events.h>

#include <initializer_list>

namespace rq
{
// Stops the timers on JUCE's message thread and returns once that has run: then no
// callback of theirs is under way, and none that restarts its own timer (JUCE's
// parameter tree does) can start it again. Called elsewhere than on the message
// thread, it waits at most two seconds, so that a message thread that is itself
// waiting for the caller cannot hang it, and then stops them where it is. Stops them
// at once on the message thread, with the message manager locked, or when there is none.
void stopOnTheMessageThread (std::initializer_list<juce::Timer*> timers);
} // namespace rq
