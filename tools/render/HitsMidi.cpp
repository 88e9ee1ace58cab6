#include "HitsMidi.h"

#include "VelocityScale.h"

#include <cmath>

namespace render
{
juce::MidiFile hitsToMidi (const std::vector<hits::Hit>& hits, double bpm, int note, const juce::String& trackName)
{
    // Ticks follow the tempo as the file stores it (whole microseconds per quarter
    // note), so a reader places each note where the hit was.
    const int microsecondsPerQuarter = static_cast<int> (std::lround (60.0e6 / bpm));
    const double ticksPerSecond = midiTicksPerQuarter * 1.0e6 / microsecondsPerQuarter;
    const auto tickAt = [ticksPerSecond] (double seconds) { return static_cast<double> (std::llround (seconds * ticksPerSecond)); };
    const double noteTicks = std::max (1.0, tickAt (midiNoteSeconds));

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::textMetaEvent (3, trackName), 0.0);
    track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter), 0.0);
    track.addEvent (juce::MidiMessage::timeSignatureMetaEvent (4, 4), 0.0);

    for (size_t i = 0; i < hits.size(); ++i)
    {
        const double on = tickAt (hits[i].seconds);
        double off = on + noteTicks;
        if (i + 1 < hits.size())
            off = std::max (on + 1.0, std::min (off, tickAt (hits[i + 1].seconds)));
        const auto velocity = static_cast<juce::uint8> (hits::midiVelocity (hits[i].velocity));
        track.addEvent (juce::MidiMessage::noteOn (midiChannel, note, velocity), on);
        // Added now, before the next note-on: at an equal tick it stays first.
        track.addEvent (juce::MidiMessage::noteOff (midiChannel, note), off);
    }
    track.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (midiTicksPerQuarter);
    file.addTrack (track);
    return file;
}
} // namespace render
