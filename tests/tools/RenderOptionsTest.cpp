// The command line of bronk-render, parsed and planned without rendering.

#include "RenderOptions.h"
#include "RenderPlan.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

namespace
{
RenderOptions parse (const std::vector<const char*>& args)
{
    juce::StringArray list;
    for (const auto* a : args)
        list.add (a);
    return RenderOptions::parse (list);
}

TEST (RenderOptions, ReadsBothFormsAndTheirDefaults)
{
    const auto single = parse ({ "in.wav", "out.flac" });
    ASSERT_EQ (single.error, "");
    EXPECT_FALSE (single.severalFiles());
    EXPECT_EQ (single.inputs.size(), 1);
    EXPECT_EQ (single.output.getFileName(), "out.flac");
    EXPECT_EQ (single.note, 36);
    EXPECT_EQ (single.tempo, 120.0);
    EXPECT_EQ (single.blockSize, 512);
    EXPECT_TRUE (single.tail);
    EXPECT_FALSE (single.quiet);
    EXPECT_EQ (single.hitsMidi, juce::File());

    const auto batch = parse ({ "a.wav", "-q", "b.aiff", "--out-dir", "renders", "--jobs", "3", "--hits-midi", "midi",
                                "--note", "0", "--tempo", "92.5", "--", "-c.wav" });
    ASSERT_EQ (batch.error, "");
    EXPECT_TRUE (batch.severalFiles());
    ASSERT_EQ (batch.inputs.size(), 3);
    EXPECT_EQ (batch.inputs[2].getFileName(), "-c.wav") << "-- ends the options";
    EXPECT_EQ (batch.outDir.getFileName(), "renders");
    EXPECT_EQ (batch.jobs, 3);
    EXPECT_EQ (batch.note, 0);
    EXPECT_EQ (batch.tempo, 92.5);
    EXPECT_TRUE (batch.quiet);

    EXPECT_TRUE (parse ({ "--help" }).help);
    EXPECT_EQ (parse ({ "in.wav", "out.wav", "--hits-midi", "m.mid", "--note", "127", "--tempo", "999" }).error, "");
    EXPECT_EQ (parse ({ "in.wav", "out.wav", "--hits-midi", "m.mid", "--tempo", "20" }).error, "");
}

TEST (RenderOptions, RefusesWhatCannotBeUsed)
{
    const std::pair<std::vector<const char*>, const char*> cases[] {
        { { "in.wav", "out.wav", "--hits-midi", "m.mid", "--note", "128" }, "--note needs a MIDI note number from 0 to 127" },
        { { "in.wav", "out.wav", "--hits-midi", "m.mid", "--note", "36.5" }, "--note needs a MIDI note number" },
        { { "in.wav", "out.wav", "--hits-midi", "m.mid", "--note" }, "--note needs a MIDI note number" },
        { { "in.wav", "out.wav", "--hits-midi", "m.mid", "--tempo", "1e3" }, "--tempo needs beats per minute from 20 to 999" },
        { { "in.wav", "out.wav", "--hits-midi", "m.mid", "--tempo", "inf" }, "--tempo needs beats per minute" },
        { { "in.wav", "out.wav", "--hits-midi", "m.mid", "--tempo", "120bpm" }, "--tempo needs beats per minute" },
        { { "in.wav", "out.wav", "--note", "38" }, "--note applies to the MIDI file: add --hits-midi FILE" },
        { { "in.wav", "out.wav", "--block", "0" }, "--block needs a whole number from 1 to 8192" },
        { { "a.wav", "--out-dir", "o", "--jobs", "0" }, "--jobs needs a whole number from 1 to 64" },
        { { "a.wav", "b.wav", "c.wav" }, "several inputs need --out-dir DIR" },
        { { "a.wav" }, "expected an input and an output file" },
        { { "--out-dir", "o" }, "--out-dir needs at least one input file" },
        { { "in.wav", "out.wav", "--hits-csv" }, "--hits-csv needs a file" },
        { { "in.wav", "out.wav", "--set", "mix" }, "--set needs ID=VALUE" },
        { { "in.wav", "out.wav", "--loud" }, "unknown option --loud" },
    };
    for (const auto& [args, message] : cases)
        EXPECT_TRUE (parse (args).error.startsWith (message)) << message << "\n got: " << parse (args).error;
}

class RenderPlanning : public toolrun::FolderTest
{
protected:
    RenderOptions options (juce::StringArray args) const
    {
        for (auto& a : args)
            if (! a.startsWith ("-") && ! a.containsOnly ("0123456789."))
                a = dir.getChildFile (a).getFullPathName();
        return RenderOptions::parse (args);
    }
};

TEST_F (RenderPlanning, NamesEachInputsOutputsInTheFolders)
{
    const auto plan = RenderPlan::make (options ({ "k/kick.aif", "snare.flac", "tom.ogg", "--out-dir", "new/renders",
                                                   "--hits-csv", "new/csv" }));
    ASSERT_EQ (plan.error, "");
    ASSERT_EQ (plan.targets.size(), 3u);
    EXPECT_EQ (plan.targets[0].output, dir.getChildFile ("new/renders/kick-bronk.aif"));
    EXPECT_EQ (plan.targets[1].output, dir.getChildFile ("new/renders/snare-bronk.flac"));
    EXPECT_EQ (plan.targets[2].output, dir.getChildFile ("new/renders/tom-bronk.wav")) << "a format we do not write becomes WAV";
    EXPECT_EQ (plan.targets[1].csv, dir.getChildFile ("new/csv/snare.csv"));
    EXPECT_EQ (plan.targets[1].midi, juce::File());
    EXPECT_TRUE (dir.getChildFile ("new/renders").isDirectory());
    EXPECT_TRUE (dir.getChildFile ("new/csv").isDirectory());
    EXPECT_EQ (dir.getChildFile ("new/renders").getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles), 0)
        << "nothing left behind by the write check";
}

TEST_F (RenderPlanning, TakesAwayTheFoldersItMadeWhenALaterOneFails)
{
    dir.getChildFile ("taken").replaceWithText ("a file where a folder should go");
    const auto plan = RenderPlan::make (options ({ "kick.wav", "--out-dir", "a/b/renders", "--hits-midi", "taken/midi" }));
    EXPECT_TRUE (plan.error.startsWith ("cannot create the folder")) << plan.error;
    EXPECT_TRUE (plan.targets.empty());
    EXPECT_FALSE (dir.getChildFile ("a").exists());
}
} // namespace
