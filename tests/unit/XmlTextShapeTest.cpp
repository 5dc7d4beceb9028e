/*
 * Tests XmlTextShape::of, which scans XML text and reports whether it is supported together with
 * counts of elements, nesting depth, attributes, the most attributes on one element and a
 * reference copy cost, and fitsWithin, which holds those counts against a Limits. Supported texts
 * are compared with hand counts and also parsed with juce::parseXML, so each measurement describes
 * text the framework reads. Unsupported texts only need supported to be false.
 */
#include <gtest/gtest.h>

#include "XmlTextShape.h"

#include <juce_core/juce_core.h>

#include <string>

namespace
{
struct Measured
{
    // mostOnOne is compared with mostAttributesOnOneElement and copyCost with referenceCopyCost.
    size_t elements, depth, attributes, mostOnOne, copyCost;
};

struct Case
{
    const char* what;
    std::string text;
    Measured expected;
};

// Counted by hand: what the framework's reader builds from each text.
const Case supportedCases[] = {
    { "a state as saved",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <P v=\"1\"><C id=\"a\" value=\"1\"/><C id=\"b\" value=\"2\"/></P>",
      { 3, 2, 5, 2, 0 } },
    { "indented, with text", "<P>\n  <C a='1'>text</C>\n  <C/>\n</P>\n", { 3, 2, 1, 1, 0 } },
    { "quoted markup hides nothing", "<P a=\"<x><y>\" b='\"/>'><C/></P>", { 2, 2, 2, 2, 0 } },
    { "comment, PI and gap inside a tag", "<P <!-- > <x> --> a = \"1\" <?pi > ?>b='2'>< C/></P>", { 2, 2, 2, 2, 0 } },
    { "CDATA and comments are no elements", "<P><![CDATA[<x><y>]]><!--<z>--><?q <w> ?></P>", { 1, 1, 0, 0, 0 } },
    { "a close tag closes whatever is open", "<P><a><b></x></y><c/></P>", { 4, 3, 0, 0, 0 } },
    { "more closing than opening never counts below zero", "<P><a></a></b></c><d/></P>", { 3, 2, 0, 0, 0 } },
    // 2 references in a value of 11 bytes, 1 in one of 6.
    { "references cost their count times their value's length",
      "<P a=\"&lt;x&#65;y\" b='&amp;x'>&amp;&#x3042;</P>",
      { 1, 1, 2, 2, 2 * 11 + 1 * 6 } },
    { "predefined references ignore case", "<P a=\"&AMP;&Quot;\"/>", { 1, 1, 1, 1, 2 * 11 } },
};

// The reader treats each of these specially or refuses it, so each must come back unsupported.
const std::pair<const char*, std::string> unsupportedCases[] = {
    { "document type declaration", "<!DOCTYPE P><P/>" },
    { "declaration inside", "<P><!ENTITY e \"x\"></P>" },
    { "named entity in text", "<P>&nbsp;</P>" },
    { "named entity in a value", "<P a=\"&e;\"/>" },
    { "ampersand alone", "<P>a & b</P>" },
    { "unterminated reference", "<P a=\"&amp\"/>" },
    { "numeric reference without digits", "<P>&#;</P>" },
    { "numeric reference to 0", "<P>&#0;</P>" },
    { "numeric reference to a surrogate", "<P>&#55296;</P>" },
    { "numeric reference beyond Unicode", "<P>&#x110000;</P>" },
    { "numeric reference with a letter", "<P>&#12a;</P>" },
    { "more digits than the reader takes", "<P>&#x000000041;</P>" },
    { "attribute without a value", "<P a c=\"<x><x>\"/>" },
    { "attribute without quotes", "<P a=1/>" },
    { "space before />", "<P a=\"1\"/ >" },
    { "name outside ASCII", "<P \xc3\xa9=\"1\"/>" },
    { "no name", "<P><=\"\"/></P>" },
    { "unterminated start tag", "<P a=\"1\"" },
    { "unterminated value", "<P a=\"1/>" },
    { "unterminated comment", "<P/><!-- " },
    { "unterminated close tag", "<P></P" },
};
} // namespace

// Every count field is compared exactly, not just supported, so a miscount fails here.
TEST (XmlTextShape, MeasuresWhatTheReaderWouldBuild)
{
    for (const auto& c : supportedCases)
    {
        SCOPED_TRACE (c.what);
        const auto shape = XmlTextShape::of (c.text);
        EXPECT_TRUE (shape.supported);
        EXPECT_EQ (shape.elements, c.expected.elements);
        EXPECT_EQ (shape.depth, c.expected.depth);
        EXPECT_EQ (shape.attributes, c.expected.attributes);
        EXPECT_EQ (shape.mostAttributesOnOneElement, c.expected.mostOnOne);
        EXPECT_EQ (shape.referenceCopyCost, c.expected.copyCost);

        // The framework reads each of them, so the measurement is of something real.
        EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (c.text.c_str())), nullptr);
    }
}

TEST (XmlTextShape, RefusesWhatTheReaderWouldTreatSpecially)
{
    for (const auto& [what, text] : unsupportedCases)
    {
        SCOPED_TRACE (what);
        // Only the flag is asserted; the counts of a refused text are left unchecked.
        EXPECT_FALSE (XmlTextShape::of (text).supported);
    }
}

TEST (XmlTextShape, LimitsAreInclusive)
{
    // Worked: P and C give 2 elements at depth 2; a, b and c give 3 attributes, at most 2 of them
    // on C; a's value "&lt;" is 4 bytes with one reference, so the cost is 1 x 4 = 4.
    const auto shape = XmlTextShape::of ("<P a=\"&lt;\"><C b=\"1\" c=\"2\"/></P>");
    const XmlTextShape::Limits exact { 2, 2, 3, 2, 4 };
    EXPECT_TRUE (shape.fitsWithin (exact));

    // Lowers one limit at a time by one through a pointer to member; every field must then fail,
    // proving each limit is checked and compared inclusively.
    for (auto field : { &XmlTextShape::Limits::elements, &XmlTextShape::Limits::depth, &XmlTextShape::Limits::attributes,
                        &XmlTextShape::Limits::attributesOnOneElement, &XmlTextShape::Limits::referenceCopyCost })
    {
        auto tighter = exact;
        tighter.*field -= 1;
        EXPECT_FALSE (shape.fitsWithin (tighter));
    }
}
