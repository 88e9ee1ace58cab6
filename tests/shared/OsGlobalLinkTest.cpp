#include "shared/FileSuiteStore.h"
#include "shared/OsGlobalLink.h"
#include "shared/OsRack.h"
#include "support/SettingsFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

// The link is one per process and these tests share it: each starts from a record
// with a serial of its own that the link has adopted, so the link's last serial is known.
namespace
{
struct Pair
{
    int live, render;
    bool operator== (const Pair&) const = default;
};

void PrintTo (const Pair& p, std::ostream* os) { *os << "(" << p.live << ", " << p.render << ")"; }

class OsGlobalLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static int nextBase = 0;
        base = (nextBase += 1000);
        writeRecord (base, 2, 4);
        link().poll();
        ASSERT_EQ (rack(), (Pair { 2, 4 }));
        count = link().getChangeCount();
    }

    static rq::OsGlobalLink& link() { return rq::OsGlobalLink::instance(); }
    static Pair rack() { return { rq::OsRack::global().live.load(), rq::OsRack::global().render.load() }; }
    static juce::File storeFile() { return rq::FileSuiteStore::defaultFile(); }

    // As another process publishes: the pair first, the serial last.
    static void writeRecord (int serial, int live, int render)
    {
        const std::array<rq::SuiteStore::Entry, 3> entries { { { "osGlobalLive", live }, { "osGlobalRender", render }, { "osGlobalSerial", serial } } };
        rq::SuiteStore::shared().writeInts (entries);
    }

    static bool readRecord (int& serial, Pair& pair) { return rq::OsGlobalLink::readShared (pair.live, pair.render, serial); }

    int changesSinceSetUp() const { return link().getChangeCount() - count; }

    int base = 0;
    int count = 0;
};

TEST_F (OsGlobalLinkTest, PublishClampsStoresAndWritesUnderTheNextSerial)
{
    rq::OsGlobalLink::publish (9, -3);
    EXPECT_EQ (rack(), (Pair { 4, 0 }));
    EXPECT_EQ (changesSinceSetUp(), 1);

    int serial = 0;
    Pair stored {};
    ASSERT_TRUE (readRecord (serial, stored));
    EXPECT_EQ (serial, base + 1);
    EXPECT_EQ (stored, (Pair { 4, 0 }));

    // Its own publication is not adopted again by the next poll.
    link().poll();
    EXPECT_EQ (changesSinceSetUp(), 1);

    rq::OsGlobalLink::publish (-1, 99);
    EXPECT_EQ (rack(), (Pair { 0, 7 }));
    ASSERT_TRUE (readRecord (serial, stored));
    EXPECT_EQ (serial, base + 2);
}

TEST_F (OsGlobalLinkTest, PollAdoptsAnySerialThatDiffersAndOnlyThat)
{
    writeRecord (base + 9, 3, 6);
    link().poll();
    EXPECT_EQ (rack(), (Pair { 3, 6 }));
    EXPECT_EQ (changesSinceSetUp(), 1);

    // A smaller serial is adopted just the same.
    writeRecord (base + 7, 1, 5);
    link().poll();
    EXPECT_EQ (rack(), (Pair { 1, 5 }));
    EXPECT_EQ (changesSinceSetUp(), 2);

    // The same serial with another pair is not: pairs are never compared.
    writeRecord (base + 7, 0, 0);
    link().poll();
    EXPECT_EQ (rack(), (Pair { 1, 5 }));
    EXPECT_EQ (changesSinceSetUp(), 2);
}

TEST_F (OsGlobalLinkTest, AdoptedIndicesStayUnclamped)
{
    writeRecord (base + 1, 9, -1);
    link().poll();
    EXPECT_EQ (rack(), (Pair { 9, -1 }));
}

TEST_F (OsGlobalLinkTest, IncompleteOrMalformedRecordsChangeNothing)
{
    const auto serial = juce::String (base + 5);
    const std::vector<std::vector<std::pair<juce::String, juce::String>>> records {
        { { "osGlobalLive", "1" }, { "osGlobalRender", "5" } },
        { { "osGlobalSerial", serial }, { "osGlobalRender", "5" } },
        { { "osGlobalSerial", serial }, { "osGlobalLive", "1" } },
        { { "osGlobalSerial", "seven" }, { "osGlobalLive", "1" }, { "osGlobalRender", "5" } },
        { { "osGlobalSerial", serial }, { "osGlobalLive", "four" }, { "osGlobalRender", "5" } },
        { { "osGlobalSerial", serial }, { "osGlobalLive", "1" }, { "osGlobalRender", "5.0" } },
        { { "osGlobalSerial", "4294967296" }, { "osGlobalLive", "1" }, { "osGlobalRender", "5" } },
    };
    for (const auto& record : records)
    {
        ASSERT_TRUE (rq::test::writeSettingsFile (storeFile(), record));
        link().poll();
        EXPECT_EQ (rack(), (Pair { 2, 4 }));
        EXPECT_EQ (changesSinceSetUp(), 0);
    }

    ASSERT_TRUE (storeFile().replaceWithText ("<PROPERTIES><VALUE name=\"osGlobalSerial\""));
    link().poll();
    storeFile().deleteFile();
    link().poll();
    EXPECT_EQ (rack(), (Pair { 2, 4 }));
    EXPECT_EQ (changesSinceSetUp(), 0);
}

TEST_F (OsGlobalLinkTest, ReadSharedLeavesItsArgumentsAloneOnFailure)
{
    ASSERT_TRUE (rq::test::writeSettingsFile (storeFile(), { { "osGlobalSerial", "12" }, { "osGlobalLive", "1" } }));
    int live = -5, render = -6, serial = -7;
    EXPECT_FALSE (rq::OsGlobalLink::readShared (live, render, serial));
    EXPECT_EQ (live, -5);
    EXPECT_EQ (render, -6);
    EXPECT_EQ (serial, -7);
}

TEST_F (OsGlobalLinkTest, SerialWrapsAroundAtTheTopOfItsRange)
{
    constexpr int top = std::numeric_limits<int>::max();
    writeRecord (top, 1, 1);
    link().poll();
    rq::OsGlobalLink::publish (3, 3);

    int serial = 0;
    Pair stored {};
    ASSERT_TRUE (readRecord (serial, stored));
    EXPECT_EQ (serial, std::numeric_limits<int>::min());
    EXPECT_EQ (stored, (Pair { 3, 3 }));
}
} // namespace
