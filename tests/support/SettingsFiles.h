#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace rq::test
{
// Writes a settings file as another process or a hand edit would leave it: one
// VALUE element per entry, the value as text.
inline bool writeSettingsFile (const juce::File& file,
                               const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::XmlElement doc ("PROPERTIES");
    for (const auto& [key, value] : entries)
    {
        auto* element = doc.createNewChildElement ("VALUE");
        element->setAttribute ("name", key);
        element->setAttribute ("val", value);
    }
    return file.getParentDirectory().createDirectory() && doc.writeTo (file);
}

// A folder of its own for one test, removed afterwards.
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("bronk-scratch", {}, false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};
} // namespace rq::test
