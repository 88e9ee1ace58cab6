#pragma once

#include "shared/SuiteStore.h"

#include <juce_data_structures/juce_data_structures.h>

namespace rq
{
// The suite's store as one small settings file in the user's application data
// folder. Every read re-reads the file and every write rewrites it whole (a new file
// renamed over the old one), both under a lock shared by all processes, so a reader
// never sees half a write and a writer keeps the entries it does not know.
class FileSuiteStore final : public SuiteStore
{
public:
    explicit FileSuiteStore (juce::File settingsFile);

    // <user configuration folder>/KALDOREN/com.kaldoren.suite.settings, the folder
    // being XDG_CONFIG_HOME when it is set, else ~/.config.
    static juce::File defaultFile();

    bool readInts (std::span<Entry> entries) override;
    void writeInts (std::span<const Entry> entries) override;

    const juce::File& getFile() const noexcept { return file; }

    // How long a read or write waits for another process to finish its own.
    static constexpr int lockTimeoutMs = 200;

private:
    juce::PropertiesFile::Options fileOptions();

    const juce::File file;
    juce::InterProcessLock processLock;
    juce::CriticalSection threadLock; // the process lock does not exclude our own threads

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileSuiteStore)
};
} // namespace rq
