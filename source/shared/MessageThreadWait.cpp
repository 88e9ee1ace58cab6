#include "shared/MessageThreadWait.h"

#include <memory>
#include <mutex>
#include <vector>

namespace rq
{
void stopOnTheMessageThread (std::initializer_list<juce::Timer*> timers)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
    {
        for (auto* timer : timers)
            timer->stopTimer();
        return;
    }

    // Shared with the message, which may run after a wait that gave up: by then the
    // list is empty.
    struct Handover
    {
        std::mutex lock;
        std::vector<juce::Timer*> timers;
        juce::WaitableEvent done;

        void stopAll()
        {
            const std::lock_guard<std::mutex> hold (lock);
            for (auto* timer : timers)
                timer->stopTimer();
            timers.clear();
        }
    };

    auto handover = std::make_shared<Handover>();
    handover->timers.assign (timers.begin(), timers.end());
    if (juce::MessageManager::callAsync ([handover] { handover->stopAll(); handover->done.signal(); }))
        handover->done.wait (2000);
    handover->stopAll(); // nothing left when the message has run
}
} // namespace rq
