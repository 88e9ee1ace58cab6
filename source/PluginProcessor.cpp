#include "PluginProcessor.h"

#include "editor/WebUiEditor.h"
#include "shared/NoteLadder.h"
#include "shared/OsGlobalLink.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Logarithmic mapping: equal knob travel gives equal ratios. Plain values stay
// continuous (no grid), only clamped to the range. Worked in double so that the
// defaults survive the trip through the normalised value exactly.
juce::NormalisableRange<float> logRange (float start, float end)
{
    return { start, end,
             [] (float s, float e, float q)
             {
                 return static_cast<float> (s * std::pow (static_cast<double> (e) / s, static_cast<double> (juce::jlimit (0.0f, 1.0f, q))));
             },
             [] (float s, float e, float v)
             {
                 const auto q = std::log (std::max (static_cast<double> (v), static_cast<double> (s)) / s) / std::log (static_cast<double> (e) / s);
                 return static_cast<float> (juce::jlimit (0.0, 1.0, q));
             } };
}

juce::NormalisableRange<float> linearRange (float start, float end)
{
    return { start, end, 0.01f, 1.0f };
}

void addSwitch (Layout& layout, const char* id, const char* name, bool defaultOn)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultOn));
}

void addContinuous (Layout& layout, const char* id, const char* name,
                    juce::NormalisableRange<float> range, float defaultValue, const char* label)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, 1 }, name, range, defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (label)));
}

void addChoice (Layout& layout, const char* id, const char* name, juce::StringArray choices, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}
} // namespace

BronkProcessor::BronkProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterTree (*this, nullptr, "PARAMS", makeLayout())
{
    rq::OsGlobalLink::instance();
    startTimer (1000);
}

BronkProcessor::~BronkProcessor() = default;

juce::StringArray BronkProcessor::freqChoices()
{
    juce::StringArray list;
    for (int i = 0; i < rq::tune::numNotes; ++i)
        list.add (rq::tune::labelForIndex (i));
    return list;
}

juce::AudioProcessorValueTreeState::ParameterLayout BronkProcessor::makeLayout()
{
    Layout layout;
    addSwitch (layout, "engaged", "Engaged", true);
    addSwitch (layout, "bronkOn", "Bronk On", true);
    addContinuous (layout, "bronkLevel", "Bronk Level", linearRange (-24.0f, 12.0f), -3.0f, "dB");
    addContinuous (layout, "bronkDecay", "Bronk Decay", logRange (50.0f, 2000.0f), 280.0f, "ms");
    addSwitch (layout, "thudOn", "Thud On", true);
    addChoice (layout, "thudRatio", "Thud Register", { "5th down", "5th up" }, 1);
    addContinuous (layout, "thudLevel", "Thud Level", linearRange (-24.0f, 12.0f), -3.0f, "dB rel");
    addContinuous (layout, "thudDecay", "Thud Decay", logRange (20.0f, 1000.0f), 140.0f, "ms");
    addSwitch (layout, "thwackOn", "Thwack On", true);
    addChoice (layout, "thwackNoise", "Thwack Noise", { "PINK", "WHITE" }, 0);
    addContinuous (layout, "thwackLevel", "Thwack Level", linearRange (-48.0f, 0.0f), -12.0f, "dB");
    addContinuous (layout, "thwackDecay", "Thwack Decay", logRange (5.0f, 1000.0f), 18.0f, "ms");
    addContinuous (layout, "thwackHpf", "Thwack HPF", logRange (500.0f, 8000.0f), 1200.0f, "Hz");
    addChoice (layout, "freq", "Freq", freqChoices(), 7);
    addChoice (layout, "pitch", "Pitch", { "440", "432" }, 0);
    addSwitch (layout, "track", "Track", false);
    addContinuous (layout, "drop", "Drop", linearRange (0.0f, 24.0f), 7.0f, "st");
    addContinuous (layout, "sens", "Sens", linearRange (0.0f, 100.0f), 50.0f, "");
    addChoice (layout, "source", "Source", { "REPLACE", "ADD" }, 0);
    addSwitch (layout, "solo", "Solo", false);
    addContinuous (layout, "mix", "Mix", linearRange (0.0f, 100.0f), 100.0f, "%");
    addContinuous (layout, "output", "Output", linearRange (-24.0f, 12.0f), 0.0f, "dB");
    addChoice (layout, "osLive", "OS Live", { "Off", "2x", "4x", "8x", "16x" }, 2);
    addChoice (layout, "osRender", "OS Render", { "Off", "2x", "4x", "8x", "16x", "32x", "64x", "128x" }, 3);
    addSwitch (layout, "osGlobal", "OS Global", false);
    return layout;
}

//==============================================================================
void BronkProcessor::prepareToPlay (double, int)
{
    setLatencySamples (0);
}

void BronkProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
}

void BronkProcessor::reset()
{
}

double BronkProcessor::getTailLengthSeconds() const
{
    const auto decay = [this] (const char* id) { return parameterTree.getRawParameterValue (id)->load(); };
    return 2.0 * std::max ({ decay ("bronkDecay"), decay ("thudDecay"), decay ("thwackDecay") }) * 0.001;
}

//==============================================================================
juce::AudioProcessorEditor* BronkProcessor::createEditor()
{
    return new WebUiEditor (*this);
}

bool BronkProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

//==============================================================================
void BronkProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameterTree.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BronkProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameterTree.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    // "skin" entries came from an older editor and must not travel on.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).getProperty ("id").toString() == "skin")
            tree.removeChild (i, nullptr);

    // A parameter the state does not mention keeps its current value. Left to itself
    // the tree would give it a fresh child without a value, which resets it to its
    // default, so it gets its child here, in ascending order of ID, as it would there.
    std::vector<juce::RangedAudioParameter*> missing;
    for (auto* param : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            if (! tree.getChildWithProperty ("id", ranged->getParameterID()).isValid())
                missing.push_back (ranged);

    std::sort (missing.begin(), missing.end(),
               [] (auto* a, auto* b) { return a->getParameterID().compare (b->getParameterID()) < 0; });

    for (auto* param : missing)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", param->getParameterID(), nullptr);
        child.setProperty ("value", param->convertFrom0to1 (param->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }

    parameterTree.replaceState (tree);
}

void BronkProcessor::timerCallback()
{
    rq::OsGlobalLink::instance().poll();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BronkProcessor();
}
