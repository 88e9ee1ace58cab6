#pragma once

#include <juce_core/juce_core.h>

// One line on stderr, redrawn in place, for a terminal only: nothing of it reaches
// a pipe or a file.
class ProgressLine
{
public:
    // On when stderr is a terminal and not silenced.
    explicit ProgressLine (bool silenced);
    ~ProgressLine() { hide(); }

    void show (const juce::String& text);
    // Erases the line, so other output starts on a clean line; the next show() redraws it.
    void hide();

    bool isEnabled() const { return enabled; }

private:
    bool enabled = false, shown = false;
};

struct FileProgress
{
    juce::String name;
    double fraction = 0.0;
};

// "kick.wav 45%  812x real time", or with several files
// "2/10 files 38%  812x real time  |  kick.wav 45%  snare.wav 12%".
juce::String progressText (const juce::Array<FileProgress>& running, int filesDone, int filesTotal, double audioSeconds,
                           double elapsedSeconds);
