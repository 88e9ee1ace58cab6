#include "PluginProcessor.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting { false };
std::atomic<long> allocations { 0 };
int* volatile probeSink = nullptr; // keeps the probe allocation from being optimised away

void* allocate (std::size_t size)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t> (alignment);
    if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;
    throw std::bad_alloc();
}

struct CountAllocations
{
    CountAllocations() { allocations = 0; counting = true; }
    ~CountAllocations() { counting = false; }
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

TEST (AudioPathAllocations, TheCounterSeesAllocations)
{
    const CountAllocations scope;
    auto* p = new int (1);
    probeSink = p;
    delete p;
    EXPECT_EQ (allocations.load(), 1);
}

TEST (AudioPathAllocations, NoneAcrossManyBlocksAtOrBelowTheAnnouncedSize)
{
    for (int channels : { 1, 2 })
    {
        BronkProcessor processor;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        BronkProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (processor.setBusesLayout (layout));

        constexpr double fs = 48000.0;
        constexpr int announced = 512;
        processor.setRateAndBufferSizeDetails (fs, announced);
        processor.prepareToPlay (fs, announced);
        processor.parameterTree.getParameter ("track")->setValueNotifyingHost (1.0f);

        // Hits every 250 ms, so voices start, cut, and captures open and publish.
        const auto drum = signals::ringingHits (fs, 40, 0.25, 70.0, 0.8, 0.1);
        juce::AudioBuffer<float> buffer (channels, announced);
        juce::MidiBuffer midi;
        const int sizes[] = { 512, 1, 37, 128, 500, 512, 64, 255 };

        long blocks = 0;
        {
            const CountAllocations scope;
            size_t pos = 0;
            for (int k = 0; pos + announced < drum.size(); ++k)
            {
                const int n = sizes[k % 8];
                buffer.setSize (channels, n, false, false, true);
                for (int ch = 0; ch < channels; ++ch)
                    buffer.copyFrom (ch, 0, drum.data() + pos, n);
                processor.processBlock (buffer, midi);
                pos += static_cast<size_t> (n);
                ++blocks;
            }
        }
        EXPECT_GT (blocks, 1000);
        EXPECT_EQ (allocations.load(), 0) << channels << " channel(s)";
        EXPECT_GT (processor.getEngine().events.written, 30u) << "the hits were really played";
    }
}

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
