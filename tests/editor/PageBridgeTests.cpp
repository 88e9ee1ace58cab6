#include "PluginProcessor.h"
#include "editor/PageBridge.h"
#include "shared/OsGlobalLink.h"
#include "shared/OsRack.h"

#include "editor/Printers.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Stands in for the web view: keeps every script and request.
struct RecordingHost final : rq::PageHost
{
    juce::StringArray scripts;
    int pageRequests = 0;
    int manualOpens = 0;
    int probes = 0;
    bool pageHooked = true; // how the page answers the readiness probe

    void evaluate (const juce::String& script) override { scripts.add (script); }
    void evaluateForResult (const juce::String& script, std::function<void (const juce::var&)> onResult) override
    {
        EXPECT_EQ (script, rq::page::hookedProbeScript());
        ++probes;
        onResult (pageHooked);
    }
    void showPage() override { ++pageRequests; }
    void openManual() override { ++manualOpens; }
};

// The host's view of change gestures, per parameter ID.
struct GestureLog final : juce::AudioProcessorListener
{
    explicit GestureLog (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~GestureLog() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ("+" + idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ("-" + idOf (index)); }

    std::string idOf (int index) const
    {
        auto* param = dynamic_cast<juce::HostedAudioProcessorParameter*> (processor.getParameters()[index]);
        return param->getParameterID().toStdString();
    }

    juce::AudioProcessor& processor;
    std::vector<std::string> events;
};

juce::var message (const juce::String& bind, const juce::var& value)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("bind", bind);
    o->setProperty ("value", value);
    return juce::var (o);
}

class PageBridgeTest : public ::testing::Test
{
protected:
    PageBridgeTest()
    {
        auto& rack = rq::OsRack::global();
        rack.live = 2;
        rack.render = 4;
    }

    float plain (const char* id) const { return processor.parameterTree.getRawParameterValue (id)->load(); }

    // A change from outside the page: automation, a host's generic editor, a restore.
    void hostSets (const char* id, float value)
    {
        auto* param = processor.parameterTree.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    void send (const juce::String& bind, const juce::var& value) { bridge->onParamFromJs (message (bind, value)); }

    // Runs n ticks and returns the scripts each one sent.
    std::vector<juce::StringArray> runTicks (int n)
    {
        std::vector<juce::StringArray> perTick;
        for (int i = 0; i < n; ++i)
        {
            host.scripts.clear();
            bridge->tick();
            perTick.push_back (host.scripts);
        }
        host.scripts.clear();
        return perTick;
    }

    // Past the warm-up's full pushes: from here on only changes are sent.
    void openPastFullPushes() { runTicks (rq::PageBridge::lastFullPushTick + 1); }
    void openPastWarmup() { runTicks (rq::PageBridge::lastWarmupTick + 1); }

    juce::StringArray paramScriptsOf (const juce::StringArray& scripts) const
    {
        juce::StringArray found;
        for (const auto& s : scripts)
            if (s.startsWith ("if(window.RQ&&RQ.setParam){"))
                found.add (s);
        return found;
    }

    BronkProcessor processor;
    RecordingHost host;
    float fundamental = 49.0f;
    std::unique_ptr<rq::PageBridge> bridge = std::make_unique<rq::PageBridge> (processor, host, [this] { return fundamental; });
};

const juce::String fullPushOfDefaults =
    "if(window.RQ&&RQ.setParam){"
    "RQ.setParam('engaged',true);RQ.setParam('bronk.on',true);RQ.setParam('bronk.level',-3.00);"
    "RQ.setParam('bronk.decay',280);RQ.setParam('thud.on',true);RQ.setParam('thud.ratio',1);"
    "RQ.setParam('thud.level',-3.00);RQ.setParam('thud.decay',140);RQ.setParam('thwack.on',true);"
    "RQ.setParam('thwack.noise',0);RQ.setParam('thwack.level',-12.00);RQ.setParam('thwack.decay',18);"
    "RQ.setParam('thwack.hpf',1200);RQ.setParam('freq',7);RQ.setParam('pitch',440);RQ.setParam('track',false);"
    "RQ.setParam('drop',7.00);RQ.setParam('sens',50.00);RQ.setParam('source',0);RQ.setParam('solo',false);"
    "RQ.setParam('mix',100.00);RQ.setParam('output',0.00);RQ.setParam('os.live',\"4\\u00d7\");"
    "RQ.setParam('os.render',\"8\\u00d7\");RQ.setParam('os.global',false);}";
} // namespace

//==============================================================================
TEST_F (PageBridgeTest, WarmUpTimelineFromOpeningToSteadyState)
{
    const auto ticks = runTicks (70);
    const auto f0 = "if(window.RQ&&RQ.setF0)RQ.setF0(49.0);";

    EXPECT_EQ (host.pageRequests, 1);
    for (int t = 0; t <= 15; ++t)
        EXPECT_TRUE (ticks[t].isEmpty()) << "tick " << t;

    for (int t = 16; t <= 30; ++t)
    {
        juce::StringArray expected { rq::page::hookScript(), rq::page::embedFixScript(), fullPushOfDefaults };
        if (t % 3 == 0)
            expected.insert (0, f0);
        EXPECT_EQ (ticks[t], expected) << "tick " << t;
    }

    for (int t = 31; t <= 59; ++t)
        EXPECT_EQ (ticks[t], juce::StringArray (rq::page::hookScript(), rq::page::embedFixScript())) << "tick " << t;

    for (int t = 60; t < 70; ++t)
        EXPECT_TRUE (ticks[t].isEmpty()) << "an idle editor sends nothing, tick " << t;

    EXPECT_EQ (host.probes, 1) << "asked once, at the end of the warm-up";
}

TEST_F (PageBridgeTest, APageHookedLateGetsTheHookUntilItTakesThenOneFullPush)
{
    host.pageHooked = false;
    runTicks (60);

    for (const auto& scripts : runTicks (5)) // ticks 60 to 64: the hook goes on, values only when they change
    {
        EXPECT_TRUE (paramScriptsOf (scripts).isEmpty());
        EXPECT_TRUE (scripts.contains (rq::page::hookScript()));
        EXPECT_TRUE (scripts.contains (rq::page::embedFixScript()));
    }
    EXPECT_EQ (host.probes, 6);

    hostSets ("mix", 20.0f);
    const auto changed = runTicks (1)[0]; // tick 65
    ASSERT_EQ (paramScriptsOf (changed).size(), 1);
    EXPECT_TRUE (paramScriptsOf (changed)[0].contains ("RQ.setParam('mix',20.00);"));

    host.pageHooked = true;
    const auto caughtUp = runTicks (1)[0]; // tick 66: hooked now, so everything it missed
    EXPECT_TRUE (caughtUp.contains ("if(window.RQ&&RQ.setF0)RQ.setF0(49.0);"));
    ASSERT_EQ (paramScriptsOf (caughtUp).size(), 1);
    EXPECT_TRUE (paramScriptsOf (caughtUp)[0].contains ("RQ.setParam('mix',20.00);RQ.setParam('output',0.00);"));
    EXPECT_TRUE (paramScriptsOf (caughtUp)[0].contains ("RQ.setParam('engaged',true);"));
    EXPECT_TRUE (bridge->isPageConfirmed());

    for (const auto& scripts : runTicks (5))
        EXPECT_TRUE (scripts.isEmpty());
    EXPECT_EQ (host.probes, 8) << "asked on every tick from 59 until the hook took";
}

TEST_F (PageBridgeTest, APageThatNeverBootsIsLeftAloneAfterTwentySeconds)
{
    host.pageHooked = false;
    runTicks (rq::PageBridge::lastLateWarmupTick + 1);
    for (const auto& scripts : runTicks (10))
        EXPECT_TRUE (scripts.isEmpty());
}

TEST_F (PageBridgeTest, DestroyedBeforeTheSixteenthTickNeverRequestsThePage)
{
    runTicks (15);
    bridge.reset();
    EXPECT_EQ (host.pageRequests, 0);
    EXPECT_TRUE (host.scripts.isEmpty());

    hostSets ("mix", 20.0f); // the listener is gone: nothing left to call
}

TEST_F (PageBridgeTest, FundamentalIsSentWhenItMovesAtOneDecimal)
{
    openPastWarmup(); // ticks 60 on

    auto sent = [this] (int n)
    {
        juce::StringArray f0;
        for (const auto& scripts : runTicks (n))
            for (const auto& s : scripts)
                if (s.contains ("setF0"))
                    f0.add (s.fromFirstOccurrenceOf ("RQ.setF0(", false, false).upToFirstOccurrenceOf (")", false, false));
        return f0;
    };

    EXPECT_TRUE (sent (6).isEmpty());

    fundamental = 54.34f;
    EXPECT_EQ (sent (3), juce::StringArray ("54.3"));
    EXPECT_TRUE (sent (9).isEmpty());

    fundamental = 54.36f; // shows as 54.4
    EXPECT_EQ (sent (3), juce::StringArray ("54.4"));
    fundamental = 54.41f; // still 54.4
    EXPECT_TRUE (sent (6).isEmpty());
    fundamental = 146.849f;
    EXPECT_EQ (sent (3), juce::StringArray ("146.8"));
}

//==============================================================================
TEST_F (PageBridgeTest, ManyHostChangesBetweenTicksGoOutOnceWithTheLatestValue)
{
    openPastFullPushes();
    for (int i = 0; i < 50; ++i)
        hostSets ("mix", static_cast<float> (i));
    hostSets ("engaged", 0.0f);

    const auto scripts = paramScriptsOf (runTicks (1)[0]);
    ASSERT_EQ (scripts.size(), 1);
    EXPECT_EQ (scripts[0], "if(window.RQ&&RQ.setParam){RQ.setParam('engaged',false);RQ.setParam('mix',49.00);}");
    EXPECT_TRUE (paramScriptsOf (runTicks (3)[2]).isEmpty());
}

TEST_F (PageBridgeTest, ValuesFromThePageAreNotEchoedButLaterHostChangesAre)
{
    openPastWarmup();
    send ("mix", 40);
    send ("engaged", false);
    send ("freq", "C#2");
    EXPECT_FLOAT_EQ (plain ("mix"), 40.0f);
    EXPECT_TRUE (runTicks (8)[0].isEmpty());

    hostSets ("mix", 60.0f);
    EXPECT_EQ (paramScriptsOf (runTicks (1)[0]),
               juce::StringArray ("if(window.RQ&&RQ.setParam){RQ.setParam('mix',60.00);}"));
}

TEST_F (PageBridgeTest, ChangesDuringWarmUpAreCoveredByTheNextFullPush)
{
    runTicks (20);
    hostSets ("sens", 12.0f);
    const auto next = paramScriptsOf (runTicks (1)[0]);
    ASSERT_EQ (next.size(), 1);
    EXPECT_TRUE (next[0].contains ("RQ.setParam('sens',12.00);"));
    EXPECT_TRUE (next[0].contains ("RQ.setParam('mix',100.00);")) << "a full push, not a changed-only one";

    runTicks (10); // to tick 31
    EXPECT_TRUE (paramScriptsOf (runTicks (1)[0]).isEmpty());
}

//==============================================================================
TEST_F (PageBridgeTest, EachBindKeySetsItsParameter)
{
    const juce::String up = juce::CharPointer_UTF8 ("5th \xe2\x86\x91");
    const juce::String down = juce::CharPointer_UTF8 ("5th \xe2\x86\x93");
    const juce::String times = juce::CharPointer_UTF8 ("\xc3\x97");

    struct Case { const char* bind; juce::var value; const char* paramId; float expected; };
    const Case cases[] = {
        { "engaged", "true", "engaged", 1 }, { "engaged", "TRUE", "engaged", 0 },
        { "engaged", "1", "engaged", 1 },    { "engaged", 2, "engaged", 1 },
        { "engaged", 0, "engaged", 0 },      { "engaged", true, "engaged", 1 },
        { "engaged", "on", "engaged", 0 },   { "engaged", false, "engaged", 0 },
        { "bronk.on", false, "bronkOn", 0 }, { "thud.on", false, "thudOn", 0 },
        { "thwack.on", false, "thwackOn", 0 }, { "track", true, "track", 1 }, { "solo", true, "solo", 1 },
        { "bronk.level", -6.5, "bronkLevel", -6.5f }, { "bronk.level", "4.25", "bronkLevel", 4.25f },
        { "bronk.level", 40, "bronkLevel", 12 },  { "bronk.level", "abc", "bronkLevel", 0 },
        { "bronk.decay", 500, "bronkDecay", 500 }, { "bronk.decay", 1, "bronkDecay", 50 },
        { "thud.level", -1, "thudLevel", -1 },    { "thud.decay", 300, "thudDecay", 300 },
        { "thwack.level", -30, "thwackLevel", -30 }, { "thwack.decay", 9, "thwackDecay", 9 },
        { "thwack.hpf", 3000, "thwackHpf", 3000 },
        { "drop", 12.345, "drop", 12.35f }, { "sens", 80, "sens", 80 },
        { "mix", 33.333, "mix", 33.33f }, { "output", -30, "output", -24 },
        { "thud.ratio", down, "thudRatio", 0 }, { "thud.ratio", up, "thudRatio", 1 },
        { "thud.ratio", " 0.75 ", "thudRatio", 0 }, { "thud.ratio", "0.750", "thudRatio", 1 },
        { "thud.ratio", 0.75, "thudRatio", 0 },  { "thud.ratio", 1.5, "thudRatio", 1 },
        { "thwack.noise", "white", "thwackNoise", 1 }, { "thwack.noise", "PINK", "thwackNoise", 0 },
        { "source", "add", "source", 1 }, { "source", 1, "source", 1 }, { "source", "Replace", "source", 0 },
        { "pitch", 432, "pitch", 1 }, { "pitch", "432", "pitch", 1 }, { "pitch", 431.9, "pitch", 0 },
        { "pitch", true, "pitch", 0 },
        { "freq", " c#2 ", "freq", 25 }, { "freq", 25, "freq", 25 }, { "freq", "25", "freq", 25 },
        { "freq", 99, "freq", 60 }, { "freq", -3, "freq", 0 }, { "freq", "H2", "freq", 0 },
        { "os.live", "4" + times, "osLive", 2 }, { "os.live", "32" + times, "osLive", 4 },
        { "os.live", "Off", "osLive", 0 }, { "os.render", "128" + times, "osRender", 7 },
        { "os.render", "2" + times, "osRender", 1 },
        { "os.global", true, "osGlobal", 1 }, { "os.global", "no", "osGlobal", 0 },
    };

    for (const auto& c : cases)
    {
        hostSets (c.paramId, c.expected == 0 ? 1.0f : 0.0f); // start somewhere else
        send (c.bind, c.value);
        EXPECT_NEAR (plain (c.paramId), c.expected, 1.0e-3f * std::max (1.0f, std::abs (c.expected))) << c.bind << " = " << c.value.toString();
    }
}

TEST_F (PageBridgeTest, PageOnlyUnknownAndMalformedMessagesChangeNothing)
{
    juce::MemoryBlock before;
    processor.getStateInformation (before);
    GestureLog gestures (processor);

    send ("__warmup__", 0);
    send ("help.tooltips", true);
    send ("Engaged", false);      // keys are case-sensitive
    send ("nope", 1);
    send ("", 1);
    bridge->onParamFromJs ("engaged");       // not an object
    bridge->onParamFromJs (juce::var());
    auto* noBind = new juce::DynamicObject();
    noBind->setProperty ("value", false);
    bridge->onParamFromJs (juce::var (noBind));

    juce::MemoryBlock after;
    processor.getStateInformation (after);
    EXPECT_EQ (before, after);
    EXPECT_TRUE (gestures.events.empty());
    EXPECT_EQ (host.manualOpens, 0);

    send ("help.manual", "whatever");
    EXPECT_EQ (host.manualOpens, 1);
}

TEST_F (PageBridgeTest, MissingValueReadsAsEmpty)
{
    auto* onlyBind = new juce::DynamicObject();
    onlyBind->setProperty ("bind", "engaged");
    bridge->onParamFromJs (juce::var (onlyBind));
    EXPECT_EQ (plain ("engaged"), 0.0f);
}

//==============================================================================
TEST_F (PageBridgeTest, ADragIsOneGestureThatEndsSixTicksAfterItsLastMove)
{
    openPastWarmup();
    GestureLog gestures (processor);

    for (int i = 0; i < 20; ++i)
        send ("bronk.level", -3.0 - i * 0.5);
    EXPECT_EQ (gestures.events, std::vector<std::string> { "+bronkLevel" });
    EXPECT_FLOAT_EQ (plain ("bronkLevel"), -12.5f);

    runTicks (2);
    send ("bronk.level", -13.0); // the drag goes on: still the same gesture
    const int lastMoveTick = bridge->getTicks();

    runTicks (6); // ticks t to t + 5
    EXPECT_EQ (gestures.events.size(), 1u);
    EXPECT_EQ (bridge->getNumPendingGestures(), 1u);

    ASSERT_EQ (bridge->getTicks(), lastMoveTick + 6);
    runTicks (1);
    EXPECT_EQ (gestures.events, (std::vector<std::string> { "+bronkLevel", "-bronkLevel" }));
    EXPECT_EQ (bridge->getNumPendingGestures(), 0u);
}

TEST_F (PageBridgeTest, SwitchesAndChoicesOpenAndCloseTheirGestureAtOnce)
{
    GestureLog gestures (processor);
    send ("engaged", false);
    send ("source", "ADD");
    EXPECT_EQ (gestures.events, (std::vector<std::string> { "+engaged", "-engaged", "+source", "-source" }));
}

TEST_F (PageBridgeTest, ClosingTheWindowMidDragEndsTheGesture)
{
    openPastWarmup();
    GestureLog gestures (processor);
    send ("mix", 10);
    send ("drop", 3);
    bridge.reset();
    EXPECT_EQ (gestures.events, (std::vector<std::string> { "+mix", "+drop", "-drop", "-mix" }));
}

//==============================================================================
TEST_F (PageBridgeTest, TurningGlobalOnAdoptsTheSuitesChoiceAndShowsIt)
{
    openPastWarmup();
    auto& rack = rq::OsRack::global();
    rack.live = 1;   // 2x
    rack.render = 3; // 8x

    send ("os.global", true);
    EXPECT_EQ (plain ("osGlobal"), 1.0f);
    EXPECT_EQ (plain ("osLive"), 1.0f);
    EXPECT_EQ (plain ("osRender"), 3.0f);

    // The adopted choice was not the page's own, so it goes back to the page.
    EXPECT_EQ (paramScriptsOf (runTicks (1)[0]),
               juce::StringArray ("if(window.RQ&&RQ.setParam){RQ.setParam('os.live',\"2\\u00d7\");"
                                  "RQ.setParam('os.render',\"8\\u00d7\");}"));
}

TEST_F (PageBridgeTest, GlobalOffLeavesTheChoicesAlone)
{
    openPastWarmup();
    auto& rack = rq::OsRack::global();
    rack.live = 0;
    rack.render = 0;
    bridge->adoptGlobalOs (true);
    EXPECT_EQ (plain ("osLive"), 2.0f);
    EXPECT_EQ (plain ("osRender"), 3.0f);
}

TEST_F (PageBridgeTest, AnEditorOpenedWithGlobalOnTakesTheSuitesPairOnItsFirstPageTick)
{
    hostSets ("osGlobal", 1.0f);
    rq::OsRack::global().render = 99; // out of range as read: clamped when adopted

    runTicks (16);
    EXPECT_EQ (plain ("osRender"), 3.0f) << "nothing adopted before the page is requested";

    const auto firstPageTick = runTicks (1)[0];
    EXPECT_EQ (plain ("osLive"), 2.0f);
    EXPECT_EQ (plain ("osRender"), 7.0f);
    EXPECT_TRUE (paramScriptsOf (firstPageTick)[0].contains ("RQ.setParam('os.render',\"128\\u00d7\");"));
}

TEST_F (PageBridgeTest, AnotherInstancesPublicationIsAdoptedAndShownOnTheNextTick)
{
    hostSets ("osGlobal", 1.0f);
    openPastWarmup();

    rq::OsGlobalLink::publish (1, 5); // as another instance of this process does
    const auto scripts = paramScriptsOf (runTicks (1)[0]);

    EXPECT_EQ (plain ("osLive"), 1.0f);
    EXPECT_EQ (plain ("osRender"), 5.0f);
    EXPECT_EQ (scripts, juce::StringArray ("if(window.RQ&&RQ.setParam){RQ.setParam('os.live',\"2\\u00d7\");"
                                           "RQ.setParam('os.render',\"32\\u00d7\");}"));
}

TEST_F (PageBridgeTest, ChangingAChoiceWhileGlobalIsOnPublishesThePair)
{
    const juce::String times = juce::CharPointer_UTF8 ("\xc3\x97");
    auto& link = rq::OsGlobalLink::instance();
    auto& rack = rq::OsRack::global();

    send ("os.live", "8" + times); // GLOBAL off: nothing leaves this instance
    EXPECT_EQ (rack.live.load(), 2);

    hostSets ("osGlobal", 1.0f);
    const auto before = link.getChangeCount();
    send ("os.live", "16" + times);
    EXPECT_EQ (link.getChangeCount(), before + 1);
    EXPECT_EQ (rack.live.load(), 4);
    EXPECT_EQ (rack.render.load(), 3) << "with this instance's render choice";

    send ("os.render", "128" + times);
    EXPECT_EQ (rack.live.load(), 4);
    EXPECT_EQ (rack.render.load(), 7);
    EXPECT_EQ (link.getChangeCount(), before + 2);
}
