#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace rq::webview
{
// Whether WebKitGTK's runtime library (4.1, or the older 4.0) opens on this machine.
bool webKitInstalled();

// What the window says in place of the panel: what is missing and what to install
// when WebKit is not there; otherwise that the web view stopped or could not start.
juce::String fallbackMessage (bool webKitIsInstalled);
} // namespace rq::webview

// Shown in the editor's window, in the panel's colours, when no web view can show
// the panel. Processing and the host's own parameter view are unaffected.
class WebViewFallback final : public juce::Component
{
public:
    explicit WebViewFallback (juce::String message);

    void paint (juce::Graphics& g) override;

    const juce::String& getMessage() const noexcept { return message; }

    static constexpr const char* componentId = "webViewFallback";

private:
    juce::String message;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebViewFallback)
};
