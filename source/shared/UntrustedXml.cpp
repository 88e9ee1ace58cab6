#include "shared/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rq::xml
{
namespace
{
// A stretch of the text given to the reader in place of what is there.
struct Edit
{
    const char* begin;
    const char* end;
    std::string_view with;
};

// Length of the UTF-8 sequence at p, or 0 when it is not a complete, valid one.
size_t sequenceLength (const unsigned char* p, const unsigned char* end) noexcept
{
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;

    size_t length = 0;
    unsigned low = 0x80, high = 0xbf; // allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf)
        length = 2;
    else if (c >= 0xe0 && c <= 0xef)
    {
        length = 3;
        if (c == 0xe0) low = 0xa0;  // overlong
        if (c == 0xed) high = 0x9f; // surrogates
    }
    else if (c >= 0xf0 && c <= 0xf4)
    {
        length = 4;
        if (c == 0xf0) low = 0x90;  // overlong
        if (c == 0xf4) high = 0x8f; // beyond U+10FFFF
    }
    else
        return 0;

    if (static_cast<size_t> (end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return length;
}

// Walks the markup as JUCE's reader will, never seeing less nesting than it does:
// wherever the reader could descend into an element, the walk counts a level, and
// the walk refuses whatever it could not follow the reader through.
class MarkupWalk
{
public:
    // With `edits`, the walk also lists what takes an attribute given twice out of the
    // text (see mergeRepeated), so that no pass over the parsed elements is needed.
    MarkupWalk (const char* text, size_t size, std::vector<Edit>* editsToMake = nullptr)
        : p (text), end (text + size), edits (editsToMake)
    {
    }

    bool run()
    {
        skipBlanks();
        if (startsWith ("<?xml") && p + 5 < end && (isBlank (p[5]) || p[5] == '?'))
        {
            if (! skipPast ("?>"))
                return false;
        }

        while (p < end)
        {
            if (*p == '&')
            {
                if (! entity())
                    return false;
            }
            else if (*p != '<')
                ++p;
            else if (! markup())
                return false;
        }
        return true;
    }

private:
    static bool isBlank (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // JUCE's identifier characters; anything beyond ASCII inside a tag is refused.
    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    bool startsWith (const char* s) const noexcept
    {
        const auto n = std::strlen (s);
        return static_cast<size_t> (end - p) >= n && std::memcmp (p, s, n) == 0;
    }

    // Moves past the next occurrence of s; false (at the end) when there is none.
    bool skipPast (const char* s) noexcept
    {
        const auto n = std::strlen (s);
        for (; static_cast<size_t> (end - p) >= n; ++p)
            if (std::memcmp (p, s, n) == 0)
            {
                p += n;
                return true;
            }
        p = end;
        return false;
    }

    // The reader's white space inside markup: blanks and comments.
    void skipSpace() noexcept
    {
        for (;;)
        {
            while (p < end && isBlank (*p))
                ++p;
            if (! startsWith ("<!--"))
                return;
            p += 4;
            if (! skipPast ("-->"))
                return;
        }
    }

    void skipBlanks() noexcept
    {
        while (p < end && isBlank (*p))
            ++p;
    }

    // Only letters fold: ORing 0x20 into any byte would read ESC (0x1b) as ';'.
    static bool startsWithIgnoringCase (const char* from, const char* to, const char* lower) noexcept
    {
        for (; *lower != 0; ++from, ++lower)
        {
            if (from == to)
                return false;
            const char c = (*from >= 'A' && *from <= 'Z') ? static_cast<char> (*from | 0x20) : *from;
            if (c != *lower)
                return false;
        }
        return true;
    }

    // At a '&': only the five named entities and plain character references. The
    // reader takes anything else up to the next ';', however far, and would hide
    // markup from this walk.
    bool entity() noexcept
    {
        ++p;
        for (const char* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (startsWithIgnoringCase (p, end, named))
            {
                p += std::strlen (named);
                return true;
            }

        if (p == end || *p != '#')
            return false;
        ++p;
        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;
        int digits = 0;
        long long code = 0;
        for (; p < end && digits <= 12; ++p, ++digits)
        {
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue (static_cast<juce::juce_wchar> (*p))
                                  : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
            if (digit < 0)
                break;
            code = code * (hex ? 16 : 10) + digit;
        }
        // A character the text could hold: the reader writes any number it reads.
        const bool character = code >= 1 && code <= 0x10ffff && ! (code >= 0xd800 && code <= 0xdfff);
        if (digits == 0 || digits > (hex ? 8 : 12) || ! character || p == end || *p != ';')
            return false;
        ++p;
        return true;
    }

    // At a '<': false when the markup is one the reader must not see.
    bool markup()
    {
        if (startsWith ("<!--"))
        {
            p += 4;
            skipPast ("-->");
            return true;
        }
        if (startsWith ("<![CDATA["))
        {
            p += 9;
            skipPast ("]]>");
            return true;
        }
        if (startsWith ("<?") || startsWith ("<!"))
            return false; // processing instructions and declarations

        if (startsWith ("</"))
        {
            // The reader takes everything up to the next '>' as the close tag.
            depth = std::max (0, depth - 1);
            skipPast (">");
            return true;
        }

        ++p;
        return tag();
    }

    static bool isBeyondAscii (char c) noexcept { return static_cast<unsigned char> (c) >= 0x80; }

    void skipName() noexcept
    {
        while (p < end && isNameChar (*p))
            ++p;
    }

    // White space inside a tag; the reader would also skip a processing instruction
    // there, which the walk refuses instead.
    bool spaceInTag() noexcept
    {
        skipSpace();
        return ! startsWith ("<?");
    }

    // After the '<' of a start tag: whatever ends the tag, the attributes the reader
    // has taken by then are the element's.
    bool tag()
    {
        attributes.clear();
        const bool ok = tagBody();
        if (edits != nullptr && attributes.size() > 1)
            mergeRepeated();
        return ok;
    }

    // Step for step with the reader: where it takes a character, so does the walk, so
    // that both go on from the same place.
    bool tagBody()
    {
        if (! spaceInTag() || (p < end && isBeyondAscii (*p)))
            return false;
        if (p == end || ! isNameChar (*p))
            return true; // no name: the reader gives up on this element here
        skipName();

        for (;;)
        {
            if (! spaceInTag())
                return false;
            if (p == end)
                return true;
            if (isBeyondAscii (*p))
                return false;
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                return ++depth <= maxDepth;
            }
            if (! isNameChar (*p))
                return true; // an illegal character: the element ends before it

            const char* const nameBegin = p;
            skipName();
            const std::string_view name (nameBegin, static_cast<size_t> (p - nameBegin));
            if (! spaceInTag())
                return false;
            if (p == end)
                return true;
            if (isBeyondAscii (*p))
                return false;
            if (*p++ != '=')
                return true; // the reader takes that character and ends the element
            if (! spaceInTag())
                return false;
            if (p == end || (*p != '"' && *p != '\''))
                return true; // the element ends before it
            const char* const valueBegin = p + 1;
            bool closed = false;
            if (! quoted (closed))
                return false;
            if (! closed)
                continue;
            const std::string_view value (valueBegin, static_cast<size_t> (p - 1 - valueBegin));
            if (isBinary (name) && ! isSafeBinary (value))
                return false;
            if (edits != nullptr)
                attributes.push_back ({ isBinary (name) && value.find ('.') != value.npos ? name.substr (binaryPrefix.size()) : name,
                                        nameBegin, p });
        }
    }

    // At the opening quote of an attribute value; `closed` once past the closing one.
    bool quoted (bool& closed) noexcept
    {
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p != '&')
                ++p;
            else if (! entity())
                return false;
        }
        closed = p < end;
        if (closed)
            ++p;
        return true;
    }

    // JUCE's value trees read "base64:x" as the property x holding binary, when its
    // text decodes as JUCE's own form, "size.characters", which is whenever it holds
    // a '.'; otherwise it is a property of its own, named "base64:x".
    static constexpr std::string_view binaryPrefix = "base64:";
    static bool isBinary (std::string_view name) noexcept { return name.starts_with (binaryPrefix); }

    // The decoder makes room for the size before the '.' whatever the text: refused
    // when that is not a plain count the characters after it could fill (a negative
    // or huge count throws or takes gigabytes), or when an entity could hide a '.'.
    static bool isSafeBinary (std::string_view value) noexcept
    {
        if (value.find ('&') != value.npos)
            return false;
        const auto dot = value.find ('.');
        if (dot == value.npos)
            return true;
        if (dot == 0 || dot > 9)
            return false;
        long long size = 0;
        for (size_t i = 0; i < dot; ++i)
        {
            if (value[i] < '0' || value[i] > '9')
                return false;
            size = size * 10 + (value[i] - '0');
        }
        return size <= static_cast<long long> ((value.size() - dot - 1) * 3 / 4 + 3);
    }

    // An attribute given twice (or as x and base64:x) takes its last form and value,
    // in the place of its first: the first's text becomes the last's, the others go.
    // Linear in the tag's attributes; a few are compared pair by pair.
    void mergeRepeated()
    {
        const auto n = attributes.size();
        std::vector<size_t> first (n), last (n);
        if (n <= 16)
        {
            for (size_t i = 0; i < n; ++i)
            {
                first[i] = i;
                for (size_t j = 0; j < i; ++j)
                    if (attributes[j].name == attributes[i].name)
                    {
                        first[i] = j;
                        break;
                    }
            }
        }
        else
        {
            std::unordered_map<std::string_view, size_t> seen;
            seen.reserve (n);
            for (size_t i = 0; i < n; ++i)
                first[i] = seen.try_emplace (attributes[i].name, i).first->second;
        }

        bool repeated = false;
        for (size_t i = 0; i < n; ++i)
        {
            last[first[i]] = i;
            repeated = repeated || first[i] != i;
        }
        if (! repeated)
            return;

        for (size_t i = 0; i < n; ++i)
        {
            const auto& a = attributes[i];
            if (first[i] != i)
                edits->push_back ({ a.begin, a.end, {} });
            else if (last[i] != i)
            {
                const auto& l = attributes[last[i]];
                edits->push_back ({ a.begin, a.end, std::string_view (l.begin, static_cast<size_t> (l.end - l.begin)) });
            }
        }
    }

    struct Attribute
    {
        std::string_view name; // the property's: "base64:x" read as binary is x
        const char* begin; // its name
        const char* end;   // past its closing quote
    };

    const char* p;
    const char* const end;
    int depth = 0;
    std::vector<Edit>* const edits;
    std::vector<Attribute> attributes;
};

} // namespace

bool isValidUtf8 (const char* bytes, size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (bytes);
    for (size_t i = 0; i < size;)
    {
        const auto n = sequenceLength (p + i, p + size);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool isSafeToParse (const char* utf8, size_t size) noexcept
{
    const auto length = static_cast<size_t> (std::find (utf8, utf8 + size, '\0') - utf8);
    return isValidUtf8 (utf8, length) && MarkupWalk (utf8, length).run();
}

std::unique_ptr<juce::XmlElement> parseUntrusted (const char* utf8, size_t size)
{
    if (utf8 == nullptr)
        return nullptr;

    if (size >= 3 && std::memcmp (utf8, "\xef\xbb\xbf", 3) == 0)
    {
        utf8 += 3;
        size -= 3;
    }

    // JUCE's reader, like every C string reader, stops at a zero byte.
    size = static_cast<size_t> (std::find (utf8, utf8 + size, '\0') - utf8);
    if (size == 0 || size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return nullptr;

    std::vector<Edit> edits;
    if (! isValidUtf8 (utf8, size) || ! MarkupWalk (utf8, size, &edits).run())
        return nullptr;
    if (edits.empty())
        return juce::parseXML (juce::String::fromUTF8 (utf8, static_cast<int> (size)));

    std::string merged;
    merged.reserve (size);
    const char* from = utf8;
    for (const auto& e : edits)
    {
        merged.append (from, e.begin);
        merged.append (e.with);
        from = e.end;
    }
    merged.append (from, utf8 + size);
    // Each piece kept its place in a tag, so the walk passes the result too.
    if (! isSafeToParse (merged.data(), merged.size()))
        return nullptr;
    return juce::parseXML (juce::String::fromUTF8 (merged.data(), static_cast<int> (merged.size())));
}

std::unique_ptr<juce::XmlElement> parseBinaryBlock (const void* data, size_t size)
{
    if (data == nullptr || size <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryBlockMagic)
        return nullptr;
    const auto length = static_cast<int> (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)));
    if (length <= 0)
        return nullptr;
    return parseUntrusted (static_cast<const char*> (data) + 8, std::min (static_cast<size_t> (length), size - 8));
}
} // namespace rq::xml
