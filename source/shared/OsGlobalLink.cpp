#include "shared/OsGlobalLink.h"

#include "shared/OsRack.h"
#include "shared/SuiteStore.h"

#include <juce_core/juce_core.h>

#include <array>

namespace rq
{
namespace
{
constexpr const char* serialKey = "osGlobalSerial";
constexpr const char* liveKey = "osGlobalLive";
constexpr const char* renderKey = "osGlobalRender";

constexpr int maxLiveIndex = 4;
constexpr int maxRenderIndex = 7;

// The serial after the given one, wrapping instead of overflowing: readers only
// compare serials for inequality.
int nextSerial (int serial) noexcept
{
    return (int) ((unsigned int) serial + 1u);
}
} // namespace

OsGlobalLink::OsGlobalLink()
{
    int live = 0, render = 0, serial = 0;
    if (readShared (live, render, serial))
        adopt (live, render, serial);
}

OsGlobalLink& OsGlobalLink::instance()
{
    static OsGlobalLink link;
    return link;
}

bool OsGlobalLink::readShared (int& live, int& render, int& serial)
{
    // The serial first: it is written last, so a new serial comes with its pair.
    std::array<SuiteStore::Entry, 3> entries { { { serialKey }, { liveKey }, { renderKey } } };
    if (! SuiteStore::shared().readInts (entries))
        return false;

    serial = entries[0].value;
    live = entries[1].value;
    render = entries[2].value;
    return true;
}

void OsGlobalLink::publish (int live, int render)
{
    auto& link = instance();
    live = juce::jlimit (0, maxLiveIndex, live);
    render = juce::jlimit (0, maxRenderIndex, render);

    auto& rack = OsRack::global();
    rack.live.store (live);
    rack.render.store (render);

    link.lastSerial = nextSerial (link.lastSerial);
    link.pending = true;
    link.pendingLive = live;
    link.pendingRender = render;
    link.writePending();

    link.changeCount.fetch_add (1);
}

bool OsGlobalLink::writePending()
{
    // The serial written last, so a reader that sees it finds its pair.
    const std::array<SuiteStore::Entry, 3> entries { { { liveKey, pendingLive }, { renderKey, pendingRender }, { serialKey, lastSerial } } };
    pending = ! SuiteStore::shared().writeInts (entries);
    return ! pending;
}

void OsGlobalLink::poll()
{
    int live = 0, render = 0, serial = 0;
    if (pending)
    {
        // Meanwhile another process may have published under the same serial; ours
        // then takes the next one, or the others would not see it as new.
        if (readShared (live, render, serial) && serial == lastSerial)
            lastSerial = nextSerial (lastSerial);
        writePending();
        return;
    }

    if (readShared (live, render, serial) && serial != lastSerial)
        adopt (live, render, serial);
}

void OsGlobalLink::adopt (int live, int render, int serial)
{
    // Stored as read: the editor that applies the pair clamps it to its lists.
    lastSerial = serial;
    auto& rack = OsRack::global();
    rack.live.store (live);
    rack.render.store (render);
    changeCount.fetch_add (1);
}
} // namespace rq
