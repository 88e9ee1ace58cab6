#include "shared/UntrustedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
bool safe (const std::string& text) { return rq::xml::isSafeToParse (text.data(), text.size()); }

std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text;
}
} // namespace

// What our own writers produce, and what JUCE writes, passes.
TEST (UntrustedXml, OurFormatsPass)
{
    juce::XmlElement doc ("PROPERTIES");
    auto* value = doc.createNewChildElement ("VALUE");
    value->setAttribute ("name", "a<b>&\"c'\n\x01");
    value->setAttribute ("val", juce::CharPointer_UTF8 ("\xc3\x97 \xe2\x86\x93 \xf0\x9f\xa5\x81"));
    value->createNewChildElement ("NESTED")->addTextElement ("text & more");
    const auto text = doc.toString().toStdString();
    ASSERT_TRUE (safe (text)) << text;

    const auto parsed = rq::xml::parseUntrusted (text.data(), text.size());
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->isEquivalentTo (&doc, false));

    EXPECT_TRUE (safe ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"mix\" value=\"40\"/></PARAMS>"));
    EXPECT_TRUE (safe ("<PARAMS><!-- <?x?> &zz --><![CDATA[<?y?>&q]]><PARAM a = 'x>' b=\"&#x3c;&#60;\"/></PARAMS>"));
    EXPECT_TRUE (safe ("<a b=\"&GT;&Amp;&#X3C;\"/>")); // the reader takes entity names in any case
    EXPECT_TRUE (safe (nested (rq::xml::maxDepth)));
    EXPECT_TRUE (safe ("<a><b c<d/></a>")); // the reader's own recovery from a broken tag
}

TEST (UntrustedXml, RefusesWhatTheReaderMishandles)
{
    const std::string cases[] = {
        "<a><?pi?>x</a>",                          // the reader loops for ever
        "<a><b/><?pi?></a>",                       // no instruction after the declaration at all
        "<?pi?><a/>",
        " <!-- c --><?xml version=\"1.0\"?><a/>", // a declaration that is not the first thing
        "<?xml version=\"1.0\"<a/>",               // one never closed
        "<a>\xe2\x86",                             // ends inside a character
        "<a b=\"\xe2\x86\"/>",
        "<a>\xed\xa0\x80</a>",                     // a surrogate
        "<a>\xff</a>",
        nested (rq::xml::maxDepth + 1),            // the reader recurses once per level
        "<a <!-- c --> >" + nested (rq::xml::maxDepth), // a comment inside a tag still opens it
        "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>",
        "<a>&e;</a>",                              // the reader runs on to the next ';'
        "<a>&#x;</a>",
        "<a>&#123456789012345;</a>",
        "<a>&#xFFFFFFFF;</a>",                     // no character at all
        "<a>&#xD800;</a>",
        "<a b=\"&q\"></a>;",
        "<a \xc3\x97=\"1\"/>",                     // beyond ASCII inside a tag
        // Where the reader takes a character the walk must take it too: after an
        // attribute name without '=' it takes the '<' of what looks like CDATA, and
        // a close tag ends at the first '>', so both go on to the instruction.
        "<a><b c<![CDATA[<?pi?>x<b/>]]></a>",
        "<a><b></b <![CDATA[ > <?pi?>x ]]></a>",
        // Entity names compare without case, but only letters have one: "&gt" and ESC
        // is not "&gt;", and the reader runs on to the next ';', past the quote.
        "<P><E a=\"&gt\x1b\";x<![CDATA[=\"1 v<?xm?>?",
        // Binary a value tree would make room for before decoding: a count that is
        // negative or more than the text holds, or a '.' an entity could hide.
        "<a base64:v=\"-1.AAAA\"/>",
        "<a base64:v=\"2000000000.AAAA\"/>",
        "<a base64:v=\"9.AAAA\"/>",
        "<a base64:v=\"3&#46;AAAA\"/>",
    };
    for (const auto& text : cases)
    {
        EXPECT_FALSE (safe (text)) << text.substr (0, 60);
        EXPECT_EQ (rq::xml::parseUntrusted (text.data(), text.size()), nullptr) << text.substr (0, 60);
    }
}

// What the reader would see ends at the first zero byte, and only that is checked.
TEST (UntrustedXml, TextEndsAtTheFirstZeroByte)
{
    const std::string text ("<a/>\0<?pi?>\xe2", 12);
    const auto parsed = rq::xml::parseUntrusted (text.data(), text.size());
    ASSERT_NE (parsed, nullptr);
    EXPECT_TRUE (parsed->hasTagName ("a"));

    const std::string bom = "\xef\xbb\xbf<a/>";
    EXPECT_NE (rq::xml::parseUntrusted (bom.data(), bom.size()), nullptr);
    EXPECT_EQ (rq::xml::parseUntrusted (nullptr, 0), nullptr);
    EXPECT_EQ (rq::xml::parseUntrusted ("", 0), nullptr);
}

TEST (UntrustedXml, AnAttributeGivenTwiceTakesItsLastValue)
{
    const std::string text = "<a x=\"1\" y=\"2\" x=\"3\"><b z=\"4\" z=\"5\"/></a>";
    const auto parsed = rq::xml::parseUntrusted (text.data(), text.size());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getNumAttributes(), 2);
    EXPECT_EQ (parsed->getStringAttribute ("x"), "3");
    EXPECT_EQ (parsed->getAttributeName (0), "x");
    EXPECT_EQ (parsed->getChildByName ("b")->getStringAttribute ("z"), "5");
}

// Past a handful of attributes the repeats are found by hashing; the result is the
// same rule: the last form and value, in the place of the first. A base64: form
// counts as the plain name when a value tree would decode it.
TEST (UntrustedXml, RepeatsAmongManyAttributesAndBinaryFormsMerge)
{
    std::string text = "<a";
    for (int i = 0; i < 40; ++i)
        text += " n" + std::to_string (i) + "=\"" + std::to_string (i) + "\"";
    text += " n3=\"x\" base64:n5=\"1.AB\" n3 = 'y'><b v=\"1\" base64:v=\"1.AB\" w=\"2\" base64:w=\"AAAA\"/></a>";
    const auto parsed = rq::xml::parseUntrusted (text.data(), text.size());
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getNumAttributes(), 40);
    EXPECT_EQ (parsed->getAttributeName (3), "n3");
    EXPECT_EQ (parsed->getAttributeValue (3), "y");
    EXPECT_EQ (parsed->getAttributeName (5), "base64:n5");
    EXPECT_EQ (parsed->getAttributeValue (39), "39");
    const auto* b = parsed->getChildByName ("b");
    ASSERT_NE (b, nullptr);
    // Without a '.' the text is no binary for a value tree, and base64:w a name of its own.
    EXPECT_EQ (b->getNumAttributes(), 3);
    EXPECT_EQ (b->getAttributeName (0), "base64:v");
    EXPECT_EQ (b->getAttributeName (2), "base64:w");
}

// A megabyte of attributes: one element with 100,000 of them, half given twice, reads
// as JUCE's reader alone would read the merged text (the pass before it is linear;
// the benchmark has the figures).
TEST (UntrustedXml, AHundredThousandAttributesOnOneElement)
{
    constexpr int count = 100000;
    std::string text = "<a";
    for (int i = 0; i < count; ++i)
        text += " k" + std::to_string (i % (count / 2)) + "=\"" + std::to_string (i) + "\"";
    text += "/>";
    const auto parsed = rq::xml::parseUntrusted (text.data(), text.size());
    ASSERT_NE (parsed, nullptr);
    ASSERT_EQ (parsed->getNumAttributes(), count / 2);
    EXPECT_EQ (parsed->getStringAttribute ("k0"), juce::String (count / 2));
    EXPECT_EQ (parsed->getAttributeName (0), "k0");
}

// Every outside XML goes through parseUntrusted: no other file in the plug-in or the
// tools hands bytes to JUCE's XML reader (or to a class that reads XML files itself).
TEST (UntrustedXml, NoOtherCodeCallsJucesReader)
{
    const juce::File root (BRONK_SOURCE_ROOT);
    const char* readers[] = { "parseXML", "XmlDocument", "getXmlFromBinary", "PropertiesFile", "ApplicationProperties" };
    int files = 0;
    for (const auto* folder : { "source", "tools" })
        for (const auto& file : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            ++files;
            if (file == root.getChildFile ("source/shared/UntrustedXml.cpp"))
                continue;
            const auto text = file.loadFileAsString();
            for (const auto* reader : readers)
                EXPECT_FALSE (text.contains (reader)) << file.getRelativePathFrom (root) << " uses " << reader;
        }
    EXPECT_GT (files, 50) << "the folders were found";
}
