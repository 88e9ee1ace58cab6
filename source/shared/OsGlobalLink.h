#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace rq
{
// The process-wide link that keeps the suite's oversampling choice in step across
// instances and processes. Minimal form: the full link replaces this.
class OsGlobalLink : public juce::Timer
{
public:
    ~OsGlobalLink() override = default;

    static OsGlobalLink& instance();

    static bool readShared (int& live, int& render, int& serial);
    static void publish (int live, int render);

    // One polling step: adopt the shared record if its serial moved (message thread).
    void poll();

    int getChangeCount() const noexcept { return changeCount.load(); }

    void timerCallback() override { poll(); }

private:
    OsGlobalLink() = default;

    std::atomic<int> changeCount { 0 };
    int lastSerial = 0;
};
} // namespace rq
