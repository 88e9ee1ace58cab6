// The suite's settings file as anything may have left it: read, written over and
// read again. The write must land, read back as written and keep the entries it did
// not write; a file that could not be read must be kept aside byte for byte.

#include "fuzz/FuzzSupport.h"
#include "shared/FileSuiteStore.h"
#include "shared/UntrustedXml.h"

#include <array>

namespace
{
using Entry = rq::SuiteStore::Entry;

juce::File folder()
{
    static const juce::File f = [] {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("bronk-fuzz-settings", {}, false);
        dir.createDirectory();
        return dir;
    }();
    return f;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    if (file.existsAsFile())
        juce::FileInputStream (file).readIntoMemoryBlock (block);
    return block;
}

std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& bytes)
{
    auto doc = rq::xml::parseUntrusted (static_cast<const char*> (bytes.getData()), bytes.getSize());
    return doc != nullptr && doc->hasTagName ("PROPERTIES") ? std::move (doc) : nullptr;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = folder().getChildFile ("com.kaldoren.suite.settings");
    const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
    aside.deleteFile();
    file.deleteFile();
    {
        juce::FileOutputStream out (file);
        out.write (data, size);
    }
    const auto before = bytesOf (file);
    const auto original = documentOf (before);

    rq::FileSuiteStore store (file);
    std::array<Entry, 3> read { { { "osGlobalSerial" }, { "osGlobalLive" }, { "osGlobalRender" } } };
    store.readInts (read);

    const std::array<Entry, 3> written { { { "osGlobalLive", 1 }, { "osGlobalRender", 2 }, { "osGlobalSerial", 3 } } };
    fuzz::require (store.writeInts (written), "a write to a writable file lands");
    fuzz::require (store.readInts (read) && read[0].value == 3 && read[1].value == 1 && read[2].value == 2,
                   "what was written reads back");

    if (original == nullptr)
    {
        fuzz::require (fuzz::sameBytes (bytesOf (aside), before), "an unreadable file is kept aside as it was");
        return 0;
    }

    const auto after = documentOf (bytesOf (file));
    fuzz::require (after != nullptr, "the rewritten file reads");
    for (auto* value : original->getChildWithTagNameIterator ("VALUE"))
        if (value->hasAttribute ("name"))
            fuzz::require (after->getChildByAttribute ("name", value->getStringAttribute ("name")) != nullptr,
                           "the entries not written are kept");
    return 0;
}
