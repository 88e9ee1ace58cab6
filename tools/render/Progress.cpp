#include "Progress.h"

#include <iostream>

#include <sys/ioctl.h>
#include <unistd.h>

namespace
{
int terminalColumns()
{
    winsize size {};
    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

juce::String percent (double fraction) { return juce::String (juce::jlimit (0, 100, static_cast<int> (fraction * 100.0))) + "%"; }
} // namespace

ProgressLine::ProgressLine (bool silenced) : enabled (! silenced && isatty (STDERR_FILENO) == 1) {}

void ProgressLine::show (const juce::String& text)
{
    if (! enabled)
        return;
    // One column short of the width: a line that wraps cannot be redrawn in place.
    const auto line = text.substring (0, std::max (10, terminalColumns() - 1));
    std::cerr << "\r" << line << "\x1b[K" << std::flush;
    shown = true;
}

void ProgressLine::hide()
{
    if (! shown)
        return;
    std::cerr << "\r\x1b[K" << std::flush;
    shown = false;
}

juce::String progressText (const juce::Array<FileProgress>& running, int filesDone, int filesTotal, double audioSeconds,
                           double elapsedSeconds)
{
    const auto speed = juce::String (juce::roundToInt (audioSeconds / std::max (elapsedSeconds, 1e-3))) + "x real time";
    if (filesTotal == 1)
        return (running.isEmpty() ? juce::String() : running[0].name + " " + percent (running[0].fraction) + "  ") + speed;

    double overall = filesDone;
    juce::StringArray each;
    for (const auto& f : running)
    {
        overall += f.fraction;
        each.add (f.name + " " + percent (f.fraction));
    }
    return juce::String (filesDone) + "/" + juce::String (filesTotal) + " files " + percent (overall / filesTotal) + "  "
         + speed + (each.isEmpty() ? juce::String() : "  |  " + each.joinIntoString ("  "));
}
