#include "editor/Navigation.h"

#include <optional>

namespace rq::page
{
namespace
{
struct WebOrigin
{
    juce::String scheme;
    juce::String host;
};

// Scheme and host of an http(s) address; nothing for other schemes, and nothing for an
// address with user information, which can make a foreign host look like ours.
std::optional<WebOrigin> webOriginOf (const juce::String& url)
{
    const auto scheme = url.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    if (scheme != "http" && scheme != "https")
        return std::nullopt;

    const auto rest = url.fromFirstOccurrenceOf ("://", false, false);
    const auto end = rest.indexOfAnyOf ("/?#");
    const auto authority = end < 0 ? rest : rest.substring (0, end);

    if (authority.isEmpty() || authority.containsChar ('@'))
        return std::nullopt;

    return WebOrigin { scheme, authority.toLowerCase() };
}
} // namespace

bool isPanelPage (const juce::String& url, const juce::String& pageRoot)
{
    return pageRoot.isNotEmpty() && url.startsWithIgnoreCase (pageRoot);
}

NavigationVerdict judgeNavigation (const juce::String& url, const juce::String& pageRoot, const juce::URL& makerSite)
{
    // JUCE itself blanks a hidden web view on some platforms and reloads the page later.
    if (isPanelPage (url, pageRoot) || url == "about:blank")
        return NavigationVerdict::load;

    const auto target = webOriginOf (url);
    const auto maker = webOriginOf (makerSite.toString (false));

    if (target && maker && target->host == maker->host)
        return NavigationVerdict::openOutside;

    return NavigationVerdict::refuse;
}
} // namespace rq::page
