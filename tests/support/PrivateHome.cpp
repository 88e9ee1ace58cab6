#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// Tests must never read or write the user's own settings (the suite's shared store
// lives in the user's configuration folder). Before anything else runs, HOME and the
// configuration folder point into a fresh private folder, removed again at exit.
// Processes the tests spawn inherit both.
namespace
{
class PrivateHome
{
public:
    PrivateHome()
    {
        auto pattern = (std::filesystem::temp_directory_path() / "bronk-tests-XXXXXX").string();
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort(); // running on the real home is not an option

        folder = pattern;
        ::setenv ("HOME", folder.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (folder + "/.config").c_str(), 1);
    }

    ~PrivateHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

private:
    std::string folder;
};

const PrivateHome privateHome;
} // namespace
