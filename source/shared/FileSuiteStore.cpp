#include "shared/FileSuiteStore.h"

#include "shared/UntrustedXml.h"

#include <charconv>

namespace rq
{
namespace
{
// The tags and attributes of JUCE's XML properties files.
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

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

// The last VALUE element of that name: a properties file keeps the last of repeated names.
juce::XmlElement* lastValueNamed (juce::XmlElement& document, const char* key)
{
    juce::XmlElement* found = nullptr;
    for (auto* e : document.getChildWithTagNameIterator (valueTag))
        if (e->getStringAttribute (nameAttribute) == key)
            found = e;
    return found;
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

// The lock is a file in a folder all users share: one lock per user, so users never
// wait for each other.
juce::String FileSuiteStore::lockName()
{
    return juce::File::createLegalFileName ("com.kaldoren.suite-" + juce::SystemStats::getLogonName());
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

FileSuiteStore::Load FileSuiteStore::load (std::unique_ptr<juce::XmlElement>& document) const
{
    if (! file.existsAsFile())
        return file.exists() ? Load::unreadable : Load::missing;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return Load::unreadable;

    auto parsed = xml::parseUntrusted (static_cast<const char*> (bytes.getData()), bytes.getSize());
    if (parsed == nullptr || ! parsed->hasTagName (fileTag))
        return Load::unreadable;

    document = std::move (parsed);
    return Load::loaded;
}

bool FileSuiteStore::readInts (std::span<Entry> entries)
{
    const juce::ScopedLock threadGuard (threadLock);
    const HeldLock held (processLock, lockTimeoutMs);
    if (! held)
        return false;

    // Read fresh each time: another process may have written since.
    std::unique_ptr<juce::XmlElement> document;
    if (load (document) != Load::loaded)
        return false;

    for (auto& entry : entries)
    {
        const auto* value = lastValueNamed (*document, entry.key);
        if (value == nullptr || ! parseInt32 (value->getStringAttribute (valueAttribute), entry.value))
            return false;
    }
    return true;
}

bool FileSuiteStore::writeInts (std::span<const Entry> entries)
{
    const juce::ScopedLock threadGuard (threadLock);
    const HeldLock held (processLock, lockTimeoutMs);
    if (! held)
        return false;

    std::unique_ptr<juce::XmlElement> document;
    switch (load (document))
    {
        case Load::loaded:
            break;
        case Load::unreadable:
            // Kept beside the new file rather than written over.
            if (! file.moveFileTo (file.getSiblingFile (file.getFileName() + ".unreadable")))
                return false;
            [[fallthrough]];
        case Load::missing:
            document = std::make_unique<juce::XmlElement> (fileTag);
            break;
    }

    for (const auto& entry : entries)
    {
        auto* value = lastValueNamed (*document, entry.key);
        if (value == nullptr)
        {
            value = document->createNewChildElement (valueTag);
            value->setAttribute (nameAttribute, entry.key);
        }
        value->deleteAllChildElements(); // a value held as XML gives way to the number
        value->setAttribute (valueAttribute, entry.value);
    }

    // XmlElement::writeTo writes a temporary file and renames it over the old one.
    return file.getParentDirectory().createDirectory() && document->writeTo (file);
}
} // namespace rq
