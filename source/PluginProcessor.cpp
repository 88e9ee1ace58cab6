#include "PluginProcessor.h"

#include "dsp/OutputGuard.h"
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
BronkProcessor::ParamValues::ParamValues (juce::AudioProcessorValueTreeState& tree)
{
    const auto get = [&tree] (const char* id)
    {
        auto* value = tree.getRawParameterValue (id);
        jassert (value != nullptr);
        return value;
    };
    engaged = get ("engaged");
    bronkOn = get ("bronkOn");
    bronkLevel = get ("bronkLevel");
    bronkDecay = get ("bronkDecay");
    thudOn = get ("thudOn");
    thudRatio = get ("thudRatio");
    thudLevel = get ("thudLevel");
    thudDecay = get ("thudDecay");
    thwackOn = get ("thwackOn");
    thwackNoise = get ("thwackNoise");
    thwackLevel = get ("thwackLevel");
    thwackDecay = get ("thwackDecay");
    thwackHpf = get ("thwackHpf");
    freq = get ("freq");
    pitch = get ("pitch");
    track = get ("track");
    drop = get ("drop");
    sens = get ("sens");
    source = get ("source");
    solo = get ("solo");
    mix = get ("mix");
    output = get ("output");
}

void BronkProcessor::pushParamsToDsp() noexcept
{
    const auto& v = paramValues;
    const auto read = [] (const std::atomic<float>* p) { return p->load (std::memory_order_acquire); };
    const auto isOn = [&read] (const std::atomic<float>* p) { return read (p) >= 0.5f; };
    const auto choice = [&read] (const std::atomic<float>* p) { return static_cast<int> (read (p)); };

    rq::BronkEngine::Params p;
    p.engaged = isOn (v.engaged);
    p.bronkLevelDb = read (v.bronkLevel);
    p.bronkDecayMs = read (v.bronkDecay);
    p.thudLevelDb = read (v.thudLevel);
    p.thudDecayMs = read (v.thudDecay);
    p.thwackLevelDb = read (v.thwackLevel);
    p.thwackDecayMs = read (v.thwackDecay);
    p.thwackHpfHz = read (v.thwackHpf);
    const int note = std::clamp (choice (v.freq), 0, rq::tune::numNotes - 1);
    p.freqHz = static_cast<float> (rq::tune::frequencyForIndex (note, choice (v.pitch) > 0 ? 432.0 : 440.0));
    p.track = isOn (v.track);
    p.dropSemitones = read (v.drop);
    p.sens = read (v.sens);
    p.replace = choice (v.source) == 0;
    p.solo = isOn (v.solo);
    p.mixPercent = read (v.mix);
    p.outputDb = read (v.output);
    p.bronkOn = isOn (v.bronkOn);
    p.thudOn = isOn (v.thudOn);
    p.thwackOn = isOn (v.thwackOn);
    p.thudRatio = choice (v.thudRatio) == 0 ? 0.75 : 1.5;
    p.whiteNoise = choice (v.thwackNoise) == 1;
    engine.setParams (p);
}

void BronkProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // A host that announces no usable rate gets the engine's construction rate.
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
        sampleRate = 48000.0;

    const auto scratchSize = static_cast<size_t> (std::max (samplesPerBlock, 16));
    scratchA.assign (scratchSize, 0.0f);
    scratchB.assign (scratchSize, 0.0f);

    rq::engine::prepare (engine, sampleRate);

    // First with the record the engine holds, then with the host's current values.
    engine.setParams (engine.params);
    rq::engine::snapControls (engine);
    engine.updateFilters (true, 1);

    rq::engine::clear (engine);

    pushParamsToDsp();
    rq::engine::snapControls (engine);
    engine.updateFilters (true, 1);

    setLatencySamples (0);
}

void BronkProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;
    const rq::OutputGuard::Scope guard (*this, buffer);

    const auto input = getBusBuffer (buffer, true, 0);
    auto output = getBusBuffer (buffer, false, 0);
    const int n = buffer.getNumSamples();
    if (n < 1 || input.getNumChannels() < 1 || output.getNumChannels() < 1)
        return;

    // Only a block longer than announced grows the scratch on the audio thread.
    if (static_cast<size_t> (n) > scratchA.size())
    {
        scratchA.resize (static_cast<size_t> (n), 0.0f);
        scratchB.resize (static_cast<size_t> (n), 0.0f);
    }

    pushParamsToDsp();

    const int rightIn = input.getNumChannels() > 1 ? 1 : 0;
    std::copy_n (input.getReadPointer (0), n, scratchA.data());
    std::copy_n (input.getReadPointer (rightIn), n, scratchB.data());

    const bool stereoOut = output.getNumChannels() >= 2;
    const float* inR = stereoOut ? scratchB.data() : scratchA.data();
    float* outR = stereoOut ? output.getWritePointer (1) : scratchB.data(); // mono: right result discarded
    rq::engine::process (engine, scratchA.data(), inR, output.getWritePointer (0), outR, n);
}

void BronkProcessor::reset()
{
    rq::engine::clear (engine);
}

double BronkProcessor::getTailLengthSeconds() const
{
    const auto& v = paramValues;
    const double longest = std::max ({ v.bronkDecay->load(), v.thudDecay->load(), v.thwackDecay->load() });
    return 2.0 * longest * 0.001;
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
