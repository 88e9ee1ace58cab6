#include "editor/PageResource.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

TEST (PageResource, ExtensionlessPathsAnswerTheWholePageMarkedAsUtf8)
{
    // The byte-order mark, then every byte of the embedded page.
    std::vector<std::byte> page { std::byte { 0xef }, std::byte { 0xbb }, std::byte { 0xbf } };
    page.insert (page.end(), reinterpret_cast<const std::byte*> (BinaryData::BRONK_embed_html),
                 reinterpret_cast<const std::byte*> (BinaryData::BRONK_embed_html) + BinaryData::BRONK_embed_htmlSize);

    for (const char* path : { "", "/", "/index", "/a.b/c", "panel/" })
    {
        const auto resource = rq::page::provide (path);
        ASSERT_TRUE (resource.has_value()) << path;
        EXPECT_EQ (resource->mimeType, "text/html") << path;
        EXPECT_EQ (resource->data, page) << path;
    }
}

TEST (PageResource, FileNamesWithAnExtensionAnswerNothing)
{
    for (const char* path : { "/favicon.ico", "/x.js", "/c.", "style.css", "/a/b/.hidden" })
        EXPECT_FALSE (rq::page::provide (path).has_value()) << path;
}
