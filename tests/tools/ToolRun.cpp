#include "ToolRun.h"

#include <cerrno>
#include <cmath>
#include <numbers>
#include <regex>
#include <sstream>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace toolrun
{
namespace
{
std::string readAll (int fd)
{
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));
        if (n > 0)
            text.append (buffer, static_cast<size_t> (n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return text; // 0 at the end of a file, EIO once a terminal's last writer has gone
    }
}
} // namespace

Result run (const std::string& program, const std::vector<std::string>& args, const juce::File& cwd, Stderr stderrKind,
            double timeoutSeconds)
{
    const juce::TemporaryFile outFile, errFile;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, outFile.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    int master = -1, slave = -1;
    if (stderrKind == Stderr::terminal)
    {
        if (openpty (&master, &slave, nullptr, nullptr, nullptr) != 0)
            return { -1, {}, "openpty failed" };
        posix_spawn_file_actions_adddup2 (&actions, slave, 2);
        posix_spawn_file_actions_addclose (&actions, slave);
        posix_spawn_file_actions_addclose (&actions, master);
    }
    else
    {
        posix_spawn_file_actions_addopen (&actions, 2, errFile.getFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addchdir_np (&actions, cwd.getFullPathName().toRawUTF8());

    std::vector<std::string> all { program };
    all.insert (all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    Result result;
    if (slave >= 0)
        ::close (slave);
    if (spawned != 0)
    {
        if (master >= 0)
            ::close (master);
        result.err = "cannot start " + program;
        return result;
    }

    if (master >= 0)
    {
        // Read while the child runs: a full terminal buffer would block its writes.
        result.err = readAll (master);
        ::close (master);
    }
    // A tool that hangs is killed and fails the test rather than holding up the run.
    int status = 0;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutSeconds * 1000.0;
    for (;;)
    {
        const auto done = waitpid (pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            break;
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
        {
            ::kill (pid, SIGKILL);
            while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            result.timedOut = true;
            break;
        }
        ::usleep (5000);
    }
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    result.out = outFile.getFile().loadFileAsString().toStdString();
    if (master < 0)
        result.err = errFile.getFile().loadFileAsString().toStdString();
    return result;
}

void writeKicks (const juce::File& file, const std::vector<Kick>& kicks, double lengthSeconds, double rate, int channels)
{
    const int length = static_cast<int> (std::lround (lengthSeconds * rate));
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    for (const auto& k : kicks)
    {
        const int start = static_cast<int> (std::lround (k.seconds * rate));
        for (int i = start; i < length; ++i)
        {
            const double t = (i - start) / rate;
            const auto s = static_cast<float> (k.amplitude * std::exp (-t / 0.15) * std::cos (2.0 * std::numbers::pi * k.hz * t));
            for (int ch = 0; ch < channels; ++ch)
                audio.addSample (ch, i, s);
        }
    }
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, length);
    }
}

std::vector<PrintedHit> printedHits (const std::string& stdoutText)
{
    static const std::regex line (R"(^hit  ([0-9.]+) s  velocity ([0-9.]+))");
    std::vector<PrintedHit> found;
    std::istringstream lines (stdoutText);
    std::string text;
    std::smatch m;
    while (std::getline (lines, text))
        if (std::regex_search (text, m, line))
            found.push_back ({ std::stod (m[1]), std::stof (m[2]) });
    return found;
}
} // namespace toolrun
