#include "editor/DesktopOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <fcntl.h>
 #include <spawn.h>
 #include <sys/wait.h>
 #include <unistd.h>

 #include <algorithm>
 #include <string>
 #include <vector>

extern char** environ;
#endif

namespace rq::desktop
{
#if JUCE_LINUX || JUCE_BSD
namespace
{
// Children started here and not yet reaped; message thread only. Reaping them at the
// next start keeps a long session from piling up zombies without a waiting thread.
std::vector<pid_t>& unreaped()
{
    static std::vector<pid_t> pids;
    return pids;
}

void reapFinished()
{
    auto& pids = unreaped();
    pids.erase (std::remove_if (pids.begin(), pids.end(), [] (pid_t pid) { return ::waitpid (pid, nullptr, WNOHANG) != 0; }),
                pids.end());
}

// Starts a program with exactly these arguments (argv[0] looked up on PATH), its
// standard streams on /dev/null, in a session of its own; nothing is waited for.
int startDetached (const juce::StringArray& argv)
{
    reapFinished();

    if (argv.isEmpty() || argv[0].isEmpty())
        return -1;

    // Every string is converted before the spawn: nothing is allocated in the child.
    std::vector<std::string> storage;
    storage.reserve (static_cast<size_t> (argv.size()));
    for (const auto& arg : argv)
        storage.emplace_back (arg.toStdString());

    std::vector<char*> args;
    for (auto& arg : storage)
        args.push_back (arg.data());
    args.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return -1;
    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return -1;
    }

    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);

    // Its own session: a viewer started from here is not tied to the host's terminal.
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const auto failed = posix_spawnp (&pid, args[0], &actions, &attributes, args.data(), environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (failed != 0)
        return -1;

    unreaped().push_back (pid);
    return static_cast<int> (pid);
}
} // namespace

bool open (const juce::String& target)
{
    // An argument starting with '-' would read as an option; absolute paths and
    // addresses never do.
    if (target.isEmpty() || target.startsWithChar ('-'))
        return false;

    return startDetached ({ "xdg-open", target }) > 0;
}
#else
bool open (const juce::String& target)
{
    if (target.containsIgnoreCase ("://"))
        return juce::URL (target).launchInDefaultBrowser();
    return juce::File (target).startAsProcess();
}
#endif
} // namespace rq::desktop
