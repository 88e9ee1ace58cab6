#pragma once

namespace rq
{
// Returns once every message posted to JUCE's message thread before the call has run,
// so that a timer callback under way there has finished; at most two seconds, so that
// a message thread that is itself waiting for the caller cannot hang it. Returns at
// once on the message thread, with the message manager locked, or when there is none.
void waitForTheMessageThread();
} // namespace rq
