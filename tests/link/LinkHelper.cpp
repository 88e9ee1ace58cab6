// A second process of the suite, for the link tests.
//
//   bronk_link_helper report <home>
//       creates the link and prints "created <live> <render> <change count>".
//   bronk_link_helper watch <home> <ready file>
//       the same, then creates <ready file> and runs the message loop until the
//       poll that loaded instances share (OsLinkPoller) adopts a new pair: prints
//       "adopted <live> <render>" and exits 0, or "timeout" and exits 2 after ten
//       seconds.
//   bronk_link_helper hold <home> <ready file> <release file>
//       takes the suite store's lock, creates <ready file> and keeps the lock until
//       <release file> exists (at most twenty seconds); prints "held", or "busy"
//       and exits 2 when the lock could not be taken.
//
// <home> becomes HOME (and <home>/.config the configuration folder) before anything
// reads them, so the helper uses the suite store below it.

#include "shared/FileSuiteStore.h"
#include "shared/OsGlobalLink.h"
#include "shared/OsRack.h"

#include "shared/OsLinkPoller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
void printCreated()
{
    const auto& link = rq::OsGlobalLink::instance(); // created here, reading the store
    const auto& rack = rq::OsRack::global();
    std::cout << "created " << rack.live.load() << " " << rack.render.load() << " "
              << link.getChangeCount() << std::endl;
}

class AdoptionWatch final : private juce::Timer
{
public:
    AdoptionWatch() : startCount (rq::OsGlobalLink::instance().getChangeCount()) { startTimer (5); }

    int result = 2;

private:
    void timerCallback() override
    {
        if (rq::OsGlobalLink::instance().getChangeCount() != startCount)
        {
            const auto& rack = rq::OsRack::global();
            std::cout << "adopted " << rack.live.load() << " " << rack.render.load() << std::endl;
            result = 0;
        }
        else if (juce::Time::getMillisecondCounter() < deadline)
        {
            return;
        }
        else
        {
            std::cout << "timeout" << std::endl;
        }

        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    const int startCount;
    const juce::uint32 deadline = juce::Time::getMillisecondCounter() + 10000;
};
} // namespace

int holdTheStoreLock (const juce::File& ready, const juce::File& release)
{
    juce::InterProcessLock lock (rq::FileSuiteStore::lockName());
    if (! lock.enter (5000))
    {
        std::cout << "busy" << std::endl;
        return 2;
    }
    std::cout << "held" << std::endl;
    if (! ready.create())
        return 3;

    for (const auto end = juce::Time::getMillisecondCounter() + 20000; ! release.exists() && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep (5);
    lock.exit();
    return 0;
}

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc < 3 || (mode != "report" && mode != "watch" && mode != "hold") || (mode == "watch" && argc < 4)
        || (mode == "hold" && argc < 5))
    {
        std::cerr << "usage: bronk_link_helper report <home> | watch <home> <ready file>"
                     " | hold <home> <ready file> <release file>" << std::endl;
        return 64;
    }

    ::setenv ("HOME", argv[2], 1);
    ::setenv ("XDG_CONFIG_HOME", (std::string (argv[2]) + "/.config").c_str(), 1);
    juce::ScopedJuceInitialiser_GUI juce;
    if (mode == "hold")
        return holdTheStoreLock (juce::File (juce::CharPointer_UTF8 (argv[3])), juce::File (juce::CharPointer_UTF8 (argv[4])));

    printCreated();

    if (mode == "report")
        return 0;

    const juce::SharedResourcePointer<rq::OsLinkPoller> poller; // as a loaded instance polls
    AdoptionWatch watch;
    if (! juce::File (juce::CharPointer_UTF8 (argv[3])).create())
        return 3;

    juce::MessageManager::getInstance()->runDispatchLoop();
    return watch.result;
}
