/*
 * Checks that the desktop opener hands a file or address to xdg-open as one literal argument, with
 * no shell reading it and the file never run, and that it refuses option-like or empty input. A
 * fixture puts a fake xdg-open first on PATH; it records its arguments, and the fixture restores
 * PATH and deletes its temporary tree when done. These tests are built only on Linux.
 */
#include "editor/DesktopOpener.h"
#include "editor/Manual.h"

#include "editor/Printers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if JUCE_LINUX
namespace
{
// A stand-in xdg-open first on PATH: writes each argument it was given, NUL-terminated,
// to a record file (moved into place once complete).
class FakeOpenerOnPath : public ::testing::Test
{
protected:
    FakeOpenerOnPath()
    {
        bin.createDirectory();
        const auto opener = bin.getChildFile ("xdg-open");
        // The record is written to a .part file and then moved into place, so a reader never sees
        // half of it.
        opener.replaceWithText ("#!/bin/sh\n"
                                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.part\"\n"
                                "mv \"$0.part\" \"" + record.getFullPathName() + "\"\n",
                                false, false, "\n");
        opener.setExecutePermission (true);

        const char* path = std::getenv ("PATH");
        // An unset PATH is kept as empty so the destructor can still restore a string.
        savedPath = path != nullptr ? path : "";
        ::setenv ("PATH", (bin.getFullPathName() + ":" + savedPath).toRawUTF8(), 1);
    }

    ~FakeOpenerOnPath() override
    {
        ::setenv ("PATH", savedPath.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    // The arguments the opener received, once it has run.
    juce::StringArray receivedArguments()
    {
        // The opener may run in another process, so this polls every 10 ms for up to 10 s until
        // the record appears.
        for (int waited = 0; ! record.existsAsFile() && waited < 10000; waited += 10)
            juce::Thread::sleep (10);

        juce::MemoryBlock bytes;
        record.loadFileAsData (bytes);
        juce::StringArray args;
        const auto* data = static_cast<const char*> (bytes.getData());
        // Each argument ends in a NUL, so splitting on NUL gives back arguments that may hold
        // spaces, quotes or newlines.
        for (size_t start = 0, i = 0; i < bytes.getSize(); ++i)
            if (data[i] == '\0')
            {
                args.add (juce::String::fromUTF8 (data + start, static_cast<int> (i - start)));
                start = i + 1;
            }
        return args;
    }

    juce::File root = juce::File::createTempFile ("opener-test");
    juce::File bin = root.getChildFile ("bin");
    juce::File record = root.getChildFile ("argv");
    juce::String savedPath;
};
} // namespace

TEST_F (FakeOpenerOnPath, APathIsOneArgumentThatNoShellReadsAndTheFileIsNotRun)
{
    // Anything that ran would create this file in the working folder.
    const auto previousFolder = juce::File::getCurrentWorkingDirectory();
    // With root as the working folder, any injected touch command creates root/injected, which is
    // exactly the marker.
    root.setAsCurrentWorkingDirectory();
    const auto marker = root.getChildFile ("injected");

    const auto docs = root.getChildFile ("it's a \"manual\"");
    docs.createDirectory();
    // Both the folder name and the file name are full of shell metacharacters: quotes, $(...),
    // backticks, $HOME and a semicolon.
    const auto pdf = docs.getChildFile ("BRONK $(touch injected) `touch injected` $HOME; touch injected.pdf");

    // Executable, and a script that leaves the marker if anything runs it.
    pdf.replaceWithText ("#!/bin/sh\ntouch '" + marker.getFullPathName() + "'\n", false, false, "\n");
    pdf.setExecutePermission (true);

    rq::manual::SystemLauncher launcher;
    launcher.openDocument (pdf);
    const auto args = receivedArguments();
    // Gives any stray command a moment to leave the marker before it is checked.
    juce::Thread::sleep (100);
    previousFolder.setAsCurrentWorkingDirectory();

    // The opener must have received exactly one argument: the full path, unchanged.
    EXPECT_EQ (args, juce::StringArray (pdf.getFullPathName()));
    EXPECT_FALSE (marker.exists()) << "a command in the path, or the file itself, ran";
}

TEST_F (FakeOpenerOnPath, TheMakersSiteIsOneArgumentToo)
{
    rq::manual::SystemLauncher launcher;
    launcher.openInBrowser (rq::manual::fallbackAddress());
    EXPECT_EQ (receivedArguments(), juce::StringArray (rq::manual::fallbackAddress().toString (true)));
}

TEST_F (FakeOpenerOnPath, NothingThatCouldReadAsAnOptionIsHandedOn)
{
    // Both are rejected before anything is launched, so the fake opener never writes its record.
    EXPECT_FALSE (rq::desktop::open ("--help"));
    EXPECT_FALSE (rq::desktop::open (""));
    juce::Thread::sleep (100);
    EXPECT_FALSE (record.exists());
}

TEST (DesktopOpener, AMissingOpenerIsReportedNotFatal)
{
    const char* path = std::getenv ("PATH");
    const std::string saved = path != nullptr ? path : "";
    const auto empty = juce::File::createTempFile ("no-opener");
    empty.createDirectory();
    ::setenv ("PATH", empty.getFullPathName().toRawUTF8(), 1);

    // With no opener on PATH, open() returns false and the test carries on.
    EXPECT_FALSE (rq::desktop::open ("/tmp/some.pdf"));

    ::setenv ("PATH", saved.c_str(), 1);
    empty.deleteRecursively();
}
#endif
