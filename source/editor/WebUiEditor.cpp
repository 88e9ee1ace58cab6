#include "editor/WebUiEditor.h"

#include "editor/Manual.h"
#include "editor/PageProtocol.h"
#include "editor/PageResource.h"
#include "editor/WebViewLibraries.h"

#include <BinaryData.h>

WebUiEditor::WebUiEditor (BronkProcessor& processorIn)
    : AudioProcessorEditor (processorIn),
      browser (makeOptions()),
      bridge (processorIn, *this)
{
    rq::webview::keepLibrariesLoaded();

    addAndMakeVisible (browser);
    setWantsKeyboardFocus (false);
    browser.setWantsKeyboardFocus (false);

    setSize (width, height);
    startTimer (tickMs);
}

WebUiEditor::~WebUiEditor()
{
    stopTimer();
}

juce::WebBrowserComponent::Options WebUiEditor::makeOptions()
{
    return juce::WebBrowserComponent::Options {}
        .withNativeIntegrationEnabled()
        .withResourceProvider (&WebUiEditor::provide)
        .withEventListener (rq::page::eventId, [this] (juce::var payload) { bridge.onParamFromJs (payload); });
}

std::optional<juce::WebBrowserComponent::Resource> WebUiEditor::provide (const juce::String& path)
{
    return rq::page::provide (path);
}

void WebUiEditor::resized()
{
    browser.setBounds (0, 0, getWidth(), getHeight());
}

void WebUiEditor::timerCallback()
{
    bridge.tick();
}

void WebUiEditor::evaluate (const juce::String& script)
{
    browser.evaluateJavascript (script);
}

void WebUiEditor::evaluateForResult (const juce::String& script, std::function<void (const juce::var&)> onResult)
{
    browser.evaluateJavascript (script, [onResult = std::move (onResult)] (juce::WebBrowserComponent::EvaluationResult result)
                                {
                                    if (const auto* value = result.getResult())
                                        onResult (*value);
                                });
}

void WebUiEditor::showPage()
{
    browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

void WebUiEditor::openManual()
{
    rq::manual::SystemLauncher launcher;
    rq::manual::openManual (rq::manual::standardPlaces(), launcher,
                            BinaryData::BRONK_User_Manual_pdf,
                            static_cast<size_t> (BinaryData::BRONK_User_Manual_pdfSize));
}
