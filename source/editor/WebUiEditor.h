#pragma once

#include "PluginProcessor.h"
#include "editor/PageBridge.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The plug-in window: a fixed-size web view showing the embedded panel page. The
// conversation with the page lives in rq::PageBridge; this class owns the web view,
// drives the bridge from its timer and carries out what the bridge asks of the window.
class WebUiEditor : public juce::AudioProcessorEditor,
                    private juce::Timer,
                    private rq::PageHost
{
public:
    explicit WebUiEditor (BronkProcessor& processor);
    ~WebUiEditor() override;

    void resized() override;

    // The web view's resource provider: the embedded page for every extension-less path.
    static std::optional<juce::WebBrowserComponent::Resource> provide (const juce::String& path);

    static constexpr int width = 1024;
    static constexpr int height = 580;
    static constexpr int tickMs = 33;

private:
    void timerCallback() override;

    juce::WebBrowserComponent::Options makeOptions();

    void evaluate (const juce::String& script) override;
    void evaluateForResult (const juce::String& script, std::function<void (const juce::var&)> onResult) override;
    void showPage() override;
    void openManual() override;

    juce::WebBrowserComponent browser;
    // Declared after the browser: on teardown it goes first, removing its listeners
    // and closing open gestures while the web view still exists.
    rq::PageBridge bridge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebUiEditor)
};
