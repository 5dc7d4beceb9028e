/*
 * Tests BoundedXmlReader::read on whole texts, with a Handler that writes down what it is told. A
 * table of short texts fixes which ones read and which are refused as not well-formed, including
 * malformed or non-UTF-8 bytes whatever encoding is declared. The same table checks that any
 * document type declaration gets its own result. Further tests trace the order of handler calls
 * and the raw start tags, and check each of the five limits at its value and one past it. They
 * also feed 100000 nested elements and let the handler end the reading early.
 */
#include <gtest/gtest.h>

#include "BoundedXmlReader.h"

#include <string>
#include <vector>

namespace
{
using Result = BoundedXmlReader::Result;

// Limits in the order the tight cases below reveal: total bytes, elements, nesting levels,
// attributes in all, and attributes on one element. Here 1 << 20 is 1048576 bytes, far above any
// text in these tests.
constexpr BoundedXmlReader::Limits roomy { 1 << 20, 1000, 100, 1000, 100 };

/** Writes down what the reader reported, as one line of text. */
struct Recorder final : BoundedXmlReader::Handler
{
    // One mark per call: <name k=v> for a start, / for an end, ! for a comment, [ for CDATA and ?
    // for an instruction.
    std::string events;
    // The raw text of each start tag as handed over, with entity references still undecoded.
    std::vector<std::string> markups;

    bool startElement (const char* name, const char** attributes, std::string_view markup) override
    {
        events += std::string ("<") + name;
        // The attributes come as name, value pairs ended by a null pointer, hence the step of two.
        // Values arrive decoded, so &amp; shows as &.
        for (auto** a = attributes; *a != nullptr; a += 2)
            events += std::string (" ") + a[0] + "=" + a[1];
        events += ">";
        markups.emplace_back (markup);
        return true;
    }

    // No name is passed at the end, so only the nesting can be read from events.
    void endElement() override { events += "/"; }

    bool otherMarkup (Markup kind) override
    {
        events += kind == Markup::comment ? "!" : kind == Markup::cdataSection ? "["
                                                                               : "?";
        return true;
    }
};

// A fresh Recorder for each call, so no events carry over between cases.
Result readWith (const std::string& text, const BoundedXmlReader::Limits& limits = roomy)
{
    Recorder recorder;
    return BoundedXmlReader::read (text, limits, recorder);
}

std::string repeated (const std::string& piece, size_t times)
{
    std::string result;
    for (size_t i = 0; i < times; ++i)
        result += piece;
    return result;
}

struct Case
{
    const char* what;
    std::string text;
    Result expected;
};
} // namespace

TEST (BoundedXmlReader, ReadsWellFormedTextAndRefusesTheRest)
{
    // The cases fall into three groups: readable texts; refused ones, for bad structure, bad
    // references, bad UTF-8 or UTF-16; and texts with a document type declaration. The last group
    // is refused with its own result even when the text is well-formed.
    const Case cases[] = {
        { "one element", "<a/>", Result::read },
        { "declaration, line breaks, attributes", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a b=\"1\">\n  <c d='2'/>\n</a>\n", Result::read },
        { "declaration with single quotes and standalone", "<?xml version='1.0' encoding='utf-8' standalone='yes'?><a/>", Result::read },
        { "no encoding in the declaration", "<?xml version=\"1.0\"?><a/>", Result::read },
        { "byte-order mark before the declaration", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", Result::read },
        { "byte-order mark, no declaration", "\xEF\xBB\xBF<a/>", Result::read },
        { "UTF-8 in names, values and text", "<\xE9\x9F\xB3 \xE8\x89\xB2=\"\xF0\x9F\x98\x80\">\xE6\x95\xB4</\xE9\x9F\xB3>", Result::read },
        { "predefined and numeric references", "<a b=\"&amp;&lt;&gt;&quot;&apos;&#12354;&#x3042;&#10;\">&#65;</a>", Result::read },
        { "comments, CDATA and instructions", "<a><!-- c --><![CDATA[ <b> ]]><?p?>text</a>", Result::read },

        { "empty", "", Result::notWellFormed },
        { "white space only", " \n", Result::notWellFormed },
        { "not XML", "Morvelle state, not XML", Result::notWellFormed },
        { "the framework's binary properties", std::string ("PROP\x01\x00\x00\x00", 8), Result::notWellFormed },
        { "unclosed", "<a><b/>", Result::notWellFormed },
        { "a second root", "<a/><b/>", Result::notWellFormed },
        { "text after the root", "<a/>x", Result::notWellFormed },
        { "a repeated attribute", "<a b=\"1\" b=\"2\"/>", Result::notWellFormed },
        { "an unquoted value", "<a b=1/>", Result::notWellFormed },
        { "'<' in a value", "<a b=\"<\"/>", Result::notWellFormed },
        { "a broken start tag", "<a b c=\"<d>\"/>", Result::notWellFormed },
        { "an unknown entity", "<a b=\"&nbsp;\"/>", Result::notWellFormed },
        { "a predefined entity in capitals", "<a b=\"&QUOT;\"/>", Result::notWellFormed },
        { "'&' alone", "<a>&</a>", Result::notWellFormed },
        { "a reference to character 0", "<a b=\"&#0;\"/>", Result::notWellFormed },
        { "a reference to a surrogate", "<a b=\"&#xD800;\"/>", Result::notWellFormed },
        { "a reference past Unicode", "<a b=\"&#x110000;\"/>", Result::notWellFormed },
        { "a zero byte", std::string ("<a>\0</a>", 8), Result::notWellFormed },

        { "overlong '<' (C0 BC)", "<a>\xC0\xBC"
                                  "b/></a>",
          Result::notWellFormed },
        { "overlong '<' (E0 80 BC)", "<a b=\"\xE0\x80\xBC\"/>", Result::notWellFormed },
        { "overlong '&' (C0 A6)", "<a b=\"\xC0\xA6"
                                  "amp;\"/>",
          Result::notWellFormed },
        { "a surrogate's bytes", "<a b=\"\xED\xA0\x80\"/>", Result::notWellFormed },
        { "a lone continuation byte", "<a b=\"\x80\"/>", Result::notWellFormed },
        { "a lone lead byte at the end", "<a>\xF1", Result::notWellFormed },
        { "a sequence cut inside a value", "<a b=\"\xE3\x82\"/>", Result::notWellFormed },
        { "UTF-16 with its byte-order mark", std::string ("\xFF\xFE<\0a\0/\0>\0", 10), Result::notWellFormed },
        { "UTF-16, big-endian", std::string ("\xFE\xFF\0<\0a\0/\0>", 10), Result::notWellFormed },
        { "Latin-1 declared: the text is UTF-8 all the same", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\"/>",
          Result::notWellFormed },

        { "a document type declaration", "<!DOCTYPE a><a/>", Result::documentTypeDeclaration },
        { "a self-referencing entity", "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a b=\"&e;\"/>", Result::documentTypeDeclaration },
        { "a declaration after the XML declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"file:///etc/passwd\"><a/>",
          Result::documentTypeDeclaration },
    };

    for (const auto& c : cases)
    {
        // SCOPED_TRACE adds the case's label to any failure inside the loop body.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (readWith (c.text), c.expected);
    }
}

TEST (BoundedXmlReader, ReportsElementsInOrderWithTheirStartTags)
{
    Recorder recorder;
    // One of each kind of markup, an entity reference in a value, and a line break inside a start
    // tag.
    const std::string text = "<?xml version=\"1.0\"?><r k=\"v &amp; w\"><!--c--><e a=\"1\"\n  b='2'/><?p?><![CDATA[x]]>t</r>";

    ASSERT_EQ (BoundedXmlReader::read (text, roomy, recorder), Result::read);
    // The XML declaration and the text t give no event, and the self-closing e gives a start
    // followed at once by an end.
    EXPECT_EQ (recorder.events, "<r k=v & w>!<e a=1 b=2>/?[/");
    EXPECT_EQ (recorder.markups, (std::vector<std::string> { "<r k=\"v &amp; w\">", "<e a=\"1\"\n  b='2'/>" }));
}

// Each limit is inclusive: a text exactly at it is read, one more stops the reading.
TEST (BoundedXmlReader, EachLimitHoldsItsValueAndStopsAtOneMore)
{
    // For example, the 40-byte case is 6 bytes of <a b=", 31 x and 3 bytes of "/>, so the byte
    // limit counts the whole text.
    constexpr BoundedXmlReader::Limits tight { 40, 3, 2, 4, 2 };

    // Nesting is the current depth, not a sum, so <a><b/><b/></a> reaches only two levels.
    // Attributes are limited both over the whole text and on each element.
    const Case cases[] = {
        { "40 bytes", "<a b=\"" + std::string (31, 'x') + "\"/>", Result::read },
        { "41 bytes", "<a b=\"" + std::string (32, 'x') + "\"/>", Result::beyondLimits },
        { "3 elements", "<a><b/><c/></a>", Result::read },
        { "4 elements", "<a><b/><c/><d/></a>", Result::beyondLimits },
        { "2 levels", "<a><b/></a>", Result::read },
        { "3 levels", "<a><b><c/></b></a>", Result::beyondLimits },
        { "4 attributes in all", "<a p=\"\" q=\"\"><b r=\"\" s=\"\"/></a>", Result::read },
        { "5 attributes in all", "<a p=\"\" q=\"\"><b r=\"\" s=\"\"/><c t=\"\"/></a>", Result::beyondLimits },
        { "2 attributes on one element", "<a p=\"\" q=\"\"/>", Result::read },
        { "3 attributes on one element", "<a p=\"\" q=\"\" r=\"\"/>", Result::beyondLimits },
        { "levels closed again do not add up", "<a><b/><b/></a>", Result::read },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (readWith (c.text, tight), c.expected);
    }
}

// No recursion per level: nesting far beyond any stack's depth stops at the limit, and a
// well-formed text of that depth reads when the limit allows it.
TEST (BoundedXmlReader, DeepNestingNeitherRecursesNorCrashes)
{
    // A text of 700000 bytes: 100000 × 3 for the openings and 100000 × 4 for the closings.
    const auto levels = (size_t) 100000;
    const auto deep = repeated ("<a>", levels) + repeated ("</a>", levels);

    // Under roomy, the 101st level already passes the 100-level limit.
    EXPECT_EQ (readWith (deep), Result::beyondLimits);
    // 2^21 is 2097152 bytes, enough for the 700000, and elements and levels allow exactly 100000.
    // No attribute appears, so the attribute limits of 0 are never passed.
    EXPECT_EQ (readWith (deep, { 1 << 21, levels, levels, 0, 0 }), Result::read);
    // Within every limit but never closed, so the verdict is not well-formed rather than beyond
    // limits.
    EXPECT_EQ (readWith (repeated ("<a>", levels), { 1 << 21, levels, levels, 0, 0 }), Result::notWellFormed);
}

TEST (BoundedXmlReader, HandlerCanStopTheReading)
{
    struct StopAtSecond final : BoundedXmlReader::Handler
    {
        int seen = 0;
        // Returns false on the second start tag, b, which ends the reading there.
        bool startElement (const char*, const char**, std::string_view) override { return ++seen < 2; }
    };

    struct RefuseInstructions final : BoundedXmlReader::Handler
    {
        bool startElement (const char*, const char**, std::string_view) override { return true; }
        // Refuses processing instructions only; comments still pass.
        bool otherMarkup (Markup kind) override { return kind != Markup::processingInstruction; }
    };

    StopAtSecond stopAtSecond;
    EXPECT_EQ (BoundedXmlReader::read ("<a><b/><c/></a>", roomy, stopAtSecond), Result::stoppedByHandler);
    EXPECT_EQ (stopAtSecond.seen, 2) << "nothing is reported after the stop";

    RefuseInstructions refuseInstructions;
    EXPECT_EQ (BoundedXmlReader::read ("<?xml version=\"1.0\"?><a><!--c--></a>", roomy, refuseInstructions), Result::read)
        << "the XML declaration is no instruction";
    // The instruction inside the element is refused, which ends the reading.
    EXPECT_EQ (BoundedXmlReader::read ("<a><?p?>b</a>", roomy, refuseInstructions), Result::stoppedByHandler);
}
