#pragma once

#include <juce_core/juce_core.h>

// Oversampling index and its two text forms: parameter choice texts ("4x") and the
// page's tokens ("4×", with the multiplication sign).
namespace rq::os
{
int tokenToIndex (const juce::String& text);
juce::String indexToToken (const juce::String& choiceText);
juce::String liveToken (int index);
juce::String renderToken (int index);
} // namespace rq::os
