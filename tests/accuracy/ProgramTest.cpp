#include "Options.h"
#include "RenderRun.h"
#include "Sound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace accuracy = rq::accuracy;

TEST (AccuracyProgram, ReadsTheRenderersHits)
{
    juce::String error;
    const auto log = accuracy::render::parseLog ("bronk-render: 2 hits\n",
                                                 "time_s,sample,velocity,velocity_dbfs,fundamental_hz\n"
                                                 "0.251125,11075,0.226,-12.92,41.82\n"
                                                 "1.002000,44188,0.199,-14.02,\n",
                                                 error);
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (log.hits, (std::vector<double> { 0.251125, 1.002 }));
    EXPECT_EQ (log.fundamentals, (std::vector<float> { 41.82f, 0.0f }));
    EXPECT_TRUE (log.complete);

    EXPECT_FALSE (accuracy::render::parseLog ("  (12 events not shown)\n", "time_s,sample,velocity\n", error).complete);
    accuracy::render::parseLog ("", "time_s,sample,velocity\n0.5,abc,0.1\n", error);
    EXPECT_TRUE (error.isNotEmpty());
}

TEST (AccuracyProgram, BadOptionsAreNamed)
{
    const juce::File kits ("/kits"), render ("/render");
    struct Case
    {
        juce::StringArray args;
        const char* error; // empty: accepted
    };
    const Case cases[] {
        { {}, "" },
        { { "--report", "pitch", "--sens", "10,90", "-j", "4", "--smoke" }, "" },
        { { "--report", "both" }, "--report takes detection, pitch or all" },
        { { "--sens", "50,abc" }, "--sens takes numbers from 0 to 100" },
        { { "--sens", "120" }, "--sens takes numbers from 0 to 100" },
        { { "--sens", "" }, "--sens needs a value" },
        { { "-j", "0" }, "-j takes a whole number from 1 to 32" },
        { { "-j" }, "-j needs a value" },
        { { "--fast" }, "unknown option --fast" },
    };
    for (const auto& c : cases)
        EXPECT_TRUE (accuracy::Options::parse (c.args, kits, render).error.startsWith (c.error))
            << c.args.joinIntoString (" ") << ": " << accuracy::Options::parse (c.args, kits, render).error;

    const auto o = accuracy::Options::parse ({ "--report", "pitch", "--sens", "10,90", "-j", "4" }, kits, render);
    EXPECT_FALSE (o.detection);
    EXPECT_TRUE (o.pitch);
    EXPECT_EQ (o.sens, (std::vector<float> { 10.0f, 90.0f }));
    EXPECT_EQ (o.jobs, 4);
    EXPECT_EQ (o.kits, kits);
}

TEST (AccuracyProgram, RecordingsAreReadByContentAndTheirOnsetFound)
{
    // Kits hold AIFF files named .wav.
    const juce::TemporaryFile temp (".wav");
    {
        auto stream = temp.getFile().createOutputStream();
        ASSERT_NE (stream, nullptr);
        juce::AiffAudioFormat aiff;
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        juce::AudioBuffer<float> b (2, 300);
        b.clear();
        b.setSample (0, 200, 0.5f); // left only: the mono sum halves it
        b.setSample (0, 250, -0.04f);
        b.setSample (1, 250, -0.04f);
        writer->writeFromAudioSampleBuffer (b, 0, 300);
    }
    juce::String error;
    const auto s = accuracy::sound::load (temp.getFile(), error);
    ASSERT_TRUE (s.has_value()) << error;
    EXPECT_EQ (s->rate, 44100.0);
    ASSERT_EQ (s->samples.size(), 300u);
    EXPECT_NEAR (s->samples[200], 0.25f, 1e-4f);
    EXPECT_EQ (accuracy::sound::onset (s->samples), 200);

    // Onset: the first sample at a tenth of the peak.
    EXPECT_EQ (accuracy::sound::onset ({ 0.0f, 0.05f, 0.09f, -0.1f, 1.0f }), 3);
    EXPECT_EQ (accuracy::sound::onset ({ 0.0f, 0.0f }), -1);
}
