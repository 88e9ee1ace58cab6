// The editor when its web view cannot show the panel, run in a real window:
//   fallback       WebKit is not installed (run where its libraries are hidden): the
//                  window shows the message naming the package, and the processor
//                  processes exactly as one without an editor does.
//   helper-killed  the web view's helper process is killed while the panel is up: the
//                  window shows the message, closing the editor takes seconds at most,
//                  the helper is reaped and the processor keeps working.
//
// Usage: bronk_webview_life_test <mode> [screenshot.png]   (needs an X display; run
// under xvfb-run). In fallback mode the window with the message is captured.

#include "PluginProcessor.h"
#include "editor/WebViewFallback.h"
#include "StepApp.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <functional>
#include <iostream>
#include <utility>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// Two kicks through a processor at its default settings: the output of the left channel.
std::vector<float> processKicks (BronkProcessor& p)
{
    p.prepareToPlay (sampleRate, blockSize);
    std::vector<float> in (static_cast<size_t> (sampleRate), 0.0f), out (in.size(), 0.0f);
    for (const size_t start : { size_t (2400), size_t (26400) })
        for (size_t i = start; i < in.size(); ++i)
        {
            const double t = static_cast<double> (i - start) / sampleRate;
            in[i] += static_cast<float> (0.8 * std::exp (-t / 0.08) * std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t));
        }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t pos = 0; pos + blockSize <= in.size(); pos += blockSize)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, in.data() + pos, blockSize);
        p.processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), blockSize, out.begin() + static_cast<std::ptrdiff_t> (pos));
    }
    p.releaseResources();
    return out;
}

// A file of /proc as text, NULs (between arguments) read as spaces. /proc reports no
// size, so JUCE's whole-file readers see nothing.
std::string readProc (const juce::File& f)
{
    std::ifstream in (f.getFullPathName().toStdString(), std::ios::binary);
    std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::replace (text.begin(), text.end(), '\0', ' ');
    return text;
}

// The web view's helper: our child started with JUCE's child-process switch.
int findHelper()
{
    for (const auto& dir : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! dir.getFileName().containsOnly ("0123456789"))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const auto stat = readProc (dir.getChildFile ("stat"));
        const auto nameEnd = stat.rfind (')');
        int parent = 0;
        if (nameEnd == std::string::npos || std::sscanf (stat.c_str() + nameEnd + 1, " %*c %d", &parent) != 1 || parent != getpid())
            continue;
        if (readProc (dir.getChildFile ("cmdline")).find ("--juce-gtkwebkitfork-child") != std::string::npos)
            return dir.getFileName().getIntValue();
    }
    return 0;
}

class WebViewLifeTest final : public StepApp
{
public:
    const juce::String getApplicationName() override { return "BRONK web view life test"; }

    void initialise (const juce::String& commandLine) override
    {
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        const auto mode = args[0].unquoted();
        if (args.size() > 1)
            screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (args[1].unquoted());
        processor = std::make_unique<BronkProcessor>();
        openEditor();

        if (mode == "fallback")
            buildFallbackSteps();
        else if (mode == "helper-killed")
            buildHelperKilledSteps();
        else
            return finish (false, "unknown mode: " + mode);

        run();
    }

    void shutdown() override
    {
        stopTimer();
        editor.reset();
        processor.reset();
    }

private:
    void openEditor()
    {
        editor.reset (processor->createEditorIfNeeded());
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    WebViewFallback* fallback() const
    {
        return dynamic_cast<WebViewFallback*> (editor->findChildWithID (WebViewFallback::componentId));
    }

    bool fallbackSays (const juce::String& words) const
    {
        auto* f = fallback();
        return f != nullptr && f->isVisible() && f->getMessage().contains (words) && f->getMessage().contains ("libwebkit2gtk-4.1-0");
    }

    // The processor holding the editor processes as a fresh one does.
    bool processesLikeAFreshOne()
    {
        BronkProcessor fresh;
        const auto expected = processKicks (fresh);
        const auto actual = processKicks (*processor);
        float peak = 0.0f;
        for (auto v : actual)
            peak = std::max (peak, std::abs (v));
        return actual == expected && peak > 0.01f;
    }

    void buildFallbackSteps()
    {
        steps.push_back ({ "the window shows that WebKit is missing", [] {},
                           [this] { return fallbackSays ("not installed"); }, 10000 });
        steps.push_back ({ "the message is painted", [this] { settleUntil = juce::Time::getMillisecondCounter() + 1500; },
                           [this]
                           {
                               if (juce::Time::getMillisecondCounter() < settleUntil)
                                   return false;
                               takeScreenshot();
                               return true;
                           },
                           5000 });
        steps.push_back ({ "the processor processes as without an editor", [] {},
                           [this] { return processesLikeAFreshOne() || fail ("the output differs"); }, 1000 });
    }

    void buildHelperKilledSteps()
    {
        // The panel is up when the page answers a tagged question: JUCE hands each
        // script's result to the oldest waiting callback, so the tag tells ours apart.
        steps.push_back ({ "the panel is up", [] {},
                           [this]
                           {
                               if (auto* browser = findBrowser())
                                   browser->evaluateJavascript ("['rq-life',!!(window.RQ&&document.getElementById('th-root'))]",
                                                                [this] (juce::WebBrowserComponent::EvaluationResult r)
                                   {
                                       if (const auto* v = r.getResult(); v != nullptr && v->isArray() && v->size() == 2
                                                                           && (*v)[0] == juce::var ("rq-life") && (bool) (*v)[1])
                                           panelUp = true;
                                   });
                               return panelUp && (helper = findHelper()) != 0;
                           },
                           60000 });
        steps.push_back ({ "with its helper killed the window shows the message",
                           [this] { ::kill (helper, SIGKILL); },
                           [this] { return fallbackSays ("stopped"); }, 5000 });
        steps.push_back ({ "the editor closes within seconds and the helper is reaped",
                           [this]
                           {
                               const auto before = juce::Time::getMillisecondCounter();
                               editor.reset();
                               closeMs = juce::Time::getMillisecondCounter() - before;
                               std::cout << "  closed in " << closeMs << " ms" << std::endl;
                           },
                           [this]
                           {
                               return (closeMs < 5000 || fail ("closing took " + juce::String (closeMs) + " ms"))
                                      && (! juce::File ("/proc/" + juce::String (helper)).exists() || fail ("the helper is left as a zombie"));
                           },
                           1000 });
        steps.push_back ({ "the processor keeps working", [] {},
                           [this] { return processesLikeAFreshOne() || fail ("the output differs"); }, 1000 });
        steps.push_back ({ "a new editor shows the panel again", [this] { panelUp = false; openEditor(); },
                           [this] { return steps[0].isDone() && fallback() == nullptr; }, 60000 });
    }

    void takeScreenshot()
    {
        if (screenshot == juce::File())
            return;
        screenshot.getParentDirectory().createDirectory();
        const auto area = editor->getScreenBounds();
        juce::ChildProcess import;
        const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight())
                        + "+" + juce::String (area.getX()) + "+" + juce::String (area.getY());
        if (import.start (juce::StringArray { "import", "-window", "root", "-crop", crop, screenshot.getFullPathName() }))
            import.waitForProcessToFinish (20000);
        std::cout << "  screenshot: " << screenshot.getFullPathName() << std::endl;
    }

    juce::WebBrowserComponent* findBrowser() const
    {
        if (editor != nullptr)
            for (auto* child : editor->getChildren())
                if (auto* b = dynamic_cast<juce::WebBrowserComponent*> (child))
                    return b;
        return nullptr;
    }

    bool fail (const juce::String& why)
    {
        finish (false, steps[current].name + ": " + why);
        return false;
    }

    juce::File screenshot;
    std::unique_ptr<BronkProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::uint32 closeMs = 0, settleUntil = 0;
    int helper = 0;
    bool panelUp = false;
};

} // namespace

// A JUCE application of our own, so that JUCE re-runs this executable as the web
// view's child process.
BRONK_STEP_APP_MAIN (WebViewLifeTest)
