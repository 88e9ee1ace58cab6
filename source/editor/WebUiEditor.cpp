#include "editor/WebUiEditor.h"

#include "editor/DesktopOpener.h"
#include "editor/Manual.h"
#include "editor/Navigation.h"
#include "editor/PageProtocol.h"
#include "editor/PageResource.h"
#include "editor/WebViewLibraries.h"

#include <BinaryData.h>

WebUiEditor::WebUiEditor (BronkProcessor& processorIn)
    : AudioProcessorEditor (processorIn),
      browser (*this, makeOptions()),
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

    if (fallback != nullptr)
        fallback->setBounds (getLocalBounds());
}

void WebUiEditor::showFallback()
{
    if (fallback != nullptr)
        return;

    fallback = std::make_unique<WebViewFallback> (rq::webview::fallbackMessage (rq::webview::webKitInstalled()));
    browser.setVisible (false);
    addAndMakeVisible (*fallback);
    resized();
}

void WebUiEditor::timerCallback()
{
    bridge.tick();
}

void WebUiEditor::evaluate (const juce::String& script)
{
    if (fallback != nullptr)
        return;

    // Nothing is read back, but every script gets a callback: JUCE's Linux web view
    // returns a result for every script and hands it to the oldest waiting callback, so
    // one script without a callback would shift the answers of any script with one.
    browser.evaluateJavascript (script, [] (juce::WebBrowserComponent::EvaluationResult) {});
}

void WebUiEditor::showPage()
{
    if (fallback != nullptr)
        return;

    browser.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());
}

void WebUiEditor::openManual()
{
    rq::manual::SystemLauncher launcher;
    rq::manual::openManual (rq::manual::standardPlaces(), launcher,
                            BinaryData::BRONK_User_Manual_pdf,
                            static_cast<size_t> (BinaryData::BRONK_User_Manual_pdfSize));
}

//==============================================================================
WebUiEditor::PanelView::PanelView (WebUiEditor& ownerIn, const Options& options)
    : juce::WebBrowserComponent (options), owner (ownerIn)
{
}

bool WebUiEditor::PanelView::pageAboutToLoad (const juce::String& newURL)
{
    const auto& root = getResourceProviderRoot();

    switch (rq::page::judgeNavigation (newURL, root, rq::manual::makerSite()))
    {
        case rq::page::NavigationVerdict::load:
            if (rq::page::isPanelPage (newURL, root))
                owner.bridge.pageNavigationStarted();
            return true;

        case rq::page::NavigationVerdict::openOutside:
            rq::desktop::open (newURL);
            return false;

        case rq::page::NavigationVerdict::refuse:
            return false;
    }

    return false;
}

void WebUiEditor::PanelView::pageFinishedLoading (const juce::String& url)
{
    if (rq::page::isPanelPage (url, getResourceProviderRoot()))
        owner.bridge.pageFinishedLoading();
}

void WebUiEditor::PanelView::newWindowAttemptingToLoad (const juce::String& newURL)
{
    // The web view never opens a window of its own; the maker's site may still open outside.
    if (rq::page::judgeNavigation (newURL, getResourceProviderRoot(), rq::manual::makerSite())
        == rq::page::NavigationVerdict::openOutside)
        rq::desktop::open (newURL);
}

bool WebUiEditor::PanelView::pageLoadHadNetworkError (const juce::String&)
{
    // JUCE would navigate to an error text in place of the panel; stay instead.
    return false;
}

void WebUiEditor::PanelView::windowCloseRequest()
{
    owner.showFallback();
}
