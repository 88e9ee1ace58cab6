#include "editor/PageBridge.h"

#include "PluginProcessor.h"
#include "editor/PageValues.h"
#include "shared/OsGlobalLink.h"
#include "shared/OsRack.h"
#include "shared/Oversampling.h"

#include <cmath>

namespace rq
{
namespace
{
// Changes that arrive while this is alive came from the page and are not sent back.
struct ApplyingFromPage
{
    explicit ApplyingFromPage (std::atomic<bool>& flagIn) : flag (flagIn) { flag = true; }
    ~ApplyingFromPage() { flag = false; }
    std::atomic<bool>& flag;
};

int clampIndex (int index, const juce::AudioParameterChoice& param)
{
    return juce::jlimit (0, std::max (0, param.choices.size() - 1), index);
}
} // namespace

PageBridge::PageBridge (BronkProcessor& processorIn, PageHost& hostIn, FundamentalReader readFundamentalIn)
    : processor (processorIn), host (hostIn), readFundamental (std::move (readFundamentalIn))
{
    if (! readFundamental)
        readFundamental = [&p = processor] { return p.getDetectedFundamental(); };

    for (int i = 0; i < page::numPushedParams; ++i)
    {
        const juce::String id (page::pushedParams[static_cast<size_t> (i)].paramId);
        paramIndex[id] = i;
        processor.parameterTree.addParameterListener (id, this);
    }
}

PageBridge::~PageBridge()
{
    for (const auto& param : page::pushedParams)
        processor.parameterTree.removeParameterListener (param.paramId, this);

    // A window closed mid-drag must not leave the host's gesture open.
    for (const auto& [id, tick] : pendingGestures)
        if (auto* param = processor.parameterTree.getParameter (id))
            param->endChangeGesture();
}

//==============================================================================
void PageBridge::tick()
{
    if (! pageLoaded)
    {
        // The page is requested once, about half a second after the window opens.
        if (ticks >= pageRequestTick)
        {
            pageLoaded = true;
            host.showPage();
        }
        ++ticks;
        return;
    }

    if (ticks % f0EveryTicks == 0)
        pushFundamental();

    expireGestures();
    adoptGlobalOs (false);

    // The page publishes window.RQ only after its first render; until then every
    // script is a no-op, so the hook and the values are repeated for a while.
    // A page still not hooked when that window closes (a slow first start of the
    // web view) keeps getting the hook until it is, then one full push brings it
    // up to date with what it missed.
    if (ticks <= lastWarmupTick || isInLateWarmup())
    {
        host.evaluate (page::hookScript());
        host.evaluate (page::embedFixScript());

        if (ticks >= lastWarmupTick && ! pageConfirmed)
            askWhetherPageIsHooked();

        if (ticks <= lastFullPushTick)
        {
            pushAll();
            ++ticks;
            return;
        }
    }

    if (catchUpPending)
    {
        catchUpPending = false;
        lastF0Sent = -1.0;
        pushFundamental();
        pushAll();
        ++ticks;
        return;
    }

    pushChanged();
    ++ticks;
}

bool PageBridge::isInLateWarmup() const noexcept
{
    return ticks > lastWarmupTick && ticks <= lastLateWarmupTick && ! pageConfirmed;
}

void PageBridge::askWhetherPageIsHooked()
{
    host.evaluateForResult (page::hookedProbeScript(),
                            [weakThis = juce::WeakReference<PageBridge> (this), askedAt = ticks] (const juce::var& answer)
                            {
                                if (weakThis == nullptr || weakThis->pageConfirmed || ! answer.isBool() || ! static_cast<bool> (answer))
                                    return;

                                weakThis->pageConfirmed = true;
                                // Hooked only after the warm-up: it missed the full pushes.
                                weakThis->catchUpPending = askedAt > lastWarmupTick;
                            });
}

void PageBridge::pushFundamental()
{
    const auto hz = static_cast<double> (readFundamental());
    if (! std::isfinite (hz))
        return;

    const auto shown = std::round (hz * 10.0) / 10.0;

    if (ticks <= lastFullPushTick || std::abs (shown - lastF0Sent) >= 0.05)
    {
        lastF0Sent = shown;
        host.evaluate (page::setF0Script (shown));
    }
}

void PageBridge::expireGestures()
{
    for (auto it = pendingGestures.begin(); it != pendingGestures.end();)
    {
        if (ticks - it->second < gestureIdleTicks)
        {
            ++it;
            continue;
        }

        if (auto* param = processor.parameterTree.getParameter (it->first))
            param->endChangeGesture();

        it = pendingGestures.erase (it);
    }
}

void PageBridge::pushAll()
{
    juce::String script (page::pushOpen);
    for (const auto& param : page::pushedParams)
        script << setParamJs (param.paramId);
    script << page::pushClose;

    host.evaluate (script);

    for (auto& flag : dirty)
        flag.store (false);
}

void PageBridge::pushChanged()
{
    const auto anyDirty = std::any_of (dirty.begin(), dirty.end(), [] (const auto& flag) { return flag.load(); });
    if (! anyDirty)
        return;

    juce::String script (page::pushOpen);

    // Cleared before the value is read, so a change landing meanwhile goes out next tick.
    for (size_t i = 0; i < dirty.size(); ++i)
        if (dirty[i].exchange (false))
            script << setParamJs (page::pushedParams[i].paramId);

    script << page::pushClose;
    host.evaluate (script);
}

juce::String PageBridge::setParamJs (const juce::String& paramId) const
{
    const auto found = paramIndex.find (paramId);
    if (found == paramIndex.end())
        return {};

    return page::setParamStatement (page::pushedParams[static_cast<size_t> (found->second)], plainValue (paramId));
}

float PageBridge::plainValue (const juce::String& paramId) const
{
    if (const auto* value = processor.parameterTree.getRawParameterValue (paramId))
        return value->load();
    return 0.0f;
}

void PageBridge::parameterChanged (const juce::String& parameterID, float)
{
    if (applyingFromPage.load())
        return;

    const auto found = paramIndex.find (parameterID);
    if (found != paramIndex.end())
        dirty[static_cast<size_t> (found->second)].store (true);
}

//==============================================================================
void PageBridge::onParamFromJs (const juce::var& payload)
{
    const auto bind = payload.getProperty ("bind", {}).toString();
    const auto value = payload.getProperty ("value", {});

    if (bind == page::manualKey)
    {
        host.openManual();
        return;
    }

    // "__warmup__", "help.tooltips" and unknown keys find no parameter.
    const auto position = page::positionOfBindKey (bind);
    if (position < 0)
        return;

    const auto& bound = page::pushedParams[static_cast<size_t> (position)];
    const juce::String id (bound.paramId);

    switch (bound.inbound)
    {
        case page::Inbound::toggle:     setBool (id, value); break;
        case page::Inbound::continuous: setFloat (id, value); break;
        case page::Inbound::fifth:      setChoiceIdx (id, page::fifthIndex (value)); break;
        case page::Inbound::noise:      setChoiceIdx (id, page::choiceFromVar (value, { "PINK", "WHITE" })); break;
        case page::Inbound::source:     setChoiceIdx (id, page::choiceFromVar (value, { "REPLACE", "ADD" })); break;
        case page::Inbound::pitch:      setChoiceIdx (id, page::pitchIndex (value)); break;
        case page::Inbound::note:       setChoiceIdx (id, page::noteIndex (value)); break;
        case page::Inbound::osLive:
        case page::Inbound::osRender:   applyOversampling (id, value); break;
        case page::Inbound::osGlobal:
            setBool (id, value);
            // Switching GLOBAL on takes over the suite's choice; it does not publish ours.
            if (page::toBool (value))
                adoptGlobalOs (true);
            break;
    }
}

void PageBridge::applyOversampling (const juce::String& paramId, const juce::var& value)
{
    const auto index = rq::os::tokenToIndex (value.toString());
    setChoiceIdx (paramId, index);

    if (plainValue ("osGlobal") <= 0.5f)
        return;

    const bool isLive = paramId == "osLive";
    const auto live = isLive ? index : static_cast<int> (plainValue ("osLive"));
    const auto render = isLive ? static_cast<int> (plainValue ("osRender")) : index;

    rq::OsGlobalLink::instance();
    rq::OsGlobalLink::publish (live, render);
}

void PageBridge::adoptGlobalOs (bool force)
{
    const auto changeCount = rq::OsGlobalLink::instance().getChangeCount();

    if (! force && changeCount == lastOsSerial)
        return;

    lastOsSerial = changeCount;

    if (plainValue ("osGlobal") < 0.5f)
        return;

    auto& rack = rq::OsRack::global();
    setChoiceIdxDirect ("osLive", juce::jlimit (0, 4, rack.live.load()));
    setChoiceIdxDirect ("osRender", juce::jlimit (0, 7, rack.render.load()));
}

//==============================================================================
void PageBridge::setBool (const juce::String& paramId, const juce::var& value)
{
    auto* param = dynamic_cast<juce::AudioParameterBool*> (processor.parameterTree.getParameter (paramId));
    if (param == nullptr)
        return;

    const ApplyingFromPage applying (applyingFromPage);
    param->beginChangeGesture();
    param->setValueNotifyingHost (page::toBool (value) ? 1.0f : 0.0f);
    param->endChangeGesture();
}

void PageBridge::setChoiceIdx (const juce::String& paramId, int index)
{
    auto* param = dynamic_cast<juce::AudioParameterChoice*> (processor.parameterTree.getParameter (paramId));
    if (param == nullptr)
        return;

    const ApplyingFromPage applying (applyingFromPage);
    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (static_cast<float> (clampIndex (index, *param))));
    param->endChangeGesture();
}

void PageBridge::setFloat (const juce::String& paramId, const juce::var& value)
{
    auto* param = processor.parameterTree.getParameter (paramId);
    if (param == nullptr)
        return;

    // A drag sends a value per mouse move: one host gesture covers all of them and
    // the timer closes it once the page has been quiet for a few ticks.
    const auto [entry, isNew] = pendingGestures.try_emplace (paramId, ticks);
    if (isNew)
        param->beginChangeGesture();
    entry->second = ticks;

    const auto& range = param->getNormalisableRange();
    const auto plain = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end),
                                     page::numberFromVar (value));

    const ApplyingFromPage applying (applyingFromPage);
    param->setValueNotifyingHost (param->convertTo0to1 (static_cast<float> (plain)));
}

void PageBridge::setChoiceIdxDirect (const juce::String& paramId, int index)
{
    auto* param = dynamic_cast<juce::AudioParameterChoice*> (processor.parameterTree.getParameter (paramId));
    if (param == nullptr)
        return;

    param->beginChangeGesture();
    param->setValueNotifyingHost (param->convertTo0to1 (static_cast<float> (clampIndex (index, *param))));
    param->endChangeGesture();
}
} // namespace rq
