#pragma once

#include <atomic>

namespace rq
{
// The process-wide link that keeps the suite's oversampling pair (OsRack) in step
// with the suite's shared store, across instances and processes. Polling and
// publishing happen on the message thread. It holds no timer or thread, so it may
// outlive JUCE at library unload: OsLinkPoller polls it while instances are loaded.
class OsGlobalLink
{
public:
    // Created on first use, from any thread, reading the store.
    static OsGlobalLink& instance();

    // Reads the shared record fresh from the store. False, with the arguments
    // untouched, unless all three entries were read.
    static bool readShared (int& live, int& render, int& serial);

    // Clamps the pair to the live and render lists, stores it in the process's rack
    // and writes it to the store under a new serial. A write that does not land (the
    // store is locked by another process, or cannot be written) is kept and tried
    // again by the next poll.
    static void publish (int live, int render);

    // One polling step (message thread): first a publication still waiting to be
    // written; then, with none waiting, adopt the shared record if its serial moved.
    void poll();

    bool isPublicationPending() const noexcept { return pending; }

    // Moves each time the rack receives a new pair; editors compare it with the
    // count they last acted on.
    int getChangeCount() const noexcept { return changeCount.load(); }

    static constexpr int pollIntervalMs = 250;

private:
    OsGlobalLink();

    void adopt (int live, int render, int serial);
    bool writePending();

    std::atomic<int> changeCount { 0 };
    int lastSerial = 0;
    // A publication that has not reached the store yet: until it has, the store holds
    // an older pair that must not be adopted over the user's choice.
    bool pending = false;
    int pendingLive = 0, pendingRender = 0;
};
} // namespace rq
