#include "XmlTextShape.h"

#include <algorithm>
#include <cstdint>

namespace
{
constexpr auto npos = std::string_view::npos;

bool isSpace (char c) { return c == ' ' || (c >= 9 && c <= 13); }

// The ASCII characters the reader takes into a tag or attribute name. Names outside ASCII
// are refused rather than matched against its Unicode tables: nothing writes them.
bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-' || c == ':' || c == '.';
}

int digitValue (char c, int base)
{
    int value = base;

    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;

    return value < base ? value : -1;
}

bool equalsIgnoringCase (std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y) {
               const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
               return lower (x) == lower (y);
           });
}

/** Reads the text the way the reader does, one construct at a time, so that what the
    measurement treats as quoted, commented or closed is exactly what the reader does. */
class Scanner
{
public:
    explicit Scanner (std::string_view t) : text (t) {}

    XmlTextShape run()
    {
        while (shape.supported && at < text.size())
        {
            if (text[at] == '&')
                reference();
            else if (text[at] != '<')
                ++at;
            else if (startsWith ("<!--") || startsWith ("<?") || startsWith ("<![CDATA["))
                skipSpecial();
            else if (startsWith ("<!"))
                refuse(); // a document type or other declaration
            else if (startsWith ("</"))
                closeTag();
            else
                startTag();
        }

        return shape;
    }

private:
    bool startsWith (std::string_view prefix) const { return text.compare (at, prefix.size(), prefix) == 0; }

    void refuse() { shape.supported = false; }

    // Moves past terminator, or refuses when the text ends first.
    void skipPast (std::string_view terminator)
    {
        const auto end = text.find (terminator, at);

        if (end == npos)
            refuse();
        else
            at = end + terminator.size();
    }

    void skipSpecial()
    {
        if (startsWith ("<!--"))
        {
            at += 4;
            skipPast ("-->");
        }
        else if (startsWith ("<?"))
        {
            at += 2;
            skipPast ("?>");
        }
        else
        {
            at += 9;
            skipPast ("]]>");
        }
    }

    // The reader skips white space, comments and processing instructions between the
    // parts of a tag.
    void skipGap()
    {
        while (shape.supported && at < text.size())
        {
            if (isSpace (text[at]))
                ++at;
            else if (startsWith ("<!--") || startsWith ("<?"))
                skipSpecial();
            else
                break;
        }
    }

    bool name()
    {
        const auto start = at;

        while (at < text.size() && isNameChar (text[at]))
            ++at;

        return at > start;
    }

    // "&amp;" and the other predefined ones in any letter case, as the reader compares them,
    // or a numeric reference to a Unicode character. The reader would look any other name up
    // in a document type declaration, or take it as markup when it appears between elements.
    void reference()
    {
        const auto rest = text.substr (at + 1);

        for (const std::string_view predefined : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            if (equalsIgnoringCase (rest.substr (0, predefined.size()), predefined))
            {
                at += 1 + predefined.size();
                return;
            }

        if (rest.empty() || rest[0] != '#')
            return refuse();

        const auto hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
        const auto base = hex ? 16 : 10;
        const size_t firstDigit = hex ? 2 : 1;
        const size_t maxDigits = hex ? 8 : 12; // as many as the reader takes
        std::uint64_t code = 0;
        auto i = firstDigit;

        for (; i < rest.size() && rest[i] != ';'; ++i)
        {
            const auto digit = digitValue (rest[i], base);

            if (digit < 0 || i - firstDigit >= maxDigits)
                return refuse();

            code = code * (std::uint64_t) base + (std::uint64_t) digit;
        }

        if (i == firstDigit || i == rest.size() || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return refuse();

        at += 1 + i + 1;
    }

    void closeTag()
    {
        depth -= depth > 0 ? 1 : 0;
        at += 2;
        skipPast (">");
    }

    void startTag()
    {
        ++at;
        ++shape.elements;
        shape.depth = std::max (shape.depth, ++depth);

        // The reader allows a gap between "<" and the name.
        skipGap();
        if (! name())
            return refuse();

        size_t attributesHere = 0;

        for (;;)
        {
            skipGap();

            if (! shape.supported || at >= text.size())
                return refuse();

            if (startsWith ("/>"))
            {
                at += 2;
                --depth;
                break;
            }

            if (text[at] == '>')
            {
                ++at;
                break;
            }

            // Anything but name = "value" here makes the reader stop this element and read
            // the rest of the tag as content, where quotes hide nothing: refused instead.
            if (! name())
                return refuse();

            skipGap();
            if (at >= text.size() || text[at] != '=')
                return refuse();

            ++at;
            skipGap();
            if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
                return refuse();

            quotedValue();
            ++attributesHere;
        }

        shape.attributes += attributesHere;
        shape.mostAttributesOnOneElement = std::max (shape.mostAttributesOnOneElement, attributesHere);
    }

    // The reader re-copies the value read so far at each reference in it.
    void quotedValue()
    {
        const auto quote = text[at++];
        const auto start = at;
        size_t references = 0;

        while (shape.supported && at < text.size() && text[at] != quote)
        {
            if (text[at] == '&')
            {
                reference();
                ++references;
            }
            else
            {
                ++at;
            }
        }

        if (at >= text.size())
            return refuse();

        shape.referenceCopyCost += references * (at - start);
        ++at;
    }

    std::string_view text;
    size_t at = 0;
    size_t depth = 0;
    XmlTextShape shape;
};
} // namespace

XmlTextShape XmlTextShape::of (std::string_view text) noexcept
{
    return Scanner (text).run();
}
