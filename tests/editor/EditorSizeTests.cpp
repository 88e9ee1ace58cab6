/*
 * Checks the editor-size helpers: height from width at a fixed aspect, reading GDK_SCALE, the
 * extra web view factor, accepting a pixel ratio from the page, and clamping a stored width. Each
 * takes loose input (strings, vars, NaN, infinity) and returns a value, a default or an empty
 * optional.
 */
#include "editor/EditorSize.h"

#include <gtest/gtest.h>

namespace size = rq::editorsize;

TEST (EditorSize, HeightKeepsTheDesignAspect)
{
    // Height is width × 580/1024, so 768 gives exactly 435 and doubling the width doubles the
    // height.
    EXPECT_EQ (size::heightFor (1024), 580);
    EXPECT_EQ (size::heightFor (2048), 1160);
    EXPECT_EQ (size::heightFor (size::minWidth), 348);
    EXPECT_EQ (size::heightFor (768), 435);
}

TEST (EditorSize, GdkScaleIsReadAsGtkReadsIt)
{
    EXPECT_FALSE (size::gdkScaleFrom (nullptr).has_value());
    const std::pair<const char*, int> cases[] = {
        { "2", 2 }, { "1", 1 }, { "0", 1 }, { "", 1 }, { "abc", 1 }, { "3x", 3 }, { " 2", 2 }, { "-2", 1 }, { "99", 4 },
    };
    for (const auto& [text, scale] : cases)
        EXPECT_EQ (size::gdkScaleFrom (text), scale) << '"' << text << '"';
}

TEST (EditorSize, TheWindowGrowsByWhatTheWebViewAddsToJucesScale)
{
    EXPECT_DOUBLE_EQ (size::webViewFactor (std::nullopt, 1.0), 1.0);
    // The factor is the GDK scale over JUCE's scale, but never below 1: (3, 1.5) gives 2, and (1,
    // 2) gives 1, not 0.5.
    EXPECT_DOUBLE_EQ (size::webViewFactor (2, 1.0), 2.0);         // GDK_SCALE=2 alone
    EXPECT_DOUBLE_EQ (size::webViewFactor (2, 2.0), 1.0);         // JUCE (desktop or host) scales already
    EXPECT_DOUBLE_EQ (size::webViewFactor (1, 2.0), 1.0);         // the page scales the panel up itself
    EXPECT_DOUBLE_EQ (size::webViewFactor (3, 1.5), 2.0);
    // A JUCE scale of zero or NaN, or an infinite GDK scale, falls back to 1.
    EXPECT_DOUBLE_EQ (size::webViewFactor (2, 0.0), 1.0);
    EXPECT_DOUBLE_EQ (size::webViewFactor (2, std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_DOUBLE_EQ (size::webViewFactor (std::numeric_limits<double>::infinity(), 1.0), 1.0);
}

TEST (EditorSize, OnlyATaggedFiniteRatioIsRead)
{
    const auto answer = [] (juce::var tag, juce::var ratio) { return juce::var (juce::Array<juce::var> { tag, ratio }); };
    EXPECT_EQ (size::pixelRatioFrom (answer ("bronk-pixel-ratio", 2)), 2.0);
    EXPECT_EQ (size::pixelRatioFrom (answer ("bronk-pixel-ratio", 1.5)), 1.5);
    EXPECT_EQ (size::pixelRatioFrom (juce::JSON::parse ("[\"bronk-pixel-ratio\",2]")), 2.0);
    // Rejected: no array, a bare number, the wrong tag, a ratio given as a string, ratios of 0.5
    // or 9, NaN, and an array with no ratio.
    const juce::var wrong[] = {
        juce::var(), juce::var (2), answer ("other", 2), answer ("bronk-pixel-ratio", "2"), answer ("bronk-pixel-ratio", 0.5),
        answer ("bronk-pixel-ratio", 9), answer ("bronk-pixel-ratio", std::numeric_limits<double>::quiet_NaN()),
        juce::var (juce::Array<juce::var> { "bronk-pixel-ratio" }),
    };
    for (const auto& v : wrong)
        EXPECT_FALSE (size::pixelRatioFrom (v).has_value()) << juce::JSON::toString (v, true);
}

TEST (EditorSize, StoredWidthsAreClampedOrIgnored)
{
    const std::pair<juce::var, std::optional<int>> cases[] = {
        { "800", 800 }, { " 900 ", 900 }, { "900.6", 901 }, { "100", size::minWidth }, { "-3", size::minWidth },
        { "5000", size::maxWidth }, { "1e3", 1000 }, { 700, 700 }, { 3000.0, size::maxWidth },
        { "", std::nullopt }, { "abc", std::nullopt }, { "800px", std::nullopt }, { "1e400", std::nullopt },
        { "nan", std::nullopt }, { "--1", std::nullopt }, { juce::var(), std::nullopt }, { true, std::nullopt },
        { std::numeric_limits<double>::infinity(), std::nullopt },
    };
    for (const auto& [stored, width] : cases)
        EXPECT_EQ (size::widthFrom (stored), width) << stored.toString();
}
