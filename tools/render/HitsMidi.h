#pragma once

#include "Hit.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace render
{
constexpr int midiTicksPerQuarter = 960;
constexpr int midiChannel = 10; // General MIDI drums
constexpr double midiNoteSeconds = 0.05;

// One track: its name, the tempo, 4/4, then one note per hit on channel 10 at the
// tick nearest the hit's time, 50 ms long or up to the next hit if that is sooner.
juce::MidiFile hitsToMidi (const std::vector<hits::Hit>& hits, double bpm, int note, const juce::String& trackName);
} // namespace render
