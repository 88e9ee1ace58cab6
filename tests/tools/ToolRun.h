#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the built command-line tools as child processes, and writes the small WAV
// files they are run on.
namespace toolrun
{
// A test with an empty folder of its own, removed afterwards.
class FolderTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folder;
    juce::File dir;

    void SetUp() override { ASSERT_TRUE ((dir = folder.getFile()).createDirectory().wasOk()); }
    void TearDown() override { dir.deleteRecursively(); }
};

struct Result
{
    int exitCode = -1;
    std::string out, err;
    bool timedOut = false; // killed after the time allowed
};

enum class Stderr
{
    pipe,     // what a script or CI sees
    terminal, // a pseudo-terminal, as in an interactive shell
};

// stdout always goes to a file; stdin is /dev/null. Relative paths in args are
// resolved against cwd. A run still going after `timeoutSeconds` is killed (with a
// terminal for stderr, only once the terminal has closed).
Result run (const std::string& program, const std::vector<std::string>& args, const juce::File& cwd,
            Stderr stderrKind = Stderr::pipe, double timeoutSeconds = 120.0);

// A kick: a decaying sine that starts at its crest, as a drum's attack does.
struct Kick
{
    double seconds, amplitude, hz;
};

// Writes a 24-bit WAV of the kicks (the same on every channel), `lengthSeconds` long.
void writeKicks (const juce::File& file, const std::vector<Kick>& kicks, double lengthSeconds, double rate = 48000.0,
                 int channels = 1);

// The hits bronk-render printed: "hit  0.500 s  velocity 0.812".
struct PrintedHit
{
    double seconds;
    float velocity;
};
std::vector<PrintedHit> printedHits (const std::string& stdoutText);
} // namespace toolrun
