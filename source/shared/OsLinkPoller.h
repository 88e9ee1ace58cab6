#pragma once

#include <juce_events/juce_events.h>

namespace rq
{
// Polls the suite link (OsGlobalLink) every 250 ms while any instance is loaded. Held
// through juce::SharedResourcePointer by each processor: one per process, created with
// the first instance and gone with the last. No timer then outlives the instances, so
// JUCE's timer thread ends before the host unloads the library and JUCE shuts down.
class OsLinkPoller final : private juce::Timer
{
public:
    OsLinkPoller();
    ~OsLinkPoller() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (OsLinkPoller)
};
} // namespace rq
