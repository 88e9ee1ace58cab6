#pragma once

#include "PluginProcessor.h"

#include <vector>

// A processor prepared like a host would, with helpers to set plain values and
// to run whole signals through it in blocks.
struct AudioPathFixture
{
    explicit AudioPathFixture (int channels = 2, double sampleRate = 48000.0, int blockSize = 256,
                               BronkProcessor* custom = nullptr)
        : owned (custom == nullptr ? new BronkProcessor() : nullptr),
          processor (custom != nullptr ? *custom : *owned),
          fs (sampleRate), block (blockSize)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        BronkProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (fs, block);
    }

    void set (const char* id, float plainValue)
    {
        auto* p = processor.parameterTree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    void prepare() { processor.prepareToPlay (fs, block); }

    // Runs per-channel signals through the processor; returns the output channels.
    std::vector<std::vector<float>> run (std::vector<std::vector<float>> channels)
    {
        const int numChannels = static_cast<int> (channels.size());
        const int length = static_cast<int> (channels[0].size());
        juce::AudioBuffer<float> buffer (numChannels, block);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += block)
        {
            const int n = std::min (block, length - start);
            buffer.setSize (numChannels, n, false, false, true);
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, channels[static_cast<size_t> (ch)].data() + start, n);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < numChannels; ++ch)
                std::copy_n (buffer.getReadPointer (ch), n, channels[static_cast<size_t> (ch)].data() + start);
        }
        return channels;
    }

    std::unique_ptr<BronkProcessor> owned;
    BronkProcessor& processor;
    double fs;
    int block;
};
