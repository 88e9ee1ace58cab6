#include "shared/FiniteParameters.h"

#include "shared/NumberText.h"

#include <algorithm>
#include <cmath>

namespace rq
{
namespace
{
// JUCE's own getValue and setValue are public only through the base class. A value
// set here comes back through valueChanged, as a number.
float normalisedValueOf (const juce::AudioProcessorParameter& p) noexcept { return p.getValue(); }
void setNormalised (juce::AudioProcessorParameter& p, float normalised) noexcept { p.setValue (normalised); }
} // namespace

FiniteFloatParameter::FiniteFloatParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                            juce::NormalisableRange<float> valueRange, float defaultValue,
                                            const juce::AudioParameterFloatAttributes& attributes)
    : AudioParameterFloat (id, parameterName, std::move (valueRange), defaultValue, attributes)
{
}

void FiniteFloatParameter::valueChanged (float newValue)
{
    if (std::isnan (newValue))
        setNormalised (*this, convertTo0to1 (0.0f));
}

float FiniteFloatParameter::getValueForText (const juce::String& text) const
{
    double v = text::leadingNumber (text);
    if (! std::isfinite (v))
        v = 0.0;
    return convertTo0to1 (static_cast<float> (std::clamp (v, static_cast<double> (range.start), static_cast<double> (range.end))));
}

FiniteBoolParameter::FiniteBoolParameter (const juce::ParameterID& id, const juce::String& parameterName, bool defaultValue)
    : AudioParameterBool (id, parameterName, defaultValue)
{
}

void FiniteBoolParameter::valueChanged (bool on)
{
    const float canonical = on ? 1.0f : 0.0f; // NaN is off
    if (normalisedValueOf (*this) != canonical)
        setNormalised (*this, canonical);
}

FiniteChoiceParameter::FiniteChoiceParameter (const juce::ParameterID& id, const juce::String& parameterName,
                                              const juce::StringArray& choiceTexts, int defaultIndex)
    : AudioParameterChoice (id, parameterName, choiceTexts, defaultIndex)
{
}

void FiniteChoiceParameter::valueChanged (int index)
{
    if (index < 0 || index >= choices.size())
        setNormalised (*this, 0.0f);
}
} // namespace rq
