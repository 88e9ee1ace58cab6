// bronk-waveform: draws one or more audio files as stacked waveform rows (first
// channel, or the mix of two) into a PNG, on one shared time axis, so an input
// and its renders can be compared at a glance. Given the hits that bronk-render
// wrote as CSV, it marks each one on the first row, the input's.

#include "CheckedFile.h"
#include "HitsCsv.h"
#include "VelocityScale.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <optional>

namespace
{
constexpr int width = 1600;
constexpr int rowHeight = 220;
constexpr int margin = 36;

struct Track
{
    juce::String name;
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    std::optional<std::vector<hits::Hit>> hits;
};

const auto hitColour = juce::Colour (0xff4fd1e8);

constexpr const char* usage = "usage: bronk-waveform OUT.png IN [IN...] [--hits HITS.csv]\n"
                              "  draws each IN (WAV, AIFF or FLAC) as a row of OUT.png on one time axis;\n"
                              "  --hits marks the hits of a bronk-render --hits-csv file on the first row, each\n"
                              "  a thin line whose height follows the hit's MIDI velocity\n";

int failWith (const juce::String& message)
{
    std::cerr << "bronk-waveform: " << message << "\n";
    return 1;
}

void drawRow (juce::Graphics& g, const Track& t, juce::Rectangle<int> area, double secondsShown)
{
    g.setColour (juce::Colour (0xff1c1f24));
    g.fillRect (area);
    const float mid = static_cast<float> (area.getCentreY());
    const float half = static_cast<float> (area.getHeight()) * 0.45f;
    g.setColour (juce::Colour (0xff3a3f47));
    g.drawHorizontalLine (static_cast<int> (mid), static_cast<float> (area.getX()), static_cast<float> (area.getRight()));

    // One vertical min-max stroke per pixel column; 0 dBFS fills the row.
    const int channels = t.audio.getNumChannels();
    const auto length = t.audio.getNumSamples();
    const double samplesPerPixel = secondsShown * t.sampleRate / area.getWidth();
    g.setColour (juce::Colour (0xffe8a33d));
    for (int x = 0; x < area.getWidth(); ++x)
    {
        const int from = static_cast<int> (x * samplesPerPixel);
        const int to = std::min (length, static_cast<int> ((x + 1) * samplesPerPixel) + 1);
        if (from >= length)
            break;
        float lo = 0.0f, hi = 0.0f;
        for (int i = from; i < to; ++i)
        {
            float s = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                s += t.audio.getSample (ch, i);
            s /= static_cast<float> (channels);
            lo = std::min (lo, s);
            hi = std::max (hi, s);
        }
        const float top = mid - juce::jlimit (-1.0f, 1.0f, hi) * half;
        const float bottom = mid - juce::jlimit (-1.0f, 1.0f, lo) * half;
        g.drawVerticalLine (area.getX() + x, top, std::max (bottom, top + 1.0f));
    }

    auto label = t.name;
    if (t.hits)
    {
        // From the row's foot up: a hit at 0 dBFS reaches 90 % of the row, one at
        // -60 dBFS a sliver, as its MIDI velocity would play.
        g.setColour (hitColour);
        const float bottom = static_cast<float> (area.getBottom());
        for (const auto& h : *t.hits)
        {
            const auto x = area.getX() + static_cast<int> (h.seconds / secondsShown * area.getWidth());
            if (x >= area.getRight())
                continue;
            const float height = static_cast<float> (area.getHeight()) * 0.9f * static_cast<float> (hits::midiVelocity (h.velocity)) / 127.0f;
            g.drawVerticalLine (x, bottom - height, bottom);
        }
        const auto count = static_cast<int> (t.hits->size());
        label << "  |  " << count << (count == 1 ? " hit" : " hits");
    }

    g.setColour (juce::Colours::white);
    g.setFont (juce::FontOptions (16.0f));
    g.drawText (label, area.reduced (8, 4), juce::Justification::topLeft);
}

// The hits of a CSV file, or an error message.
std::optional<std::vector<hits::Hit>> readHits (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data))
    {
        error = "cannot read the hits file " + file.getFullPathName();
        return std::nullopt;
    }
    auto parsed = hits::parseCsv ({ static_cast<const char*> (data.getData()), data.getSize() });
    if (! parsed.error.empty())
    {
        error = file.getFileName() + ": " + juce::String::fromUTF8 (parsed.error.c_str());
        return std::nullopt;
    }
    return std::move (parsed.hits);
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray paths;
    juce::String hitsPath;
    for (int i = 1; i < argc; ++i)
    {
        const auto a = juce::String::fromUTF8 (argv[i]);
        if (a == "--help" || a == "-h")
        {
            std::cout << usage;
            return 0;
        }
        if (a == "--hits")
        {
            if (i + 1 >= argc || hitsPath.isNotEmpty())
            {
                std::cerr << "bronk-waveform: --hits needs one CSV file\n" << usage;
                return 2;
            }
            hitsPath = juce::String::fromUTF8 (argv[++i]);
        }
        else if (a.startsWith ("--"))
        {
            std::cerr << "bronk-waveform: unknown option " << a << "\n" << usage;
            return 2;
        }
        else
        {
            paths.add (a);
        }
    }
    if (paths.size() < 2)
    {
        std::cerr << usage;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto outFile = cwd.getChildFile (paths[0]);
    std::optional<std::vector<hits::Hit>> marks;
    if (hitsPath.isNotEmpty())
    {
        juce::String error;
        marks = readHits (cwd.getChildFile (hitsPath), error);
        if (! marks)
            return failWith (error);
    }

    std::vector<Track> tracks;
    double longest = 0.0;
    for (int i = 1; i < paths.size(); ++i)
    {
        const auto file = cwd.getChildFile (paths[i]);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return failWith ("cannot read " + file.getFullPathName());
        if (reader->lengthInSamples > (1 << 26) || reader->numChannels < 1)
            return failWith (file.getFileName() + " is too long or has no channels");
        Track t;
        t.name = file.getFileName();
        t.sampleRate = reader->sampleRate;
        t.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&t.audio, 0, t.audio.getNumSamples(), 0, true, true);
        longest = std::max (longest, t.audio.getNumSamples() / t.sampleRate);
        if (tracks.empty())
            t.hits = std::move (marks);
        tracks.push_back (std::move (t));
    }
    if (! (longest > 0.0))
        return failWith ("the inputs hold no audio");

    juce::Image image (juce::Image::RGB, width, margin + rowHeight * static_cast<int> (tracks.size()), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff101214));
    auto area = image.getBounds().withTrimmedTop (margin);
    for (const auto& t : tracks)
        drawRow (g, t, area.removeFromTop (rowHeight).reduced (0, 3), longest);

    // Time axis: a tick every half second.
    g.setColour (juce::Colours::lightgrey);
    g.setFont (juce::FontOptions (13.0f));
    for (double s = 0.0; s <= longest; s += 0.5)
    {
        const int x = static_cast<int> (s / longest * width);
        g.drawVerticalLine (x, static_cast<float> (margin - 8), static_cast<float> (margin));
        g.drawText (juce::String (s, 1) + " s", x + 3, 4, 60, 20, juce::Justification::left);
    }

    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
        return failWith ("cannot make the PNG for " + outFile.getFullPathName());
    if (const auto error = writeChecked (outFile, png.getData(), png.getDataSize()); error.isNotEmpty())
        return failWith (error);
    std::cout << "bronk-waveform: " << outFile.getFullPathName() << "\n";
    return 0;
}
