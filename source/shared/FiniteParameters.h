#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// JUCE's three kinds of parameter, except that a value that is not a number never
// takes hold: it reads as 0 and is clamped into the range, as in a restored state.
// Hosts and the editor hand parameters normalised values; JUCE clamps an infinity
// into the range but lets NaN through to the plain value (and a switch keeps any
// value it is given), where the engine, the tail length and the saved state would
// all read it.
namespace rq
{
class FiniteFloatParameter final : public juce::AudioParameterFloat
{
public:
    FiniteFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                          juce::NormalisableRange<float> range, float defaultValue,
                          const juce::AudioParameterFloatAttributes& attributes);

private:
    void valueChanged (float newValue) override;

    // A host's text: the number it starts with, as JUCE reads it but safe on any
    // text; one that is not finite ("nan", "inf", an exponent too large) reads as 0.
    float getValueForText (const juce::String& text) const override;
};

// Keeps 0 or 1: JUCE's switch would keep and report back 0.25, 1e30 or NaN.
class FiniteBoolParameter final : public juce::AudioParameterBool
{
public:
    FiniteBoolParameter (const juce::ParameterID& id, const juce::String& parameterName, bool defaultValue);

private:
    void valueChanged (bool on) override;
};

// JUCE's choice rounds NaN to an index itself, usually the first, but from a NaN
// with a payload to any integer at all; an index outside the list reads as 0.
class FiniteChoiceParameter final : public juce::AudioParameterChoice
{
public:
    FiniteChoiceParameter (const juce::ParameterID& id, const juce::String& parameterName,
                           const juce::StringArray& choiceTexts, int defaultIndex);

private:
    void valueChanged (int index) override;
};
} // namespace rq
