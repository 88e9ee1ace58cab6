// The hits' file forms: the CSV both tools share, the MIDI velocity scale and the
// MIDI file bronk-render writes.

#include "HitsCsv.h"
#include "HitsMidi.h"
#include "VelocityScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
TEST (HitsCsv, ReadsBackWhatItWrites)
{
    const std::vector<hits::Hit> written { { 4800, 0.1, 0.8123456f, 52.25f }, { 28800, 0.6, 0.0004f, 0.0f }, { 52800, 1.1, 1.5f, 600.0f } };
    const auto text = hits::toCsv (written);
    EXPECT_EQ (text.substr (0, text.find ('\n')), "time_s,sample,velocity,velocity_dbfs,fundamental_hz");
    EXPECT_NE (text.find ("\n0.600000,28800,0.000400,-67.96,\n"), std::string::npos) << "no fundamental is an empty field: " << text;

    const auto read = hits::parseCsv (text);
    ASSERT_EQ (read.error, "");
    ASSERT_EQ (read.hits.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i)
    {
        EXPECT_EQ (read.hits[i].sample, written[i].sample);
        EXPECT_DOUBLE_EQ (read.hits[i].seconds, written[i].seconds);
        EXPECT_NEAR (read.hits[i].velocity, written[i].velocity, 5e-7);
        EXPECT_NEAR (read.hits[i].fundamental, written[i].fundamental, 0.005);
    }

    // A spreadsheet's save: a byte-order mark, CRLF, columns reordered, one left out.
    const auto saved = hits::parseCsv ("\xEF\xBB\xBFvelocity,time_s\r\n0.5,1.25\r\n\r\n");
    ASSERT_EQ (saved.error, "");
    ASSERT_EQ (saved.hits.size(), 1u);
    EXPECT_EQ (saved.hits[0].seconds, 1.25);
    EXPECT_EQ (saved.hits[0].velocity, 0.5f);
}

TEST (HitsCsv, NamesTheLineOfAMalformedRow)
{
    const std::pair<const char*, const char*> cases[] {
        { "", "no header row" },
        { "time,level\n0.1,0.5\n", "line 1: expected a header row naming the columns time_s and velocity" },
        { "time_s,velocity\n0.1,0.5\n0.2\n", "line 3: expected 2 fields, found 1" },
        { "time_s,velocity\n0.1,0.5\nabc,0.5\n", "line 3: time_s is not a time" },
        { "time_s,velocity\n-0.1,0.5\n", "line 2: time_s is not a time" },
        { "time_s,velocity\nnan,0.5\n", "line 2: time_s is not a time" },
        { "time_s,velocity\n0.1,0,5\n", "line 2: expected 2 fields, found 3" },
        { "time_s,velocity\n0.1,inf\n", "line 2: velocity is not a linear level" },
        { "time_s,sample,velocity\n0.1,12.5,0.5\n", "line 2: sample is not a sample index" },
        { "time_s,velocity,fundamental_hz\n0.1,0.5,-3\n", "line 2: fundamental_hz is neither empty nor a frequency" },
    };
    for (const auto& [text, message] : cases)
    {
        const auto read = hits::parseCsv (text);
        EXPECT_EQ (read.error.rfind (message, 0), 0u) << "for " << text << " got: " << read.error;
        EXPECT_TRUE (read.hits.empty());
    }
}

TEST (VelocityScale, FollowsDecibelsWithinOneTo127)
{
    const std::pair<float, int> cases[] {
        { 1.0f, 127 }, { 4.0f, 127 }, { 0.5f, 114 }, { 0.25f, 102 }, { 0.1f, 85 }, { 0.001f, 1 }, { 1e-9f, 1 },
        { 0.0f, 1 }, { -0.5f, 1 }, { std::numeric_limits<float>::quiet_NaN(), 1 },
    };
    for (const auto& [linear, midi] : cases)
        EXPECT_EQ (hits::midiVelocity (linear), midi) << linear;

    // A hit 6 dB softer is clearly softer, all the way down the scale.
    for (float v = 1.0f; v > 0.002f; v *= 0.5f)
        EXPECT_GE (hits::midiVelocity (v) - hits::midiVelocity (v * 0.5f), 12) << v;
}

TEST (HitsMidi, EndsANoteBeforeTheNextHitWhenHitsAreCloserThanItsLength)
{
    // 40 ms apart, less than a note's 50 ms.
    const std::vector<hits::Hit> close { { 0, 1.0, 0.9f, 0.0f }, { 0, 1.04, 0.5f, 0.0f }, { 0, 1.5, 0.7f, 0.0f } };
    auto file = render::hitsToMidi (close, 120.0, 38, "toms");
    file.convertTimestampTicksToSeconds();
    auto track = *file.getTrack (0);
    track.updateMatchedPairs();

    std::vector<std::pair<double, double>> notes;
    for (const auto* e : track)
        if (e->message.isNoteOn())
        {
            ASSERT_NE (e->noteOffObject, nullptr);
            notes.emplace_back (e->message.getTimeStamp(), e->noteOffObject->message.getTimeStamp());
        }
    ASSERT_EQ (notes.size(), 3u);
    EXPECT_NEAR (notes[0].second, 1.04, 0.001) << "cut at the next hit";
    EXPECT_NEAR (notes[1].second - notes[1].first, 0.05, 0.001);
    EXPECT_NEAR (notes[2].second - notes[2].first, 0.05, 0.001);
}
} // namespace
