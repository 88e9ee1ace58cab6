#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// XML that comes from outside the program: a host's state block, the suite's settings
// file. JUCE's reader must only ever see text it handles safely, so the bytes are
// checked first and anything doubtful is refused as if it did not parse.
namespace rq::xml
{
// How deep elements may nest; the reader recurses once per level.
inline constexpr int maxDepth = 64;

// True when all the bytes are complete, valid UTF-8 (no overlong forms, no
// surrogates, nothing beyond U+10FFFF); JUCE's text classes read past the end of a
// character cut short. A zero byte is a character like any other here.
bool isValidUtf8 (const char* bytes, size_t size) noexcept;

// True when the bytes (up to the first zero byte, if any) are complete, valid UTF-8
// and use only the XML that our formats use and JUCE's reader handles: no processing
// instruction but a leading XML declaration, no DOCTYPE or other declaration (only
// comments and CDATA), ASCII inside tags, and elements nested no deeper than maxDepth;
// and a "base64:" attribute, which JUCE's value trees decode after making room for
// the size it states, states a size its text can fill and holds no entity.
bool isSafeToParse (const char* utf8, size_t size) noexcept;

// The document element of the bytes, or null when they are not safe to parse (above)
// or are not well formed. A leading UTF-8 byte order mark is skipped. An attribute
// given twice in one element, or given as both x and a base64:x holding a '.'
// (which JUCE's value trees read as one property), takes its last form and value in
// the place of its first. Linear in the size of the text.
std::unique_ptr<juce::XmlElement> parseUntrusted (const char* utf8, size_t size);

// "VC2!": the first four bytes of JUCE's binary XML block (copyXmlToBinary).
inline constexpr juce::uint32 binaryBlockMagic = 0x21324356;

// The document element of a binary XML block as a host or a saved file hands it over
// (the magic, the text's length, the text), read as parseUntrusted reads text; null
// when the block is not one. The text ends at its length or the block's end.
std::unique_ptr<juce::XmlElement> parseBinaryBlock (const void* data, size_t size);
} // namespace rq::xml
