#include "PluginProcessor.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace
{
constexpr double fs = 48000.0;
constexpr int block = 256;

double stressSeconds()
{
    const auto text = juce::SystemStats::getEnvironmentVariable ("BRONK_STRESS_SECONDS", "2");
    return juce::jlimit (0.1, 3600.0, text.getDoubleValue());
}

void prepareStereo (BronkProcessor& p)
{
    BronkProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    p.setBusesLayout (layout);
    p.setRateAndBufferSizeDetails (fs, block);
    p.prepareToPlay (fs, block);
}

// Peak of the output while a kick loop plays through n blocks.
float playKicks (BronkProcessor& p, const std::vector<float>& kicks, size_t& pos, int blocks, long* nonFinite = nullptr)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        if (pos + block > kicks.size())
            pos = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, kicks.data() + pos, block);
        pos += block;
        p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
            {
                const float x = buffer.getSample (ch, i);
                if (! std::isfinite (x) && nonFinite != nullptr)
                    ++*nonFinite;
                peak = std::max (peak, std::abs (x));
            }
    }
    return peak;
}
} // namespace

// processBlock on one thread while another sets every parameter through the
// parameter tree, now and then to values that are not numbers, and saves and
// restores the state. Afterwards a default state still plays.
TEST (Stress, AudioAgainstParameterAndStateChanges)
{
    BronkProcessor p;
    prepareStereo (p);
    juce::MemoryBlock defaults;
    p.getStateInformation (defaults);

    const auto kicks = signals::ringingHits (fs, 4, 0.25, 60.0, 0.8, 0.08);
    std::atomic<bool> stop { false };
    std::atomic<long> blocksPlayed { 0 }, nonFinite { 0 }, changes { 0 };

    std::thread audio ([&]
    {
        size_t pos = 0;
        long bad = 0;
        while (! stop.load())
        {
            playKicks (p, kicks, pos, 1, &bad);
            ++blocksPlayed;
        }
        nonFinite = bad;
    });

    std::thread writer ([&]
    {
        std::mt19937 random (1234);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f, 2.0f };
        auto& params = p.getParameters();
        juce::MemoryBlock saved;
        for (long n = 0; ! stop.load(); ++n)
        {
            auto* param = params[static_cast<int> (n % params.size())];
            param->setValueNotifyingHost (n % 97 == 0 ? odd[(n / 97) % 4] : unit (random));
            if (n % 50 == 0)
                p.getStateInformation (saved);
            if (n % 50 == 25)
                p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
            ++changes;
        }
    });

    std::this_thread::sleep_for (std::chrono::duration<double> (stressSeconds()));
    stop = true;
    audio.join();
    writer.join();

    EXPECT_GT (blocksPlayed.load(), 10);
    EXPECT_GT (changes.load(), 100);
    EXPECT_EQ (nonFinite.load(), 0);

    p.setStateInformation (defaults.getData(), static_cast<int> (defaults.getSize()));
    size_t pos = 0;
    EXPECT_GT (playKicks (p, kicks, pos, 200), 0.1f) << "the defaults play again";
}

// The host destroys instances on a worker thread while the message thread runs
// timers: an instance's timer must not fire into it while it is being taken apart.
TEST (Stress, DestroyedOnAWorkerThreadWhileTheMessageLoopRuns)
{
    auto* messageManager = juce::MessageManager::getInstance();
    std::atomic<int> destroyed { 0 };
    std::thread worker ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            auto p = std::make_unique<BronkProcessor>();
            p->startTimer (1); // its poll as often as the message loop allows
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
            p.reset();
            ++destroyed;
        }
        messageManager->stopDispatchLoop();
    });
    messageManager->runDispatchLoop();
    worker.join();
    EXPECT_EQ (destroyed.load(), 40);
}
