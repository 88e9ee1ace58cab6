#include "Kits.h"

#include <algorithm>
#include <set>

namespace rq::accuracy
{
const char* nameOf (DrumKind kind) noexcept
{
    switch (kind)
    {
        case DrumKind::kick: return "kick";
        case DrumKind::tom: return "tom";
        case DrumKind::snare: return "snare";
    }
    return "?";
}

namespace kits
{
namespace
{
enum class Verdict { unknown, other, kick, tom, snare };

// Words split at anything but letters and digits, at letter-digit boundaries and
// at lower-to-upper case steps ("PearlKick" -> pearl kick, "BD_08" -> bd 08).
juce::StringArray wordsOf (const juce::String& text)
{
    juce::StringArray words;
    juce::String word;
    juce::juce_wchar last = 0;
    for (auto c : text)
    {
        const bool alnum = juce::CharacterFunctions::isLetterOrDigit (c);
        const bool split = ! alnum
                           || (last != 0 && juce::CharacterFunctions::isDigit (c) != juce::CharacterFunctions::isDigit (last))
                           || (juce::CharacterFunctions::isLowerCase (last) && juce::CharacterFunctions::isUpperCase (c));
        if (split && word.isNotEmpty())
        {
            words.add (word.toLowerCase());
            word.clear();
        }
        if (alnum)
            word += juce::String::charToString (c);
        last = alnum ? c : 0;
    }
    if (word.isNotEmpty())
        words.add (word.toLowerCase());
    return words;
}

Verdict judge (const juce::String& text, bool abbreviations)
{
    const auto words = wordsOf (text);
    const auto joined = " " + words.joinIntoString (" ") + " ";
    const auto has = [&] (const char* w) { return words.contains (w); };
    const auto startsWord = [&] (const char* prefix)
    {
        for (const auto& w : words)
            if (w.startsWith (prefix))
                return true;
        return false;
    };

    // Everything that is not a single stroke on a kick, tom or snare head.
    for (const char* w : { "hat", "hh", "hihat", "cymbal", "ride", "crash", "splash", "china", "clap", "stick",
                           "sidestick", "cowbell", "bell", "conga", "bongo", "djembe", "cajon", "tambourine", "shaker",
                           "clave", "agogo", "roll", "snap", "fingersnap", "maraca", "woodblock", "whistle", "zap",
                           "fx", "click", "sangban", "dununba", "kenkeni", "waterglass", "perc" })
        if (has (w) || (std::string_view (w).size() > 3 && startsWord (w)))
            return Verdict::other;
    if (joined.contains (" rim click ") || has ("rimclick"))
        return Verdict::other;

    if (startsWord ("kick") || joined.contains (" bass drum ") || startsWord ("bassdrum") || has ("kik"))
        return Verdict::kick;
    if (startsWord ("snare"))
        return Verdict::snare;
    if (startsWord ("tom") || has ("floortom"))
        return Verdict::tom;
    if (abbreviations)
    {
        if (has ("bd") || has ("kd"))
            return Verdict::kick;
        if (has ("sd") || has ("sn"))
            return Verdict::snare;
        if (has ("ft") || has ("tm"))
            return Verdict::tom;
    }
    return Verdict::unknown;
}

std::optional<DrumKind> kindOf (Verdict v)
{
    switch (v)
    {
        case Verdict::kick: return DrumKind::kick;
        case Verdict::tom: return DrumKind::tom;
        case Verdict::snare: return DrumKind::snare;
        case Verdict::unknown:
        case Verdict::other: break;
    }
    return std::nullopt;
}

float numberIn (const juce::XmlElement& e, const char* tag, float fallback)
{
    const auto* child = e.getChildByName (tag);
    return child != nullptr ? child->getAllSubText().trim().getFloatValue() : fallback;
}

void addLayer (const juce::XmlElement& e, const juce::File& folder, std::vector<Layer>& into)
{
    const auto* name = e.getChildByName ("filename");
    if (name == nullptr)
        return;
    const auto path = name->getAllSubText().trim();
    const auto file = juce::File::isAbsolutePath (path) ? juce::File (path) : folder.getChildFile (path);
    juce::MemoryBlock bytes;
    if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        return;
    // FNV-1a over the bytes.
    std::uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < bytes.getSize(); ++i)
        hash = (hash ^ static_cast<std::uint8_t> (bytes[i])) * 1099511628211ull;
    into.push_back ({ file, numberIn (e, "min", 0.0f), numberIn (e, "max", 1.0f), hash });
}

void collectLayers (const juce::XmlElement& e, const juce::File& folder, std::vector<Layer>& into)
{
    for (const auto* child : e.getChildIterator())
    {
        if (child->hasTagName ("layer"))
            addLayer (*child, folder, into);
        else if (child->hasTagName ("instrumentComponent"))
            collectLayers (*child, folder, into);
    }
}
} // namespace

juce::File standardFolder() { return juce::File ("/usr/share/hydrogen/data/drumkits"); }

std::optional<DrumKind> classify (const juce::String& instrumentName, const juce::String& fileName)
{
    const auto byName = judge (instrumentName, false);
    if (byName != Verdict::unknown)
        return kindOf (byName);
    return kindOf (judge (juce::File::createFileWithoutCheckingPath (fileName).getFileNameWithoutExtension(), true));
}

std::optional<Kit> read (const juce::File& folder, juce::String& error)
{
    const auto xmlFile = folder.getChildFile ("drumkit.xml");
    const auto xml = juce::XmlDocument::parse (xmlFile);
    if (xml == nullptr)
    {
        error = "cannot read " + xmlFile.getFullPathName();
        return std::nullopt;
    }
    const auto* list = xml->getChildByName ("instrumentList");
    if (list == nullptr)
    {
        error = xmlFile.getFullPathName() + " lists no instruments";
        return std::nullopt;
    }

    Kit kit { folder.getFileName(), folder, {} };
    for (const auto* e : list->getChildWithTagNameIterator ("instrument"))
    {
        Instrument instrument;
        if (const auto* name = e->getChildByName ("name"))
            instrument.name = name->getAllSubText().trim();
        collectLayers (*e, folder, instrument.layers);
        if (instrument.layers.empty()) // the oldest layout: one file, no layers
            addLayer (*e, folder, instrument.layers);
        if (instrument.layers.empty())
            continue;
        const auto kind = classify (instrument.name, instrument.layers.front().file.getFileName());
        if (! kind)
            continue;
        instrument.kind = *kind;
        std::stable_sort (instrument.layers.begin(), instrument.layers.end(),
                          [] (const Layer& a, const Layer& b) { return a.low < b.low; });
        kit.instruments.push_back (std::move (instrument));
    }
    return kit;
}

std::vector<Kit> findAll (const juce::File& folder, const juce::StringArray& only, juce::String& error,
                          juce::StringArray& repeats)
{
    std::set<std::uint64_t> seen;
    std::vector<Kit> found;
    if (! folder.isDirectory())
    {
        error = "no drum kits at " + folder.getFullPathName()
                + ": install Debian's hydrogen-drumkits and hydrogen-data (scripts/setup.sh does), or give --kits DIR";
        return found;
    }
    auto folders = folder.findChildFiles (juce::File::findDirectories, false);
    folders.sort();
    for (const auto& f : folders)
    {
        if (! f.getChildFile ("drumkit.xml").existsAsFile() || (! only.isEmpty() && ! only.contains (f.getFileName())))
            continue;
        juce::String why;
        auto kit = read (f, why);
        if (! kit || kit->instruments.empty())
            continue;
        bool fresh = false;
        for (const auto& i : kit->instruments)
            for (const auto& l : i.layers)
                fresh = seen.insert (l.content).second || fresh;
        if (fresh)
            found.push_back (std::move (*kit));
        else
            repeats.add (kit->name);
    }
    for (const auto& name : only)
        if (std::none_of (found.begin(), found.end(), [&] (const Kit& k) { return k.name == name; }))
        {
            error = "no kit with kicks, toms or snares named \"" + name + "\" in " + folder.getFullPathName();
            return {};
        }
    if (found.empty())
        error = "no kit with kicks, toms or snares in " + folder.getFullPathName()
                + ": install Debian's hydrogen-drumkits and hydrogen-data (scripts/setup.sh does), or give --kits DIR";
    return found;
}

std::vector<const Instrument*> ofKind (const Kit& kit, DrumKind kind)
{
    std::vector<const Instrument*> out;
    for (const auto& i : kit.instruments)
        if (i.kind == kind)
            out.push_back (&i);
    return out;
}

const Layer& layerFor (const Instrument& instrument, float velocity)
{
    for (const auto& l : instrument.layers)
        if (velocity >= l.low && velocity <= l.high)
            return l;
    // Gaps between layers (0.79 .. 0.8): the nearest one.
    const auto distance = [velocity] (const Layer& l) { return std::min (std::abs (velocity - l.low), std::abs (velocity - l.high)); };
    return *std::min_element (instrument.layers.begin(), instrument.layers.end(),
                              [&] (const Layer& a, const Layer& b) { return distance (a) < distance (b); });
}
} // namespace kits
} // namespace rq::accuracy
