#include "processor/AudioPathFixture.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Values from outside that are not numbers, not finite, absurd or not text of a
// number, through both doors a value comes in by: a restored state and the host's
// parameter interface. Whatever comes in, the plug-in keeps playing and what it
// saves reloads as it is.
namespace
{
constexpr double fs = 48000.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct Input
{
    const char* text;
    bool isNumber;
    float number;
};

const Input inputs[] = { { "nan", true, notANumber }, { "inf", true, inf }, { "-inf", true, -inf }, { "1e30", true, 1e30f },
                         { "-1e30", true, -1e30f }, { "abc", false, 0.0f }, { "", false, 0.0f } };

constexpr juce::uint32 magic = 0x21324356;

juce::MemoryBlock stateWith (const juce::String& id, const juce::String& value)
{
    const auto xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"" + id + "\" value=\"" + value + "\"/></PARAMS>";
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) magic);
    out.writeInt ((int) xml.getNumBytesAsUTF8());
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

std::vector<float> normalisedValues (BronkProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

float plain (BronkProcessor& p, const juce::String& id) { return p.parameterTree.getRawParameterValue (id)->load(); }

// The plain value a parameter ends at when given x: clamped, snapped.
float legal (juce::RangedAudioParameter& param, float x) { return param.convertFrom0to1 (param.convertTo0to1 (x)); }

float peak (const std::vector<float>& x)
{
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::abs (v));
    return p;
}

// Every value finite; a kick comes out finite and audible; the saved state reloads
// into another instance as the same values.
void expectPlaysAndReloads (BronkProcessor& p, const std::string& what)
{
    for (auto* param : p.getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        ASSERT_TRUE (std::isfinite (param->getValue()) && std::isfinite (plain (p, id))) << what << ": " << id;
    }

    AudioPathFixture f (2, fs, 256, &p);
    f.prepare();
    const auto kick = signals::ringingHits (fs, 2, 0.25, 60.0, 0.8, 0.08);
    const auto out = f.run ({ kick, kick });
    for (const auto& channel : out)
    {
        for (float x : channel)
            ASSERT_TRUE (std::isfinite (x)) << what;
        EXPECT_GT (peak (channel), 0.01f) << what << ": silent";
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    BronkProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (normalisedValues (reloaded), normalisedValues (p)) << what;
}
} // namespace

// The state rule: text that is not a finite number reads as 0, then everything is
// clamped to the range (and snapped, as any restored value is).
TEST (OutsideValues, ThroughAStateEveryParameterReadsAsARuleSays)
{
    const BronkProcessor reference;
    for (auto* param : reference.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        for (const auto& in : inputs)
        {
            BronkProcessor p;
            auto& ranged = *p.parameterTree.getParameter (id);
            const auto block = stateWith (id, in.text);
            p.setStateInformation (block.getData(), (int) block.getSize());

            const float read = in.isNumber && std::isfinite (in.number) ? in.number : 0.0f;
            const auto what = (id + " = \"" + in.text + "\" from a state").toStdString();
            EXPECT_EQ (plain (p, id), legal (ranged, read)) << what;
            expectPlaysAndReloads (p, what);
        }
    }
}

// The host rule is the state's: a normalised value that is not a number reads as 0
// before clamping (JUCE itself clamps infinities to the range's ends), and so does
// a text that is not a finite number; other text reads as the parameter's own text
// conversion says.
TEST (OutsideValues, ThroughTheHostEveryParameterKeepsANumber)
{
    const BronkProcessor reference;
    for (auto* param : reference.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        for (const auto& in : inputs)
        {
            for (const bool asText : { false, true })
            {
                if (! asText && ! in.isNumber)
                    continue;

                BronkProcessor p;
                auto& ranged = *p.parameterTree.getParameter (id);
                ranged.setValueNotifyingHost (0.25f); // somewhere other than the default and 0

                // A host sets a value as JUCE's wrappers do: setValue, then the listeners.
                const float normalised = asText ? ranged.getValueForText (in.text) : in.number;
                ranged.setValueNotifyingHost (normalised);

                const auto what = (id + " = " + (asText ? "text " : "") + "\"" + in.text + "\" from the host").toStdString();
                const auto& range = ranged.getNormalisableRange();
                if (! asText)
                    EXPECT_EQ (plain (p, id), legal (ranged, std::isnan (in.number) ? 0.0f : in.number > 0 ? range.end : range.start)) << what;
                if (asText && dynamic_cast<juce::AudioParameterFloat*> (&ranged) != nullptr)
                {
                    const auto read = static_cast<float> (juce::String (in.text).getDoubleValue()); // JUCE's own reading of these
                    EXPECT_EQ (plain (p, id), legal (ranged, std::isfinite (read) ? read : 0.0f)) << what;
                }
                expectPlaysAndReloads (p, what);
            }
        }
    }
}

// Whatever reached a parameter's value, the engine gets a finite value in range (the
// last good one for a value that is not a number) and the tail stays finite. No
// writer can leave such a value any more; this is the audio path's own guard.
TEST (OutsideValues, TheEngineAndTheTailNeverSeeANonFiniteValue)
{
    const BronkProcessor reference;
    for (auto* param : reference.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
        for (const float bad : { notANumber, inf, -inf })
        {
            BronkProcessor p;
            AudioPathFixture f (2, fs, 256, &p);
            f.prepare();
            const auto recordBefore = p.getEngine().params;

            p.parameterTree.getRawParameterValue (id)->store (bad);
            const auto what = (id + " holding " + juce::String (bad)).toStdString();
            EXPECT_TRUE (std::isfinite (p.getTailLengthSeconds()) && p.getTailLengthSeconds() > 0.0) << what;

            const auto kick = signals::ringingHits (fs, 2, 0.25, 60.0, 0.8, 0.08);
            const auto out = f.run ({ kick, kick });
            EXPECT_GT (peak (out[0]), 0.01f) << what << ": silent";

            const auto& r = p.getEngine().params;
            for (const double x : { (double) r.bronkLevelDb, (double) r.bronkDecayMs, (double) r.thudLevelDb, (double) r.thudDecayMs,
                                    (double) r.thwackLevelDb, (double) r.thwackDecayMs, (double) r.thwackHpfHz, (double) r.freqHz,
                                    (double) r.dropSemitones, (double) r.sens, (double) r.mixPercent, (double) r.outputDb, r.thudRatio })
                EXPECT_TRUE (std::isfinite (x)) << what;

            if (std::isnan (bad))
            {
                EXPECT_EQ (r.mixPercent, recordBefore.mixPercent) << what;
                EXPECT_EQ (r.outputDb, recordBefore.outputDb) << what;
                EXPECT_EQ (r.freqHz, recordBefore.freqHz) << what;
                EXPECT_EQ (r.engaged, recordBefore.engaged) << what;
                EXPECT_EQ (r.solo, recordBefore.solo) << what;
            }
        }
    }
}
