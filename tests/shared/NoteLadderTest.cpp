#include "PluginProcessor.h"
#include "shared/NoteLadder.h"

#include <gtest/gtest.h>

TEST (NoteLadder, LabelsMatchTheFreqChoiceList)
{
    const auto choices = BronkProcessor::freqChoices();
    ASSERT_EQ (choices.size(), 61);
    EXPECT_EQ (choices[0], "C0");
    EXPECT_EQ (choices[7], "G0");
    EXPECT_EQ (choices[13], "C#1");
    EXPECT_EQ (choices[57], "A4");
    EXPECT_EQ (choices[60], "C5");
}

TEST (NoteLadder, IndexForLabel)
{
    struct Case { const char* label; int index; };
    const Case cases[] = {
        { "A4", 57 }, { "a4", 57 }, { "G0", 7 }, { "C#1", 13 }, { "c#1", 13 }, { "C5", 60 },
        { "", -1 }, { "H2", -1 }, { "C6", -1 }, { "C#", -1 }, { "C#12", -1 }, { " A4", -1 }, { "A4 ", -1 },
        { nullptr, -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (rq::tune::indexForLabel (c.label), c.index) << (c.label != nullptr ? c.label : "(null)");
}

TEST (NoteLadder, FrequencyFollowsTheReference)
{
    EXPECT_DOUBLE_EQ (rq::tune::frequencyForIndex (57, 432.0), 432.0);
    EXPECT_NEAR (rq::tune::frequencyForIndex (0, 440.0), 16.3516, 1e-4);
    EXPECT_NEAR (rq::tune::frequencyForIndex (7, 440.0), 24.4997, 1e-4);
    EXPECT_NEAR (rq::tune::frequencyForIndex (28, 432.0), 80.9086, 1e-4);
    EXPECT_NEAR (rq::tune::frequencyForIndex (60, 432.0), 513.7375, 1e-4);

    for (int n = 1; n < 61; ++n)
        EXPECT_NEAR (rq::tune::frequencyForIndex (n, 440.0) / rq::tune::frequencyForIndex (n - 1, 440.0),
                     std::pow (2.0, 1.0 / 12.0), 1e-12);
}
