#include "shared/Oversampling.h"

// Minimal form: the full conversions replace this.
namespace rq::os
{
int tokenToIndex (const juce::String&) { return 0; }
juce::String indexToToken (const juce::String& choiceText) { return choiceText; }
juce::String liveToken (int) { return "Off"; }
juce::String renderToken (int) { return "Off"; }
} // namespace rq::os
