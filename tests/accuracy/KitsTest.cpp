#include "Kits.h"
#include "Sound.h"

#include <gtest/gtest.h>

#include <optional>

using rq::accuracy::DrumKind;
namespace kits = rq::accuracy::kits;

TEST (AccuracyKits, ClassifiesKicksTomsAndSnaresByNameThenFile)
{
    struct Case
    {
        const char* name;
        const char* file;
        std::optional<DrumKind> kind;
    };
    const Case cases[] {
        { "Kick", "86335__zgump__tom-0105.wav", DrumKind::kick }, // the name wins over the file
        { "BassDrum", "BD_08.aiff", DrumKind::kick },
        { "c3 - bass drum 1", "beats_06-38.flac", DrumKind::kick },
        { "Pearl Kick", "PearlKick-Hard.wav", DrumKind::kick },
        { "Kick Ring", "EE_Kick_Ring.flac", DrumKind::kick },
        { "Floor Tom", "TM2_08.aiff", DrumKind::tom },
        { "tomhi2", "tom-hi-1.flac", DrumKind::tom },
        { "Tom Low (Tama Superstar 16\")", "TomLow-0.wav", DrumKind::tom },
        { "Snare Rimshot", "SnareRimshot-Hard.wav", DrumKind::snare },
        { "17", "bd_04.flac", DrumKind::kick },
        { "redo super opaco", "snare-opaque-2mics_normal-shot1.flac", DrumKind::snare },
        { "", "ft_01.flac", DrumKind::tom },
        { "Snare Roll", "SN3_04.aiff", std::nullopt },
        { "Pearl Side Stick", "PearlSideStick-Hard.wav", std::nullopt },
        { "Rim Click (Pearl Free Floating Maple 14x3.5)", "RimClick-0.wav", std::nullopt },
        { "Djembe1 Bass", "Djembe1 Bass.wav", std::nullopt },
        { "Hat Ring 1", "EE_Hat_Ring_1.flac", std::nullopt },
        { "Hi-Hat Closed", "HiHatClosed-0.wav", std::nullopt },
        { "Drum 1", "EE_Drum_1.flac", std::nullopt },
        { "Sample: beats_06-16.flac", "beats_06-16.flac", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (kits::classify (c.name, c.file), c.kind) << "\"" << c.name << "\", " << c.file;
}

namespace
{
// A folder of kits written in each of Hydrogen's layouts, with tiny recordings.
struct KitFolder
{
    juce::TemporaryFile temp { "kits" };
    juce::File root = temp.getFile();

    KitFolder() { root.createDirectory(); }
    ~KitFolder() { root.deleteRecursively(); }

    juce::File sample (const juce::String& kit, const juce::String& name, float value)
    {
        const auto f = root.getChildFile (kit).getChildFile (name);
        f.getParentDirectory().createDirectory();
        rq::accuracy::sound::writeWav (f, { 0.0f, value, -value, 0.0f }, 44100.0);
        return f;
    }

    void kit (const juce::String& name, const juce::String& instruments)
    {
        root.getChildFile (name).createDirectory();
        root.getChildFile (name).getChildFile ("drumkit.xml")
            .replaceWithText ("<?xml version=\"1.0\"?>\n<drumkit_info xmlns=\"http://www.hydrogen-music.org/drumkit\">"
                              "<name>" + name + "</name><instrumentList>" + instruments + "</instrumentList></drumkit_info>");
    }
};
} // namespace

TEST (AccuracyKits, ReadsEveryLayoutAndLeavesOutRepeatedKits)
{
    KitFolder f;
    // Layers under components, loudest listed first; a hat; a snare whose file is missing.
    f.sample ("Alpha", "kick-hard.wav", 0.9f);
    f.sample ("Alpha", "kick-soft.wav", 0.3f);
    f.sample ("Alpha", "hat.wav", 0.5f);
    f.kit ("Alpha", "<instrument><name>Kick</name><instrumentComponent>"
                    "<layer><filename>kick-hard.wav</filename><min>0.5</min><max>1</max></layer>"
                    "<layer><filename>kick-soft.wav</filename><min>0</min><max>0.49</max></layer>"
                    "</instrumentComponent></instrument>"
                    "<instrument><name>Closed HH</name><layer><filename>hat.wav</filename></layer></instrument>"
                    "<instrument><name>Snare</name><layer><filename>gone.wav</filename></layer></instrument>");
    // One file per instrument, no layers.
    f.sample ("Beta", "bd1.wav", 0.8f);
    f.sample ("Beta", "tom2_1.wav", 0.7f);
    f.kit ("Beta", "<instrument><filename>bd1.wav</filename><name>Kick</name></instrument>"
                   "<instrument><filename>tom2_1.wav</filename><name>Tom Low</name></instrument>");
    // Layers right under the instrument, named by number only.
    f.sample ("Delta", "sd_01.wav", 0.6f);
    f.kit ("Delta", "<instrument><name>17</name><layer><filename>sd_01.wav</filename></layer></instrument>");
    // Alpha's recordings again under other names.
    f.sample ("Gamma", "k1.wav", 0.9f);
    f.sample ("Gamma", "k2.wav", 0.3f);
    f.kit ("Gamma", "<instrument><name>Kick</name><layer><filename>k1.wav</filename></layer>"
                    "<layer><filename>k2.wav</filename></layer></instrument>");
    // Nothing of use.
    f.sample ("Hands", "clap.wav", 0.4f);
    f.kit ("Hands", "<instrument><name>Hand Clap</name><layer><filename>clap.wav</filename></layer></instrument>");

    juce::String error;
    juce::StringArray repeats;
    const auto found = kits::findAll (f.root, {}, error, repeats);
    EXPECT_TRUE (error.isEmpty()) << error;
    ASSERT_EQ (found.size(), 3u);
    EXPECT_EQ (repeats, juce::StringArray ({ "Gamma" }));

    const auto& alpha = found[0];
    EXPECT_EQ (alpha.name, "Alpha");
    ASSERT_EQ (alpha.instruments.size(), 1u);
    const auto& kick = alpha.instruments[0];
    ASSERT_EQ (kick.layers.size(), 2u);
    EXPECT_EQ (kick.layers[0].file.getFileName(), "kick-soft.wav"); // softest first
    EXPECT_EQ (kits::layerFor (kick, 0.2f).file.getFileName(), "kick-soft.wav");
    EXPECT_EQ (kits::layerFor (kick, 0.495f).file.getFileName(), "kick-soft.wav"); // in the gap: the nearest
    EXPECT_EQ (kits::layerFor (kick, 0.9f).file.getFileName(), "kick-hard.wav");

    EXPECT_EQ (found[1].name, "Beta");
    ASSERT_EQ (found[1].instruments.size(), 2u);
    EXPECT_EQ (found[1].instruments[1].kind, DrumKind::tom);
    EXPECT_EQ (found[2].name, "Delta");
    ASSERT_EQ (found[2].instruments.size(), 1u);
    EXPECT_EQ (found[2].instruments[0].kind, DrumKind::snare);

    repeats.clear();
    EXPECT_EQ (kits::findAll (f.root, { "Beta" }, error, repeats).size(), 1u);
    EXPECT_TRUE (kits::findAll (f.root, { "Nowhere" }, error, repeats).empty());
    EXPECT_TRUE (error.contains ("Nowhere")) << error;
}

TEST (AccuracyKits, MissingKitsNameThePackages)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto missing = temp.getNonexistentChildFile ("no-kits", "");
    const auto empty = temp.getNonexistentChildFile ("empty-kits", "");
    empty.createDirectory();
    for (const auto& folder : { missing, empty })
    {
        juce::String error;
        juce::StringArray repeats;
        EXPECT_TRUE (kits::findAll (folder, {}, error, repeats).empty());
        EXPECT_TRUE (error.contains ("hydrogen-drumkits") && error.contains ("hydrogen-data")) << error;
    }
    empty.deleteRecursively();
}
