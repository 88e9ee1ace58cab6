#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace threads
{
// Names of this process's threads other than the calling one, sorted, as the kernel
// lists them (JUCE names its threads; names are cut to 15 characters).
inline std::vector<std::string> others()
{
    std::vector<std::string> names;
    const auto self = std::to_string (::gettid());
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task", error))
    {
        if (task.path().filename() == self)
            continue;
        std::string name;
        std::ifstream comm (task.path() / "comm");
        if (! std::getline (comm, name))
            continue; // it ended while we looked
        names.push_back (name);
    }
    std::sort (names.begin(), names.end());
    return names;
}

inline std::string describe (const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + ("\"" + name + "\"");
    return text.empty() ? "none" : text;
}
} // namespace threads
