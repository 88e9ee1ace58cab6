#include "editor/Navigation.h"

#include <gtest/gtest.h>

using rq::page::NavigationVerdict;

TEST (Navigation, OnlyThePanelPageLoadsAndOnlyTheMakersSiteOpensOutside)
{
    const juce::String root = "juce://juce.backend/";
    const juce::URL maker ("https://kaldoren.example/");

    struct Case { const char* url; NavigationVerdict expected; };
    const Case cases[] = {
        { "juce://juce.backend/", NavigationVerdict::load },
        { "juce://juce.backend/index#knobs", NavigationVerdict::load },
        { "JUCE://juce.backend/", NavigationVerdict::load },
        { "about:blank", NavigationVerdict::load },
        { "https://kaldoren.example/", NavigationVerdict::openOutside },
        { "https://kaldoren.example/?from=bronk", NavigationVerdict::openOutside },
        { "http://KALDOREN.example/manual", NavigationVerdict::openOutside },
        { "https://kaldoren.example", NavigationVerdict::openOutside },
        // A dropped file or link, and addresses made to look like ours.
        { "file:///home/user/BRONK%20User%20Manual.pdf", NavigationVerdict::refuse },
        { "https://example.org/", NavigationVerdict::refuse },
        { "https://kaldoren.example.evil.org/", NavigationVerdict::refuse },
        { "https://kaldoren.example@evil.org/", NavigationVerdict::refuse },
        { "https://evil.org/https://kaldoren.example/", NavigationVerdict::refuse },
        { "juce://juce.backend.evil.org/", NavigationVerdict::refuse },
        { "javascript:alert(1)", NavigationVerdict::refuse },
        { "data:text/plain,error", NavigationVerdict::refuse },
        { "", NavigationVerdict::refuse },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rq::page::judgeNavigation (c.url, root, maker), c.expected) << c.url;
}
