#include "shared/MessageThreadWait.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace rq
{
void waitForTheMessageThread()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
        return;

    // Timer callbacks run as messages: once one posted now has run, none is running.
    auto passed = std::make_shared<juce::WaitableEvent>();
    if (juce::MessageManager::callAsync ([passed] { passed->signal(); }))
        passed->wait (2000);
}
} // namespace rq
