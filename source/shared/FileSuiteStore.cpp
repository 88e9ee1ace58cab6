#include "shared/FileSuiteStore.h"

#include <charconv>

namespace rq
{
namespace
{
// Entries are stored as text; only a plain decimal 32-bit integer counts as a number.
bool parseInt32 (const juce::String& text, int& result)
{
    const auto utf8 = text.toStdString();
    const auto* const end = utf8.data() + utf8.size();
    int value = 0;
    const auto [stop, error] = std::from_chars (utf8.data(), end, value);

    if (utf8.empty() || error != std::errc() || stop != end)
        return false;

    result = value;
    return true;
}

// The lock is a file in a folder all users share: one lock per user, so users never
// wait for each other.
juce::String lockName()
{
    return juce::File::createLegalFileName ("com.kaldoren.suite-" + juce::SystemStats::getLogonName());
}

// InterProcessLock's own scoped lock waits forever; the message thread must not.
class HeldLock
{
public:
    HeldLock (juce::InterProcessLock& l, int timeoutMs) : lock (l), held (l.enter (timeoutMs)) {}
    ~HeldLock()
    {
        if (held)
            lock.exit();
    }

    explicit operator bool() const noexcept { return held; }

private:
    juce::InterProcessLock& lock;
    const bool held;

    JUCE_DECLARE_NON_COPYABLE (HeldLock)
};
} // namespace

FileSuiteStore::FileSuiteStore (juce::File settingsFile)
    : file (std::move (settingsFile)), processLock (lockName())
{
}

juce::File FileSuiteStore::defaultFile()
{
    auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);

   #if JUCE_LINUX || JUCE_BSD
    // JUCE's folder is always ~/.config; a user who moved their configuration
    // elsewhere expects the suite's settings to follow.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (configHome))
        folder = juce::File (configHome);
   #endif

    return folder.getChildFile ("KALDOREN")
        .getChildFile ("com.kaldoren.suite.settings");
}

juce::PropertiesFile::Options FileSuiteStore::fileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved explicitly, while the lock is held
    options.processLock = &processLock;
    return options;
}

bool FileSuiteStore::readInts (std::span<Entry> entries)
{
    const juce::ScopedLock threadGuard (threadLock);
    const HeldLock held (processLock, lockTimeoutMs);
    if (! held)
        return false;

    // A fresh object each time: reloading an old one would keep keys since removed.
    juce::PropertiesFile props (file, fileOptions());
    if (! props.isValidFile())
        return false;

    const auto& values = props.getAllProperties();
    for (auto& entry : entries)
        if (! values.containsKey (entry.key) || ! parseInt32 (values[entry.key], entry.value))
            return false;

    return true;
}

void FileSuiteStore::writeInts (std::span<const Entry> entries)
{
    const juce::ScopedLock threadGuard (threadLock);
    const HeldLock held (processLock, lockTimeoutMs);
    if (! held)
        return;

    juce::PropertiesFile props (file, fileOptions());

    // A file we cannot parse is kept beside the new one rather than written over.
    if (! props.isValidFile() && ! file.moveFileTo (file.getSiblingFile (file.getFileName() + ".unreadable")))
        return;

    for (const auto& entry : entries)
        props.setValue (entry.key, entry.value);

    props.save();
    props.setNeedsToBeSaved (false); // a failed save is not retried on destruction
}
} // namespace rq
