#include "shared/OsLinkPoller.h"

#include "shared/MessageThreadWait.h"
#include "shared/OsGlobalLink.h"

namespace rq
{
OsLinkPoller::OsLinkPoller()
{
    // Callbacks come on the message thread whichever thread starts the timer.
    startTimer (OsGlobalLink::pollIntervalMs);
}

OsLinkPoller::~OsLinkPoller()
{
    // The last instance may go on a host's worker thread while a poll runs.
    stopOnTheMessageThread ({ this });
}

void OsLinkPoller::timerCallback()
{
    OsGlobalLink::instance().poll();
}
} // namespace rq
