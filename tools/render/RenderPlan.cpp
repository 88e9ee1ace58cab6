#include "RenderPlan.h"

#include <set>

namespace
{
const juce::StringArray& writableExtensions()
{
    static const juce::StringArray list { ".wav", ".aiff", ".aif", ".flac" };
    return list;
}

// Creates a probe file in the folder and removes it again: a permission check
// alone says nothing on a read-only mount, or for root.
bool takesNewFiles (const juce::File& folder)
{
    juce::TemporaryFile probe (folder.getChildFile (".bronk-render-probe"), juce::TemporaryFile::useHiddenFile);
    return probe.getFile().create().wasOk() && probe.getFile().deleteFile();
}

juce::String checkFileTarget (const juce::File& file, const juce::String& what)
{
    if (file.isDirectory())
        return "the " + what + " " + file.getFullPathName() + " is a folder";
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory())
        return "the folder " + folder.getFullPathName() + " for the " + what + " does not exist";
    if (! takesNewFiles (folder))
        return "cannot write into the folder " + folder.getFullPathName() + " for the " + what;
    return {};
}

// A folder for the several-file form, created when missing (its parents too).
juce::String prepareFolder (const juce::File& folder, const juce::String& option, juce::Array<juce::File>& created)
{
    if (folder.existsAsFile())
        return option + " " + folder.getFullPathName() + " is a file, not a folder";
    if (! folder.isDirectory())
    {
        // Remember the outermost folder made, to take the whole new branch away on failure.
        auto outermost = folder;
        while (! outermost.getParentDirectory().exists() && outermost.getParentDirectory() != outermost)
            outermost = outermost.getParentDirectory();
        if (! folder.createDirectory().wasOk())
        {
            outermost.deleteRecursively();
            return "cannot create the folder " + folder.getFullPathName() + " for " + option;
        }
        created.add (outermost);
    }
    if (! takesNewFiles (folder))
        return "cannot write into the folder " + folder.getFullPathName() + " for " + option;
    return {};
}

juce::String checkCollisions (const std::vector<RenderTarget>& targets)
{
    std::set<juce::String> writers;
    juce::StringArray inputs;
    for (const auto& t : targets)
        inputs.add (t.input.getFullPathName());

    for (const auto& t : targets)
        for (const auto& file : { t.output, t.midi, t.csv })
        {
            if (file == juce::File())
                continue;
            const auto path = file.getFullPathName();
            if (inputs.contains (path))
                return path + " would be written over an input";
            if (! writers.insert (path).second)
                return "two outputs would be written to " + path;
        }
    return {};
}
} // namespace

bool isWritableAudioName (const juce::File& file)
{
    return writableExtensions().contains (file.getFileExtension(), true);
}

RenderPlan RenderPlan::make (const RenderOptions& options)
{
    RenderPlan plan;
    const auto fail = [&plan] (const juce::String& message)
    {
        plan.targets.clear();
        plan.error = message;
        return plan;
    };

    if (options.severalFiles())
    {
        const auto lookLikeFile = [] (const juce::File& f, const char* ext) { return f.hasFileExtension (ext); };
        if (lookLikeFile (options.hitsMidi, ".mid;.midi"))
            return fail ("with --out-dir, --hits-midi names the folder for the NAME.mid files, not a file");
        if (lookLikeFile (options.hitsCsv, ".csv"))
            return fail ("with --out-dir, --hits-csv names the folder for the NAME.csv files, not a file");

        for (const auto& input : options.inputs)
        {
            RenderTarget t;
            t.input = input;
            const auto name = input.getFileNameWithoutExtension();
            const auto ext = isWritableAudioName (input) ? input.getFileExtension() : juce::String (".wav");
            t.output = options.outDir.getChildFile (name + "-bronk" + ext);
            if (options.hitsMidi != juce::File())
                t.midi = options.hitsMidi.getChildFile (name + ".mid");
            if (options.hitsCsv != juce::File())
                t.csv = options.hitsCsv.getChildFile (name + ".csv");
            plan.targets.push_back (t);
        }
    }
    else
    {
        if (! isWritableAudioName (options.output))
            return fail ("cannot tell the output format from " + options.output.getFileName() + " (use .wav, .aiff or .flac)");
        plan.targets.push_back ({ options.inputs[0], options.output, options.hitsMidi, options.hitsCsv });
    }

    if (const auto error = checkCollisions (plan.targets); error.isNotEmpty())
        return fail (error);

    // The file system last, so a refused command line has created nothing.
    if (options.severalFiles())
    {
        juce::Array<juce::File> created;
        const auto undo = [&created]
        {
            for (const auto& folder : created)
                folder.deleteRecursively();
        };
        for (const auto& [folder, option] : { std::pair { options.outDir, "--out-dir" },
                                              std::pair { options.hitsMidi, "--hits-midi" },
                                              std::pair { options.hitsCsv, "--hits-csv" } })
            if (folder != juce::File())
                if (const auto error = prepareFolder (folder, option, created); error.isNotEmpty())
                {
                    undo();
                    return fail (error);
                }
    }
    else
    {
        const auto& t = plan.targets.front();
        for (const auto& [file, what] : { std::pair { t.output, "output" }, std::pair { t.midi, "MIDI file" },
                                          std::pair { t.csv, "CSV file" } })
            if (file != juce::File())
                if (const auto error = checkFileTarget (file, what); error.isNotEmpty())
                    return fail (error);
    }
    return plan;
}
