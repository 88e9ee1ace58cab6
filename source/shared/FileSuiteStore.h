#pragma once

#include "shared/SuiteStore.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace rq
{
// The suite's store as one small settings file in the user's application data
// folder, in the form of JUCE's XML properties files (PROPERTIES holding VALUE
// elements with a name and a val). Every read re-reads the file and every write
// rewrites it whole (a new file renamed over the old one), both under a lock shared
// by all processes, so a reader never sees half a write and a writer keeps the
// entries it does not know. The file's text is checked before it is parsed; a file
// that fails the check or does not parse is unreadable, and the next write moves it
// aside (".unreadable") rather than writing over it.
class FileSuiteStore final : public SuiteStore
{
public:
    explicit FileSuiteStore (juce::File settingsFile);

    // <user configuration folder>/KALDOREN/com.kaldoren.suite.settings, the folder
    // being XDG_CONFIG_HOME when it is set, else ~/.config.
    static juce::File defaultFile();

    // The name of the lock every process of the suite takes around the file.
    static juce::String lockName();

    bool readInts (std::span<Entry> entries) override;
    bool writeInts (std::span<const Entry> entries) override;

    const juce::File& getFile() const noexcept { return file; }

    // How long a read or write waits for another process to finish its own.
    static constexpr int lockTimeoutMs = 200;

private:
    enum class Load { missing, unreadable, loaded };

    // Reads and parses the file; the document is set only when it loaded.
    Load load (std::unique_ptr<juce::XmlElement>& document) const;

    const juce::File file;
    juce::InterProcessLock processLock;
    juce::CriticalSection threadLock; // the process lock does not exclude our own threads

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileSuiteStore)
};
} // namespace rq
