#include "editor/WebViewFallback.h"

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace rq::webview
{
bool webKitInstalled()
{
   #if JUCE_LINUX || JUCE_BSD
    // Opened, never closed: WebKit must not be unloaded once loaded (see WebViewLibraries).
    for (const auto* name : { "libwebkit2gtk-4.1.so.0", "libwebkit2gtk-4.0.so.37" })
        if (dlopen (name, RTLD_LAZY | RTLD_LOCAL) != nullptr)
            return true;

    return false;
   #else
    return true;
   #endif
}

juce::String fallbackMessage (bool webKitIsInstalled)
{
    const juce::String keepsWorking = "BRONK keeps processing, and the host's own parameter view still controls it.";

    if (! webKitIsInstalled)
        return "The panel cannot be shown: WebKitGTK is not installed on this computer.\n\n"
               "Install the Debian package libwebkit2gtk-4.1-0 (sudo apt install libwebkit2gtk-4.1-0), "
               "then close this window and open it again.\n\n"
               + keepsWorking;

    return "The panel's web view has stopped, or could not start.\n\n"
           "Close this window and open it again. If this happens every time, "
           "reinstall or update the Debian package libwebkit2gtk-4.1-0.\n\n"
           + keepsWorking;
}
} // namespace rq::webview

WebViewFallback::WebViewFallback (juce::String messageIn)
    : message (std::move (messageIn))
{
    setComponentID (componentId);
    setOpaque (true);
}

void WebViewFallback::paint (juce::Graphics& g)
{
    // The panel's surface and text colours.
    g.fillAll (juce::Colour (0xff2d2d2d));
    g.setColour (juce::Colour (0xffe4e4e4));
    g.setFont (juce::FontOptions (17.0f));
    g.drawFittedText (message, getLocalBounds().reduced (getWidth() / 8, getHeight() / 6),
                      juce::Justification::centred, 12, 1.0f);
}
