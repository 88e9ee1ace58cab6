// The editor bridge's two costs: what host automation pays while the window is open
// (the listener that marks a parameter dirty runs on the audio thread), and what one
// timer tick costs on the message thread, idle and with every parameter changed.

#include "PluginProcessor.h"
#include "editor/PageBridge.h"

#include <benchmark/benchmark.h>

#include <utility>

namespace
{
// A page that is hooked at once: it answers each readiness probe, as the real page's
// event does, after the tick that sent it.
struct NullHost final : rq::PageHost
{
    size_t bytes = 0;
    juce::var pendingAnswer;

    void evaluate (const juce::String& script) override
    {
        bytes += script.getNumBytesAsUTF8();
        if (script.contains (rq::page::hookedKey))
        {
            auto* answer = new juce::DynamicObject();
            answer->setProperty ("bind", rq::page::hookedKey);
            answer->setProperty ("value", script.fromLastOccurrenceOf ("value:", false, false).getIntValue());
            pendingAnswer = juce::var (answer);
        }
    }
    void showPage() override {}
    void openManual() override {}

    void deliverTo (rq::PageBridge& bridge)
    {
        if (! pendingAnswer.isVoid())
            bridge.onParamFromJs (std::exchange (pendingAnswer, {}));
    }
};

void hostAutomation (benchmark::State& state)
{
    BronkProcessor processor;
    NullHost host;
    std::unique_ptr<rq::PageBridge> bridge;
    if (state.range (0) != 0)
        bridge = std::make_unique<rq::PageBridge> (processor, host);

    auto* mix = processor.parameterTree.getParameter ("mix");
    float value = 0.0f;
    for (auto _ : state)
    {
        value = value > 0.9f ? 0.0f : value + 0.01f;
        mix->setValueNotifyingHost (value);
    }
}

void bridgeTick (benchmark::State& state)
{
    BronkProcessor processor;
    NullHost host;
    rq::PageBridge bridge (processor, host);
    for (int i = 0; i <= rq::PageBridge::lastWarmupTick; ++i)
    {
        host.deliverTo (bridge);
        bridge.tick();
    }
    host.bytes = 0;

    const bool allChanged = state.range (0) != 0;
    auto& params = processor.getParameters();
    float value = 0.0f;

    for (auto _ : state)
    {
        if (allChanged)
        {
            state.PauseTiming();
            value = value > 0.5f ? 0.0f : 1.0f;
            for (auto* p : params)
                p->setValueNotifyingHost (value);
            state.ResumeTiming();
        }
        bridge.tick();
    }
    state.counters["script_bytes_per_tick"] = benchmark::Counter (static_cast<double> (host.bytes), benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK (hostAutomation)->ArgName ("editor_open")->Arg (0)->Arg (1);
BENCHMARK (bridgeTick)->ArgName ("all_changed")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
