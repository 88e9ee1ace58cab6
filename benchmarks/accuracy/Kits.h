#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace rq::accuracy
{
enum class DrumKind { kick, tom, snare };

const char* nameOf (DrumKind kind) noexcept;

// One velocity layer of an instrument: the file played for velocities in [low, high].
struct Layer
{
    juce::File file;
    float low = 0.0f, high = 1.0f;
    std::uint64_t content = 0; // a hash of the file's bytes: kits share recordings under other names
};

struct Instrument
{
    juce::String name;
    DrumKind kind = DrumKind::kick;
    std::vector<Layer> layers; // softest first
};

struct Kit
{
    juce::String name; // the kit's folder name
    juce::File folder;
    std::vector<Instrument> instruments; // kicks, toms and snares only, in the kit's order
};

namespace kits
{
// Where Debian's hydrogen-drumkits and hydrogen-data put their kits.
juce::File standardFolder();

// A kick, tom or snare from an instrument's name; a name that says nothing
// either way (a number, a note, "Sample: ...") defers to its first sample's file
// name. Anything else (hats, cymbals, sticks, rolls, hand drums) is nothing.
std::optional<DrumKind> classify (const juce::String& instrumentName, const juce::String& fileName);

// The kicks, toms and snares of one kit, from its drumkit.xml (every layout that
// Hydrogen has written: one file per instrument, layers under the instrument, or
// layers under a component).
// Layers whose file is missing are left out, instruments without layers too.
std::optional<Kit> read (const juce::File& kitFolder, juce::String& error);

// Every kit in the folder (sorted by name), or an error naming what is missing.
// A kit whose recordings all came earlier under another kit's name is left out
// and named in `repeats`.
std::vector<Kit> findAll (const juce::File& folder, const juce::StringArray& only, juce::String& error,
                          juce::StringArray& repeats);

// The instruments of one kind.
std::vector<const Instrument*> ofKind (const Kit& kit, DrumKind kind);

// The layer Hydrogen would play at this velocity (0..1).
const Layer& layerFor (const Instrument& instrument, float velocity);
} // namespace kits
} // namespace rq::accuracy
