/*
 * Runs expat over a whole text in one call. It stops at the first element, attribute or depth
 * beyond the given limits, at any document type declaration, or when the handler refuses an
 * element or other markup. Reading holds the counters and the first stop reason, and every
 * callback reaches it through expat's user data. read returns that reason, or else whether expat
 * found the text well-formed.
 */
#include "BoundedXmlReader.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace
{
// Lives on read's stack for one parse only; the callbacks reach it through the pointer given to
// XML_SetUserData.
struct Reading
{
    XML_Parser parser;
    std::string_view text;
    const BoundedXmlReader::Limits& limits;
    BoundedXmlReader::Handler& handler;

    // depth counts the elements open now, while elements and attributes only grow across the whole
    // text.
    size_t elements = 0, depth = 0, attributes = 0;
    BoundedXmlReader::Result stoppedBecause = BoundedXmlReader::Result::read;

    bool stopped() const { return stoppedBecause != BoundedXmlReader::Result::read; }

    // Only the first reason is kept; later calls change nothing and do not stop the parser a
    // second time.
    void stop (BoundedXmlReader::Result why)
    {
        if (stopped())
            return;
        stoppedBecause = why;
        XML_StopParser (parser, XML_FALSE);
    }

    // expat reports the byte range of the event it is in, within the text it was given.
    std::string_view currentMarkup() const
    {
        const auto start = XML_GetCurrentByteIndex (parser);
        const auto count = XML_GetCurrentByteCount (parser);
        // A negative index, an event with no bytes or a range past the end gives an empty view
        // instead of reading outside the text.
        if (start < 0 || count <= 0 || (size_t) start + (size_t) count > text.size())
            return {};
        return text.substr ((size_t) start, (size_t) count);
    }

    static Reading& of (void* userData) { return *static_cast<Reading*> (userData); }

    static void XMLCALL start (void* userData, const XML_Char* name, const XML_Char** attributeList)
    {
        auto& r = of (userData);
        if (r.stopped())
            return;

        size_t here = 0;
        // expat lists attributes as name and value pairs ending in a null, so this counts pairs.
        while (attributeList[2 * here] != nullptr)
            ++here;

        r.attributes += here;
        // Totals are raised before they are checked, so the element that crosses a limit is the
        // one refused.
        if (++r.elements > r.limits.elements || ++r.depth > r.limits.depth || here > r.limits.attributesOnOneElement
            || r.attributes > r.limits.attributes)
            return r.stop (BoundedXmlReader::Result::beyondLimits);

        // Only elements within every limit reach the handler, together with the raw bytes of their
        // start tag.
        if (! r.handler.startElement (name, attributeList, r.currentMarkup()))
            r.stop (BoundedXmlReader::Result::stoppedByHandler);
    }

    static void XMLCALL end (void* userData, const XML_Char*)
    {
        // expat may still report the end of an empty element it was stopped in.
        auto& r = of (userData);
        if (r.stopped())
            return;

        // Runs only while not stopped, so depth falls only for elements that were counted.
        --r.depth;
        r.handler.endElement();
    }

    // Any document type declaration stops the parse before its content is read.
    static void XMLCALL doctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        of (userData).stop (BoundedXmlReader::Result::documentTypeDeclaration);
    }

    using Markup = BoundedXmlReader::Handler::Markup;

    static void other (void* userData, Markup kind)
    {
        auto& r = of (userData);
        // A refusal from the handler stops the parse; markup that comes after a stop is not passed
        // on.
        if (! r.stopped() && ! r.handler.otherMarkup (kind))
            r.stop (BoundedXmlReader::Result::stoppedByHandler);
    }

    static void XMLCALL comment (void* userData, const XML_Char*) { other (userData, Markup::comment); }
    static void XMLCALL cdata (void* userData) { other (userData, Markup::cdataSection); }
    static void XMLCALL instruction (void* userData, const XML_Char*, const XML_Char*)
    {
        other (userData, Markup::processingInstruction);
    }
};

struct ParserDeleter
{
    void operator() (XML_ParserStruct* parser) const { XML_ParserFree (parser); }
};
} // namespace

BoundedXmlReader::Result BoundedXmlReader::read (std::string_view text, const Limits& limits, Handler& handler)
{
    // XML_Parse takes its length as an int, so longer text is refused as well; an empty text goes
    // on to expat and is judged there.
    if (text.size() > limits.textBytes || text.size() > (size_t) INT_MAX)
        return Result::beyondLimits;

    // expat takes a UTF-16 byte-order mark over the encoding it is given; neither byte is
    // ever part of UTF-8.
    if (text.size() >= 2 && (unsigned char) text[0] >= 0xfe && (unsigned char) text[1] >= 0xfe)
        return Result::notWellFormed;

    // The deleter frees the parser on every return below.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));
    if (parser == nullptr)
        return Result::notWellFormed;

    Reading reading { parser.get(), text, limits, handler };
    XML_SetUserData (parser.get(), &reading);
    XML_SetElementHandler (parser.get(), Reading::start, Reading::end);
    XML_SetStartDoctypeDeclHandler (parser.get(), Reading::doctype);
    XML_SetCommentHandler (parser.get(), Reading::comment);
    XML_SetStartCdataSectionHandler (parser.get(), Reading::cdata);
    XML_SetProcessingInstructionHandler (parser.get(), Reading::instruction);

    // The whole text is passed as final, so expat reports an unclosed document as an error.
    const auto status = XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE);

    // A stop reason wins over the status, which reports an error once XML_StopParser has been
    // called.
    if (reading.stoppedBecause != Result::read)
        return reading.stoppedBecause;

    return status == XML_STATUS_OK ? Result::read : Result::notWellFormed;
}
