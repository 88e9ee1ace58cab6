#pragma once

#include "editor/PageBridge.h"
#include "editor/PageProtocol.h"

#include <functional>
#include <memory>
#include <vector>

// Stands in for the editor's web view with the panel page in it, timed as JUCE 8.0.6's
// Linux web view behaves:
// - scripts run in order in whatever document is there when they arrive;
// - nothing comes back while the bridge is running: page events and the web view's
//   load notifications are posted to the message thread and reach the bridge only when
//   the message loop runs again (deliver(), before the next tick);
// - every script produces a result, callback or not, and each result goes to the
//   oldest callback still waiting. The bridge gives none, so nothing is ever answered
//   that way; a bridge that asked for a result would get another script's.
// - a navigation keeps the old document (still hooked) until the new one commits when
//   its load finishes; the new page publishes window.RQ some ticks later.
struct FakeWebView final : rq::PageHost
{
    // One document: the panel page as the scripts find it.
    struct Document
    {
        int rqAtTick = 0; // its first render publishes window.RQ here; never when negative
        bool hasRQ = false;
        bool hooked = false;
        int hooks = 0;
        int embedFixes = 0;
        int probes = 0;
        juce::StringArray pushes; // parameter scripts that reached RQ.setParam
        juce::StringArray f0;     // fundamentals that reached RQ.setF0
    };

    rq::PageBridge* bridge = nullptr;
    int now = 0;
    int loadTicks = 2;  // from the navigation to the new document committing
    int bootTicks = 3;  // from the commit to window.RQ; negative: never
    bool reportsLoadEnd = true;
    std::function<void (const juce::String&)> whileEvaluating;

    juce::StringArray scripts; // every script sent, as the web view received them
    int pageRequests = 0;
    int manualOpens = 0;
    std::shared_ptr<Document> document;
    std::vector<std::shared_ptr<Document>> history;

    void evaluate (const juce::String& script) override
    {
        scripts.add (script);
        if (document != nullptr)
            run (*document, script);
        if (whileEvaluating)
            whileEvaluating (script);
    }

    void showPage() override
    {
        ++pageRequests;
        navigate();
    }

    void openManual() override { ++manualOpens; }

    // A reload: WebKit's own, or after its web process restarted.
    void navigate()
    {
        post (now + 1, [this] { bridge->pageNavigationStarted(); });
        post (now + loadTicks, [this]
        {
            auto fresh = std::make_shared<Document>();
            fresh->rqAtTick = bootTicks < 0 ? -1 : now + bootTicks;
            document = fresh;
            history.push_back (fresh);
            if (reportsLoadEnd)
                bridge->pageFinishedLoading();
        });
    }

    // The message loop between two ticks: the page's own work, then what was posted.
    void deliver()
    {
        if (document != nullptr && ! document->hasRQ && document->rqAtTick >= 0 && now >= document->rqAtTick)
            document->hasRQ = true;

        std::vector<Posted> due;
        for (auto it = posted.begin(); it != posted.end();)
        {
            if (it->dueTick <= now)
            {
                due.push_back (std::move (*it));
                it = posted.erase (it);
            }
            else
                ++it;
        }
        for (auto& p : due)
            p.action();
    }

    // A gesture on the page: reaches the editor only through the hook.
    bool pageReports (const juce::String& bind, const juce::var& value)
    {
        if (document == nullptr || ! document->hooked)
            return false;
        bridge->onParamFromJs (message (bind, value));
        return true;
    }

    static juce::var message (const juce::String& bind, const juce::var& value)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("bind", bind);
        o->setProperty ("value", value);
        return juce::var (o);
    }

private:
    struct Posted
    {
        int dueTick;
        std::function<void()> action;
    };

    void post (int dueTick, std::function<void()> action) { posted.push_back ({ dueTick, std::move (action) }); }

    void emit (const juce::String& bind, const juce::var& value)
    {
        post (now + 1, [this, bind, value] { bridge->onParamFromJs (message (bind, value)); });
    }

    void run (Document& doc, const juce::String& script)
    {
        if (script == rq::page::hookScript())
        {
            ++doc.hooks;
            doc.hooked = doc.hooked || doc.hasRQ;
            emit (rq::page::warmupKey, 0);
        }
        else if (script == rq::page::embedFixScript())
            ++doc.embedFixes;
        else if (script.contains (rq::page::hookedKey))
        {
            ++doc.probes;
            const auto token = script.fromLastOccurrenceOf ("value:", false, false).getIntValue();
            if (script == rq::page::hookedProbeScript (token) && doc.hasRQ && doc.hooked)
                emit (rq::page::hookedKey, token);
        }
        else if (script.startsWith (rq::page::pushOpen))
        {
            if (doc.hasRQ)
                doc.pushes.add (script);
        }
        else if (script.contains ("RQ.setF0("))
        {
            if (doc.hasRQ)
                doc.f0.add (script.fromFirstOccurrenceOf ("RQ.setF0(", false, false).upToFirstOccurrenceOf (")", false, false));
        }
    }

    std::vector<Posted> posted;
};
