#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace render
{
// Sets a parameter from text in its plain unit ("-6", "280"), a switch word
// ("on", "off"), or a choice text ("E1", "ADD"); returns an error message, or
// an empty string on success. Out-of-range numbers are refused, not clamped.
juce::String setFromText (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& text);
} // namespace render
