#include "editor/WebUiEditor.h"

#include "editor/DesktopOpener.h"
#include "editor/Manual.h"
#include "editor/Navigation.h"
#include "editor/PageProtocol.h"
#include "editor/PageResource.h"
#include "editor/WebViewLibraries.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

WebUiEditor::WebUiEditor (BronkProcessor& processorIn)
    : AudioProcessorEditor (processorIn),
      bronk (processorIn),
      browser (*this, makeOptions()),
      bridge (processorIn, *this)
{
    rq::webview::keepLibrariesLoaded();

    addAndMakeVisible (browser);
    setWantsKeyboardFocus (false);
    browser.setWantsKeyboardFocus (false);

    // Resizable by the user and the host, aspect kept; the limits follow the scale.
    sizing = true;
    setResizable (true, false);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (width) / height);
    sizing = false;
    const auto remembered = bronk.editorWidth.get();
    applyPanelWidth (remembered > 0 ? remembered : width);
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

    // A size the user or the host chose is remembered for this instance.
    if (! sizing && getWidth() > 0)
    {
        namespace size = rq::editorsize;
        panelWidth = std::clamp (static_cast<int> (std::lround (getWidth() / scaleFactor)), size::minWidth, size::maxWidth);
        bronk.editorWidth.set (panelWidth);
    }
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

void WebUiEditor::setScaleFactor (float newScale)
{
    AudioProcessorEditor::setScaleFactor (newScale);
    hostScale = std::isfinite (newScale) && newScale > 0.0f ? newScale : 1.0;
    applyPanelWidth (panelWidth);
}

void WebUiEditor::applyPanelWidth (int newPanelWidth)
{
    namespace size = rq::editorsize;
    const juce::ScopedValueSetter<bool> selfSizing (sizing, true);
    scaleFactor = size::webViewFactorHere (hostScale, pagePixelRatio);
    panelWidth = std::clamp (newPanelWidth, size::minWidth, size::maxWidth);

    const auto scaled = [this] (int panelPixels) { return static_cast<int> (std::lround (panelPixels * scaleFactor)); };
    // The constrainer's limits directly: setResizeLimits would also push the editor's
    // current bounds through the constrainer, which may move it inside its window.
    getConstrainer()->setSizeLimits (scaled (size::minWidth), scaled (size::heightFor (size::minWidth)),
                                     scaled (size::maxWidth), scaled (size::heightFor (size::maxWidth)));
    setSize (scaled (panelWidth), scaled (size::heightFor (panelWidth)));
}

void WebUiEditor::timerCallback()
{
    // A state restored while the window is open brings its size along.
    const auto remembered = bronk.editorWidth.get();
    if (const auto wanted = remembered > 0 ? remembered : width; wanted != panelWidth)
        applyPanelWidth (wanted);

    bridge.tick();

    // Twice a second, once the page is there, it says what the web view scales it by
    // (the desktop's setting can reach the web view without reaching JUCE); the
    // window follows.
    if (++probeTicks >= 30 && probeTicks % 15 == 0)
    {
        browser.evaluateJavascript (rq::editorsize::pixelRatioProbe,
                                    [safe = juce::Component::SafePointer<WebUiEditor> (this)] (juce::WebBrowserComponent::EvaluationResult r)
        {
            const auto* answer = r.getResult();
            const auto ratio = answer != nullptr ? rq::editorsize::pixelRatioFrom (*answer) : std::nullopt;
            if (safe == nullptr || ! ratio.has_value() || safe->pagePixelRatio == ratio)
                return;
            safe->pagePixelRatio = ratio;
            safe->applyPanelWidth (safe->panelWidth);
        });
    }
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
