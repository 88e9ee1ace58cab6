#include "shared/UntrustedXml.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace rq::xml
{
namespace
{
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
    MarkupWalk (const char* text, size_t size) : p (text), end (text + size) {}

    bool run() noexcept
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
    bool markup() noexcept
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

    // After the '<' of a start tag, step for step with the reader: where it takes a
    // character, so does the walk, so that both go on from the same place.
    bool tag() noexcept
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

            skipName();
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
            if (! quoted())
                return false;
        }
    }

    // At the opening quote of an attribute value.
    bool quoted() noexcept
    {
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p != '&')
                ++p;
            else if (! entity())
                return false;
        }
        if (p < end)
            ++p;
        return true;
    }

    const char* p;
    const char* const end;
    int depth = 0;
};

// An attribute given twice takes its last value, in the place of its first.
void keepLastOfRepeatedAttributes (juce::XmlElement& element)
{
    const int n = element.getNumAttributes();
    bool repeated = false;
    for (int i = 1; i < n && ! repeated; ++i)
        for (int j = 0; j < i && ! repeated; ++j)
            repeated = element.getAttributeName (i) == element.getAttributeName (j);

    if (repeated)
    {
        std::vector<std::pair<juce::String, juce::String>> attributes;
        for (int i = 0; i < n; ++i)
            attributes.emplace_back (element.getAttributeName (i), element.getAttributeValue (i));
        element.removeAllAttributes();
        for (const auto& [name, value] : attributes)
            element.setAttribute (name, value);
    }

    for (auto* child : element.getChildIterator())
        keepLastOfRepeatedAttributes (*child);
}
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
    if (size == 0 || size > static_cast<size_t> (std::numeric_limits<int>::max()) || ! isSafeToParse (utf8, size))
        return nullptr;

    auto element = juce::parseXML (juce::String::fromUTF8 (utf8, static_cast<int> (size)));
    if (element != nullptr)
        keepLastOfRepeatedAttributes (*element);
    return element;
}
} // namespace rq::xml
