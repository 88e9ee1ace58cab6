// bronk-render: runs BRONK over an audio file as a host would render it
// (bus layout for the file's channels, prepareToPlay, fixed-size blocks) and
// writes the result, printing each detected hit and each published fundamental.

#include "ParameterText.h"
#include "RenderOptions.h"

#include "PluginProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace
{
int failWith (const juce::String& message)
{
    std::cerr << "bronk-render: " << message << "\n";
    return 1;
}

juce::String seconds (std::int64_t sample, double fs) { return juce::String (static_cast<double> (sample) / fs, 3) + " s"; }

struct OutputFormat
{
    juce::AudioFormat* format = nullptr;
    int bits = 24;
};

// The writer follows the output's extension; WAV keeps 32-bit float so a hot
// result is not clipped on the way to disk.
OutputFormat formatFor (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto ext = file.getFileExtension().toLowerCase();
    OutputFormat out;
    out.format = formats.findFormatForFileExtension (ext);
    out.bits = ext == ".wav" ? 32 : 24;
    return out;
}

juce::String loadState (BronkProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.existsAsFile() || ! file.loadFileAsData (block))
        return "cannot read the state file " + file.getFullPathName();
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
    if (xml == nullptr || ! xml->hasTagName (processor.parameterTree.state.getType()))
        return file.getFullPathName() + " is not a BRONK state";
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    return {};
}

// Prints what the engine logged since `seen`.
void printEvents (const rq::BronkEngine& engine, std::uint64_t& seen, double fs, int& hits)
{
    const auto& log = engine.events;
    if (log.written - seen > rq::EventLog::capacity)
    {
        std::cout << "  (" << (log.written - seen - rq::EventLog::capacity) << " events not shown)\n";
        seen = log.written - rq::EventLog::capacity;
    }
    for (; seen < log.written; ++seen)
    {
        const auto& e = log.at (seen);
        if (e.kind == rq::EngineEvent::Kind::hit)
        {
            ++hits;
            std::cout << "hit  " << seconds (e.sample, fs) << "  velocity " << juce::String (e.value, 3) << "\n";
        }
        else
        {
            std::cout << "     fundamental " << juce::String (e.value, 2) << " Hz  (at " << seconds (e.sample, fs) << ")\n";
        }
    }
}

int renderFile (const RenderOptions& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (! options.input.existsAsFile())
        return failWith ("no such file: " + options.input.getFullPathName());
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (options.input));
    if (reader == nullptr)
        return failWith ("cannot read " + options.input.getFullPathName() + " as WAV, AIFF or FLAC audio");
    const int channels = static_cast<int> (reader->numChannels);
    const double fs = reader->sampleRate;
    if (channels < 1 || channels > 2)
        return failWith ("the input has " + juce::String (channels) + " channels; BRONK takes mono or stereo");
    if (! (fs >= 8000.0 && fs <= 768000.0))
        return failWith ("unsupported sample rate " + juce::String (fs));

    const auto out = formatFor (formats, options.output);
    if (out.format == nullptr)
        return failWith ("cannot tell the output format from " + options.output.getFileName() + " (use .wav, .aiff or .flac)");
    if (options.output == options.input)
        return failWith ("the output would overwrite the input");

    BronkProcessor processor;
    if (options.state != juce::File())
        if (const auto error = loadState (processor, options.state); error.isNotEmpty())
            return failWith (error);
    for (const auto& id : options.settingOrder)
        if (const auto error = render::setFromText (processor.parameterTree, id, options.settings[id]); error.isNotEmpty())
            return failWith (error);

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! processor.setBusesLayout (layout))
        return failWith ("the processor refused a " + set.getDescription() + " layout");

    const int block = options.blockSize;
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (fs, block);
    processor.prepareToPlay (fs, block);

    // Written next to the target and moved into place only when complete.
    juce::TemporaryFile temp (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
            return failWith ("cannot write to " + options.output.getParentDirectory().getFullPathName());
        writer.reset (out.format->createWriterFor (stream.get(), fs, static_cast<unsigned int> (channels), out.bits, {}, 0));
        if (writer == nullptr)
            return failWith ("cannot write " + juce::String (channels) + " channel(s) at " + juce::String (fs) + " Hz as "
                             + out.format->getFormatName());
        stream.release(); // the writer owns it now
    }

    const auto inputLength = reader->lengthInSamples;
    const auto tailLength = options.tail ? static_cast<std::int64_t> (std::ceil (processor.getTailLengthSeconds() * fs)) : 0;
    const auto total = inputLength + tailLength;

    juce::AudioBuffer<float> buffer (channels, block);
    juce::MidiBuffer midi;
    std::uint64_t seen = 0;
    int hits = 0;
    float peak = 0.0f;
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (std::int64_t pos = 0; pos < total; pos += block)
    {
        const int n = static_cast<int> (std::min<std::int64_t> (block, total - pos));
        buffer.setSize (channels, n, false, false, true);
        buffer.clear();
        if (pos < inputLength)
            reader->read (&buffer, 0, static_cast<int> (std::min<std::int64_t> (n, inputLength - pos)), pos, true, channels > 1);
        processor.processBlock (buffer, midi);
        printEvents (processor.getEngine(), seen, fs, hits);
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
        if (! writer->writeFromAudioSampleBuffer (buffer, 0, n))
            return failWith ("writing " + options.output.getFullPathName() + " failed");
    }
    writer.reset(); // flushes and closes

    if (! temp.overwriteTargetFileWithTemporary())
        return failWith ("cannot move the result into place at " + options.output.getFullPathName());

    const double took = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
    const double audioSeconds = static_cast<double> (total) / fs;
    std::cout << "bronk-render: " << hits << " hits, fundamental " << juce::String (processor.getDetectedFundamental(), 2)
              << " Hz, " << juce::String (audioSeconds, 2) << " s at " << fs << " Hz, " << channels << " ch, peak "
              << juce::String (juce::Decibels::gainToDecibels (peak), 1) << " dBFS, "
              << juce::String (audioSeconds / std::max (took, 1e-6), 0) << "x real time -> "
              << options.output.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto options = RenderOptions::parse (args);
    if (options.error.isNotEmpty() || args.isEmpty() || args.contains ("--help") || args.contains ("-h"))
    {
        if (options.error.isNotEmpty() && ! args.isEmpty())
            std::cerr << "bronk-render: " << options.error << "\n";
        std::cerr << RenderOptions::usage();
        return options.error.isEmpty() && ! args.isEmpty() ? 0 : 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce; // the parameter tree needs a message manager
    return renderFile (options);
}
