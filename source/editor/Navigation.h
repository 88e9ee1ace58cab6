#pragma once

#include <juce_core/juce_core.h>

// Which addresses the panel's web view may show. The page is the plug-in's own and is
// served from memory; nothing else belongs in the window.
namespace rq::page
{
enum class NavigationVerdict
{
    load,        // the panel page (anything below the resource provider's root), or a blank page
    openOutside, // the maker's site: shown in the system browser instead
    refuse       // anything else: a dropped file or link, a page elsewhere
};

NavigationVerdict judgeNavigation (const juce::String& url, const juce::String& pageRoot, const juce::URL& makerSite);

// True for the panel page itself: the address lies below the resource provider's root.
bool isPanelPage (const juce::String& url, const juce::String& pageRoot);
} // namespace rq::page
