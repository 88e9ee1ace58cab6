#include "editor/PageResource.h"

#include <BinaryData.h>

namespace rq::page
{
namespace
{
// WebKitGTK decodes pages from the resource provider as windows-1252 whatever the
// page's <meta charset> says; a byte-order mark is the one signal it always honours.
constexpr std::byte utf8Bom[] { std::byte { 0xef }, std::byte { 0xbb }, std::byte { 0xbf } };

juce::WebBrowserComponent::Resource thePage()
{
    const auto* bytes = reinterpret_cast<const std::byte*> (BinaryData::BRONK_embed_html);

    std::vector<std::byte> data;
    data.reserve (std::size (utf8Bom) + static_cast<size_t> (BinaryData::BRONK_embed_htmlSize));
    data.insert (data.end(), std::begin (utf8Bom), std::end (utf8Bom));
    data.insert (data.end(), bytes, bytes + BinaryData::BRONK_embed_htmlSize);
    return { std::move (data), "text/html" };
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
