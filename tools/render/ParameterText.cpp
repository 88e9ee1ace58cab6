#include "ParameterText.h"

#include <cmath>
#include <cstdlib>

namespace render
{
namespace
{
bool parseNumber (const juce::String& text, double& value)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

juce::String knownIds (juce::AudioProcessorValueTreeState& tree)
{
    juce::StringArray ids;
    for (auto* p : tree.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            ids.add (withId->getParameterID());
    return ids.joinIntoString (", ");
}
} // namespace

juce::String setFromText (juce::AudioProcessorValueTreeState& tree, const juce::String& id, const juce::String& text)
{
    auto* param = tree.getParameter (id);
    if (param == nullptr)
        return "unknown parameter \"" + id + "\"; known: " + knownIds (tree);

    const auto t = text.trim();
    float plain = 0.0f;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
    {
        int index = -1;
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (t))
                index = i;
        if (index < 0)
            return "bad value \"" + t + "\" for " + id + "; choose one of: " + choice->choices.joinIntoString (", ");
        plain = static_cast<float> (index);
    }
    else if (dynamic_cast<juce::AudioParameterBool*> (param) != nullptr)
    {
        if (t.equalsIgnoreCase ("on") || t.equalsIgnoreCase ("true") || t.equalsIgnoreCase ("yes") || t == "1")
            plain = 1.0f;
        else if (t.equalsIgnoreCase ("off") || t.equalsIgnoreCase ("false") || t.equalsIgnoreCase ("no") || t == "0")
            plain = 0.0f;
        else
            return "bad value \"" + t + "\" for " + id + "; use on or off";
    }
    else if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
    {
        const auto& range = ranged->getNormalisableRange();
        double v = 0.0;
        if (! parseNumber (t, v) || v < range.start || v > range.end)
            return "bad value \"" + t + "\" for " + id + "; give a number from " + juce::String (range.start)
                 + " to " + juce::String (range.end);
        plain = static_cast<float> (v);
    }
    else
    {
        return "parameter \"" + id + "\" cannot be set from text";
    }

    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
    ranged->setValueNotifyingHost (ranged->convertTo0to1 (plain));
    return {};
}
} // namespace render
