#include "RenderOptions.h"

juce::String RenderOptions::usage()
{
    return "usage: bronk-render IN OUT [--set ID=VALUE]... [--block N] [--state FILE] [--no-tail]\n"
           "  IN, OUT   WAV, AIFF or FLAC, mono or stereo (OUT's format follows its extension)\n"
           "  --set     a parameter in its plain unit or choice text, e.g. --set freq=E1 --set mix=80\n"
           "  --block   block size, 1 to 8192 (default 512)\n"
           "  --state   a saved plug-in state to start from, applied before any --set\n"
           "  --no-tail stop at the end of the input instead of letting the last hit ring out\n";
}

RenderOptions RenderOptions::parse (const juce::StringArray& args)
{
    RenderOptions o;
    juce::StringArray positional;
    const auto fail = [&o] (const juce::String& message) { o.error = message; return o; };

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--set")
        {
            if (! hasValue || ! args[i + 1].containsChar ('='))
                return fail ("--set needs ID=VALUE");
            const auto id = args[++i].upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = args[i].fromFirstOccurrenceOf ("=", false, false).trim();
            if (id.isEmpty() || value.isEmpty())
                return fail ("--set needs ID=VALUE, got \"" + args[i] + "\"");
            if (! o.settingOrder.contains (id))
                o.settingOrder.add (id);
            o.settings.set (id, value);
        }
        else if (a == "--block")
        {
            if (! hasValue)
                return fail ("--block needs a number");
            const auto text = args[++i].trim();
            if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 6)
                return fail ("--block needs a whole number from 1 to " + juce::String (maxBlockSize) + ", got \"" + text + "\"");
            o.blockSize = text.getIntValue();
            if (o.blockSize < 1 || o.blockSize > maxBlockSize)
                return fail ("--block needs a whole number from 1 to " + juce::String (maxBlockSize) + ", got " + text);
        }
        else if (a == "--state")
        {
            if (! hasValue)
                return fail ("--state needs a file");
            o.state = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        }
        else if (a == "--no-tail")
        {
            o.tail = false;
        }
        else if (a.startsWith ("--") || a == "-h")
        {
            return fail (a == "--help" || a == "-h" ? juce::String() : "unknown option " + a);
        }
        else
        {
            positional.add (a);
        }
    }

    if (positional.size() != 2)
        return fail ("expected an input and an output file");
    o.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    o.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return o;
}
