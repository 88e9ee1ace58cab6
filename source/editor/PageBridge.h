#pragma once

#include "editor/PageProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>

class BronkProcessor;

namespace rq
{
// What the bridge needs from the window that shows the page. The editor forwards
// these to its web view; tests record them.
class PageHost
{
public:
    virtual ~PageHost() = default;

    // Runs a script in the page; nothing is read back.
    virtual void evaluate (const juce::String& script) = 0;

    // Runs a script and hands its result back later, on the message thread.
    virtual void evaluateForResult (const juce::String& script, std::function<void (const juce::var&)> onResult) = 0;

    // Points the web view at the embedded page.
    virtual void showPage() = 0;

    // Opens the user manual in the system's viewer.
    virtual void openManual() = 0;
};

// The editor's side of the conversation with the panel page: applies the page's
// reports to the parameters inside host gestures, and mirrors every other change
// and the detected fundamental back to the page, one tick at a time.
// Everything but parameterChanged runs on the message thread.
class PageBridge : private juce::AudioProcessorValueTreeState::Listener
{
public:
    // Where the detected fundamental is read; by default the processor's pitch tracker.
    using FundamentalReader = std::function<float()>;

    PageBridge (BronkProcessor& processor, PageHost& host, FundamentalReader readFundamental = {});

    // Removes the parameter listeners, then ends any host gesture still open.
    ~PageBridge() override;

    // One 33 ms timer tick: waits, requests the page on the sixteenth tick, then
    // pushes values, ends idle gestures and follows the suite's oversampling choice.
    void tick();

    // One "rqparam" event from the page: {bind, value}.
    void onParamFromJs (const juce::var& payload);

    // Takes over the suite-wide oversampling choice while GLOBAL is on.
    void adoptGlobalOs (bool force);

    // The statement that shows a parameter's current value; empty for unknown IDs.
    juce::String setParamJs (const juce::String& paramId) const;

    int getTicks() const noexcept { return ticks; }
    bool isPageLoaded() const noexcept { return pageLoaded; }
    bool isPageConfirmed() const noexcept { return pageConfirmed; }
    size_t getNumPendingGestures() const noexcept { return pendingGestures.size(); }

    static constexpr int pageRequestTick = 15;
    static constexpr int lastFullPushTick = 30;
    static constexpr int lastWarmupTick = 59;
    static constexpr int lastLateWarmupTick = 600;
    static constexpr int gestureIdleTicks = 6;
    static constexpr int f0EveryTicks = 3;

private:
    // Any thread, audio thread included: marks only, lock- and allocation-free.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void setBool (const juce::String& paramId, const juce::var& value);
    void setChoiceIdx (const juce::String& paramId, int index);
    void setFloat (const juce::String& paramId, const juce::var& value);
    void setChoiceIdxDirect (const juce::String& paramId, int index);
    void applyOversampling (const juce::String& paramId, const juce::var& value);

    void pushFundamental();
    void expireGestures();
    void pushAll();
    void pushChanged();
    void askWhetherPageIsHooked();
    bool isInLateWarmup() const noexcept;

    float plainValue (const juce::String& paramId) const;

    BronkProcessor& processor;
    PageHost& host;
    FundamentalReader readFundamental;

    std::map<juce::String, int> paramIndex;
    std::array<std::atomic<bool>, page::numPushedParams> dirty {};
    std::map<juce::String, int> pendingGestures;
    std::atomic<bool> applyingFromPage { false };
    int ticks = 0;
    int lastOsSerial = -1;
    double lastF0Sent = -1.0;
    bool pageLoaded = false;
    bool pageConfirmed = false;
    bool catchUpPending = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PageBridge)
    JUCE_DECLARE_NON_COPYABLE (PageBridge)
};
} // namespace rq
