#include "editor/PageResource.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

TEST (PageResource, ExtensionlessPathsAnswerTheWholePage)
{
    const std::vector<std::byte> page (reinterpret_cast<const std::byte*> (BinaryData::BRONK_embed_html),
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
