#include "Options.h"

namespace rq::accuracy
{
juce::String Options::usage()
{
    return "usage: bronk-accuracy [--report detection|pitch|all] [--sens LIST] [--kits DIR] [--kit NAME]...\n"
           "                      [--render FILE] [--json FILE] [--tracks DIR] [--detail] [--smoke] [-j N]\n"
           "  --report  which report to run (default all)\n"
           "  --sens    SENS settings for the detection report, comma-separated, 0 to 100 (default 0,50,100)\n"
           "  --kits    the folder of drum kits (default: Debian's hydrogen-drumkits/hydrogen-data folder)\n"
           "  --kit     use only this kit (its folder name); may be given more than once\n"
           "  --render  the bronk-render program to measure (default: the one built beside this program)\n"
           "  --json    also write a machine-readable summary to FILE\n"
           "  --tracks  keep the assembled drum tracks in DIR as WAV files\n"
           "  --detail  list every one-shot of the pitch report\n"
           "  --smoke   a few seconds' run on one track and a few one-shots that checks the figures are sane\n"
           "  -j        how many bronk-render processes run at once, 1 to 32 (default 2)\n";
}

Options Options::parse (const juce::StringArray& args, const juce::File& defaultKits, const juce::File& defaultRender)
{
    Options o;
    o.kits = defaultKits;
    o.render = defaultRender;
    const auto fail = [&o] (const juce::String& message) { o.error = message; return o; };
    const auto here = juce::File::getCurrentWorkingDirectory();

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        const bool takesValue = a == "--report" || a == "--sens" || a == "--kits" || a == "--kit" || a == "--render"
                                || a == "--json" || a == "--tracks" || a == "-j";
        if (takesValue && (i + 1 >= args.size() || args[i + 1].isEmpty()))
            return fail (a + " needs a value");
        const auto value = takesValue ? args[++i].trim() : juce::String();

        if (a == "--report")
        {
            if (value != "detection" && value != "pitch" && value != "all")
                return fail ("--report takes detection, pitch or all, got \"" + value + "\"");
            o.detection = value != "pitch";
            o.pitch = value != "detection";
        }
        else if (a == "--sens")
        {
            o.sens.clear();
            for (const auto& item : juce::StringArray::fromTokens (value, ",", ""))
            {
                const auto text = item.trim();
                if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.getDoubleValue() > 100.0)
                    return fail ("--sens takes numbers from 0 to 100 separated by commas, got \"" + value + "\"");
                o.sens.push_back (text.getFloatValue());
            }
        }
        else if (a == "--kits")
        {
            o.kits = here.getChildFile (value);
        }
        else if (a == "--kit")
        {
            o.only.add (value);
        }
        else if (a == "--render")
        {
            o.render = here.getChildFile (value);
        }
        else if (a == "--json")
        {
            o.json = here.getChildFile (value);
        }
        else if (a == "--tracks")
        {
            o.tracks = here.getChildFile (value);
        }
        else if (a == "-j")
        {
            if (! value.containsOnly ("0123456789") || value.length() > 3 || value.getIntValue() < 1
                || value.getIntValue() > maxJobs)
                return fail ("-j takes a whole number from 1 to " + juce::String (maxJobs) + ", got \"" + value + "\"");
            o.jobs = value.getIntValue();
        }
        else if (a == "--detail")
        {
            o.detail = true;
        }
        else if (a == "--smoke")
        {
            o.smoke = true;
        }
        else if (a == "--help" || a == "-h")
        {
            o.help = true;
        }
        else
        {
            return fail ("unknown option " + a);
        }
    }
    return o;
}
} // namespace rq::accuracy
