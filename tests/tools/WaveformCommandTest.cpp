// bronk-waveform with the hits of a CSV file marked on the input's row.

#include "ToolRun.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
const std::string waveform = BRONK_WAVEFORM;

class WaveformCommand : public toolrun::FolderTest
{
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        // One second of silence, so the rows hold nothing but the marks.
        toolrun::writeKicks (dir.getChildFile ("in.wav"), {}, 1.0);
        toolrun::writeKicks (dir.getChildFile ("out.wav"), {}, 1.0);
    }

    // How many pixels of the hit colour a column holds within [top, bottom).
    static int markedPixels (const juce::Image& image, int x, int top, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            count += c.getBlue() > 180 && c.getGreen() > 150 && c.getRed() < 140;
        }
        return count;
    }
};

TEST_F (WaveformCommand, MarksEachHitOnTheInputsRowWithAHeightFromItsVelocity)
{
    dir.getChildFile ("hits.csv").replaceWithText ("time_s,sample,velocity,velocity_dbfs,fundamental_hz\n"
                                                   "0.250000,12000,1.000000,0.00,52.00\n"
                                                   "0.750000,36000,0.050000,-26.02,\n");
    const auto r = toolrun::run (waveform, { "w.png", "in.wav", "out.wav", "--hits", "hits.csv" }, dir);
    ASSERT_EQ (r.exitCode, 0) << r.err;

    const auto image = juce::ImageFileFormat::loadFrom (dir.getChildFile ("w.png"));
    ASSERT_TRUE (image.isValid());
    // Rows of 220 pixels below a 36-pixel axis; the picture is 1600 wide for 1 s.
    const int firstRowTop = 36, secondRowTop = 36 + 220;
    const int loud = markedPixels (image, 400, firstRowTop, secondRowTop);
    const int soft = markedPixels (image, 1200, firstRowTop, secondRowTop);
    EXPECT_GT (loud, 150);
    EXPECT_GT (soft, 20);
    EXPECT_LT (soft, loud * 3 / 4) << "a hit 26 dB softer draws a clearly shorter mark";
    EXPECT_EQ (markedPixels (image, 800, firstRowTop, secondRowTop), 0) << "no mark where there was no hit";
    EXPECT_EQ (markedPixels (image, 400, secondRowTop, image.getHeight()), 0) << "the render's row has no marks";
}

TEST_F (WaveformCommand, RefusesAMalformedHitsFileAndWritesNoPicture)
{
    dir.getChildFile ("bad.csv").replaceWithText ("time_s,velocity\n0.25,1.0\nquarter,0.5\n");
    const auto r = toolrun::run (waveform, { "w.png", "in.wav", "--hits", "bad.csv" }, dir);
    EXPECT_EQ (r.exitCode, 1);
    EXPECT_EQ (r.err, "bronk-waveform: bad.csv: line 3: time_s is not a time in seconds: \"quarter\"\n");
    EXPECT_FALSE (dir.getChildFile ("w.png").exists());

    const auto missing = toolrun::run (waveform, { "w.png", "in.wav", "--hits", "none.csv" }, dir);
    EXPECT_EQ (missing.exitCode, 1);
    EXPECT_NE (missing.err.find ("cannot read the hits file"), std::string::npos) << missing.err;
}
} // namespace
