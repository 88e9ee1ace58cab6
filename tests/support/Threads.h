#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace threads
{
struct Thread
{
    long id = 0;
    std::string name; // as the kernel keeps it, cut to 15 characters

    bool operator== (const Thread&) const = default;
};

// This process's threads other than the calling one, by id.
inline std::vector<Thread> others()
{
    std::vector<Thread> list;
    const auto self = static_cast<long> (::gettid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        const auto id = std::stol (task.path().filename().string());
        if (id == self)
            continue;
        Thread thread { id, {} };
        std::ifstream comm (task.path() / "comm");
        if (! std::getline (comm, thread.name))
            continue; // it ended while we looked
        list.push_back (thread);
    }
    std::sort (list.begin(), list.end(), [] (const Thread& a, const Thread& b) { return a.id < b.id; });
    return list;
}

// The threads in `now` that are not in `before`: those started since and still running.
inline std::vector<Thread> startedSince (const std::vector<Thread>& before, const std::vector<Thread>& now)
{
    std::vector<Thread> added;
    for (const auto& thread : now)
        if (std::find (before.begin(), before.end(), thread) == before.end())
            added.push_back (thread);
    return added;
}

inline std::string describe (const std::vector<Thread>& list)
{
    std::string text;
    for (const auto& thread : list)
        text += (text.empty() ? "" : ", ") + ("\"" + thread.name + "\" (" + std::to_string (thread.id) + ")");
    return text.empty() ? "none" : text;
}
} // namespace threads
