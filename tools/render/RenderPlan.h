#pragma once

#include "RenderOptions.h"

#include <vector>

// What one input renders to.
struct RenderTarget
{
    juce::File input, output;
    juce::File midi, csv; // empty when not asked for
};

// The files a command line will read and write, checked before any rendering: the
// output formats are known, no two targets are the same file, no target is an
// input, and every folder written into exists (--out-dir and the batch MIDI and CSV
// folders are created) and takes a new file. On an error, folders this created are
// removed again and `targets` is empty.
struct RenderPlan
{
    std::vector<RenderTarget> targets;
    juce::String error;

    static RenderPlan make (const RenderOptions& options);
};

// The extensions bronk-render writes, and whether `file` has one of them.
bool isWritableAudioName (const juce::File& file);
