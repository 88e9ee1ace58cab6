#pragma once

// A test program that drives a real window step by step: JUCE runs it as an
// application (so it re-runs this executable as the web view's child process), and a
// 100 ms timer polls the current step until it reports done or its deadline fails it.

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <iostream>
#include <utility>
#include <vector>

struct Step
{
    juce::String name;
    std::function<void()> start;
    std::function<bool()> isDone;
    int timeoutMs;
};

class StepApp : public juce::JUCEApplicationBase, protected juce::Timer
{
public:
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void suspended() override {}
    void resumed() override {}
    void systemRequestedQuit() override { finish (false, "quit requested"); }
    void unhandledException (const std::exception*, const juce::String&, int) override {}

protected:
    // Starts the first step; call once the steps are built.
    void run()
    {
        beginStep();
        startTimer (100);
    }

    void finish (bool passed, const juce::String& why)
    {
        if (std::exchange (finished, true))
            return;
        stopTimer();
        std::cout << (passed ? "PASS: " : "FAIL: ") << why << std::endl;
        if (! passed)
            reportFailure();
        setApplicationReturnValue (passed ? 0 : 1);
        quit();
    }

    // What a failed run prints beside its reason.
    virtual void reportFailure() {}

    std::vector<Step> steps;
    size_t current = 0;
    bool finished = false;

private:
    void beginStep()
    {
        const auto& step = steps[current];
        std::cout << "step: " << step.name << std::endl;
        deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (step.timeoutMs);
        step.start();
    }

    void timerCallback() override
    {
        if (finished)
            return;

        if (steps[current].isDone())
        {
            std::cout << "  ok" << std::endl;
            if (++current == steps.size())
                return finish (true, "all steps passed");
            return beginStep();
        }

        if (juce::Time::getMillisecondCounter() > deadline)
            finish (false, "timed out: " + steps[current].name);
    }

    juce::uint32 deadline = 0;
};

// The entry point of a StepApp program.
#define BRONK_STEP_APP_MAIN(AppClass)                                                      \
    int main (int argc, char* argv[])                                                      \
    {                                                                                      \
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { \
            return new AppClass();                                                         \
        };                                                                                 \
        return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));   \
    }
