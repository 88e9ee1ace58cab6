#include "shared/FileSuiteStore.h"
#include "shared/OsGlobalLink.h"
#include "shared/OsRack.h"
#include "support/SettingsFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace
{
// Runs the helper program; the pieces of its output come back through output().
class Helper
{
public:
    bool start (const juce::StringArray& args)
    {
        juce::StringArray command (BRONK_LINK_HELPER);
        command.addArray (args);
        return process.start (command);
    }

    // Bounded: the helper gives up by itself after ten seconds.
    bool finish()
    {
        if (! process.waitForProcessToFinish (15000))
        {
            process.kill();
            return false;
        }
        output = process.readAllProcessOutput();
        return true;
    }

    bool isRunning() const { return process.isRunning(); }
    int exitCode() const { return (int) process.getExitCode(); }
    juce::String output;

private:
    juce::ChildProcess process;
};

bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

// The suite store's file below another home folder.
juce::File storeFileBelow (const juce::File& home)
{
    return home.getChildFile (rq::FileSuiteStore::defaultFile().getRelativePathFrom (juce::File ("~")));
}

TEST (OsGlobalLinkAcrossProcesses, CreationTakesTheStoredRecordAndOnlyIt)
{
    rq::test::ScratchFolder home;
    Helper empty;
    ASSERT_TRUE (empty.start ({ "report", home.get().getFullPathName() }));
    ASSERT_TRUE (empty.finish());
    EXPECT_EQ (empty.output.trim(), "created 2 4 0");

    ASSERT_TRUE (rq::test::writeSettingsFile (storeFileBelow (home.get()),
                                              { { "osGlobalSerial", "7" }, { "osGlobalLive", "1" }, { "osGlobalRender", "5" } }));
    Helper stored;
    ASSERT_TRUE (stored.start ({ "report", home.get().getFullPathName() }));
    ASSERT_TRUE (stored.finish());
    EXPECT_EQ (stored.output.trim(), "created 1 5 1");
}

TEST (OsGlobalLinkAcrossProcesses, APublishedPairReachesAnotherProcessOnItsNextPoll)
{
    // Both processes start from one record this process has adopted, so the
    // publication's serial differs from what the other has seen.
    const std::array<rq::SuiteStore::Entry, 3> record { { { "osGlobalLive", 2 }, { "osGlobalRender", 4 }, { "osGlobalSerial", -500 } } };
    rq::SuiteStore::shared().writeInts (record);
    rq::OsGlobalLink::instance().poll();

    rq::test::ScratchFolder scratch;
    const auto ready = scratch.get().getChildFile ("ready");
    Helper other;
    ASSERT_TRUE (other.start ({ "watch", juce::File ("~").getFullPathName(), ready.getFullPathName() }));
    ASSERT_TRUE (waitFor ([&] { return ready.existsAsFile() || ! other.isRunning(); }, 10000));
    ASSERT_TRUE (ready.existsAsFile());

    rq::OsGlobalLink::publish (3, 6);

    ASSERT_TRUE (other.finish());
    EXPECT_EQ (other.exitCode(), 0);
    EXPECT_EQ (other.output.trim(), "created 2 4 1\nadopted 3 6");
}
// Another process holds the store's lock while this one publishes: the write cannot
// land. The user's choice stays, the next polls keep it, and once the lock is free
// the publication reaches the store.
TEST (OsGlobalLinkAcrossProcesses, APublicationThatCannotLandIsKeptAndRetried)
{
    auto& link = rq::OsGlobalLink::instance();
    const std::array<rq::SuiteStore::Entry, 3> record { { { "osGlobalLive", 2 }, { "osGlobalRender", 4 }, { "osGlobalSerial", -700 } } };
    ASSERT_TRUE (rq::SuiteStore::shared().writeInts (record));
    link.poll();
    const auto rack = [] { return std::make_pair (rq::OsRack::global().live.load(), rq::OsRack::global().render.load()); };
    ASSERT_EQ (rack(), std::make_pair (2, 4));

    rq::test::ScratchFolder scratch;
    const auto ready = scratch.get().getChildFile ("ready"), release = scratch.get().getChildFile ("release");
    Helper holder;
    ASSERT_TRUE (holder.start ({ "hold", juce::File ("~").getFullPathName(), ready.getFullPathName(), release.getFullPathName() }));
    ASSERT_TRUE (waitFor ([&] { return ready.existsAsFile() || ! holder.isRunning(); }, 10000));
    ASSERT_TRUE (ready.existsAsFile()) << holder.output;

    rq::OsGlobalLink::publish (3, 6);
    EXPECT_TRUE (link.isPublicationPending());
    link.poll();
    EXPECT_EQ (rack(), std::make_pair (3, 6)) << "kept while the store is locked";

    ASSERT_TRUE (release.create());
    ASSERT_TRUE (holder.finish());
    EXPECT_EQ (holder.output.trim(), "held");

    link.poll(); // the retry lands
    EXPECT_FALSE (link.isPublicationPending());
    link.poll(); // and nothing older is adopted over it
    EXPECT_EQ (rack(), std::make_pair (3, 6));

    int live = 0, render = 0, serial = 0;
    ASSERT_TRUE (rq::OsGlobalLink::readShared (live, render, serial));
    EXPECT_EQ (std::make_tuple (live, render, serial), std::make_tuple (3, 6, -699));
}
} // namespace
