#include "editor/PageResource.h"

#include <BinaryData.h>

namespace rq::page
{
namespace
{
juce::WebBrowserComponent::Resource thePage()
{
    const auto* bytes = reinterpret_cast<const std::byte*> (BinaryData::BRONK_embed_html);
    return { { bytes, bytes + BinaryData::BRONK_embed_htmlSize }, "text/html" };
}
} // namespace

std::optional<juce::WebBrowserComponent::Resource> provide (const juce::String& path)
{
    // Only the last segment counts: "/a.b/c" is the page, "/favicon.ico" is not.
    const auto lastSegment = path.fromLastOccurrenceOf ("/", false, false);

    if (lastSegment.isNotEmpty() && lastSegment.containsChar ('.'))
        return std::nullopt;

    return thePage();
}
} // namespace rq::page
