// A state block from outside: restored, then a kick is played, then the state is
// saved and reloaded into a fresh instance, which must take the same values and
// save the same bytes. The same block as a file given to bronk-render's --state
// must set the same values. Input starting with "VC2!" is the whole block; any
// other is the XML text of a block with a correct header, so most inputs reach the
// parser.

#include "PluginProcessor.h"
#include "RenderJob.h"
#include "fuzz/FuzzSupport.h"
#include "support/Signals.h"

#include <cmath>
#include <cstring>

namespace
{
std::vector<float> values (BronkProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

juce::MemoryBlock save (BronkProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::File stateFile;
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    stateFile = juce::File::createTempFile (".state");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    juce::MemoryBlock block;
    if (size >= 4 && std::memcmp (data, "VC2!", 4) == 0)
    {
        block.append (data, size);
    }
    else
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (size));
        out.write (data, size);
        out.writeByte (0);
    }

    // The renderer reads the block from a file, through its own check of the text.
    BronkProcessor rendered;
    {
        stateFile.replaceWithData (block.getData(), block.getSize());
        RenderOptions options;
        options.state = stateFile;
        applySettings (rendered, options);
    }

    BronkProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 128);
    p.prepareToPlay (48000.0, 128);
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    for (auto* param : p.getParameters())
        fuzz::require (std::isfinite (param->getValue()) && param->getValue() >= 0.0f && param->getValue() <= 1.0f,
                       "a restored value is a number within the range");
    fuzz::require (values (rendered) == values (p), "the renderer's --state sets what the plug-in restores");

    static const auto kick = signals::ringingHits (48000.0, 1, 0.005, 60.0, 0.8, 0.02);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos + 128 <= kick.size() && pos < 1024; pos += 128)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, kick.data() + pos, 128);
        p.processBlock (buffer, midi);
        fuzz::require (buffer.getMagnitude (0, 128) <= 1000.0f, "the output stays within the guard's bounds");
    }

    const auto saved = save (p);
    BronkProcessor reloaded;
    reloaded.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    fuzz::require (values (reloaded) == values (p), "a saved state reloads to the same values");
    fuzz::require (fuzz::sameBytes (save (reloaded), saved), "a reloaded state saves the same bytes");
    return 0;
}
