#pragma once

// Standard library and expat only: the standalone program's settings check uses it ahead of
// the framework.

#include <cstddef>
#include <string_view>

/** Reads an XML text in one streaming pass and hands its elements to a Handler.

    Texts from others (a saved state, a settings file) go through expat: it keeps no stack of
    its own per level, works in time proportional to the text and is strict about UTF-8
    (overlong forms, surrogates and cut sequences are errors). A document type declaration
    stops the reading, so the only entities are the five predefined ones and character
    references. The text is taken as UTF-8 whatever its declaration or a UTF-16 byte-order
    mark says; a UTF-8 byte-order mark is allowed. Reading stops at the first element beyond the limits.
*/
class BoundedXmlReader
{
public:
    struct Limits
    {
        size_t textBytes;
        size_t elements;
        size_t depth; ///< the outermost element is level 1
        size_t attributes; ///< in all
        size_t attributesOnOneElement;
    };

    /** What a caller builds or checks, told the elements in document order. */
    class Handler
    {
    public:
        virtual ~Handler() = default;

        /** attributes is expat's list: name, value, name, value, ..., null. markup is the
            start tag's own text, as it stands. Returns false to stop the reading. */
        virtual bool startElement (const char* name, const char** attributes, std::string_view markup) = 0;
        virtual void endElement() {}

        enum class Markup
        {
            comment,
            cdataSection,
            processingInstruction, ///< other than the XML declaration
        };

        /** Returns false to stop the reading. */
        virtual bool otherMarkup (Markup) { return true; }
    };

    enum class Result
    {
        read,
        notWellFormed,
        documentTypeDeclaration,
        beyondLimits,
        stoppedByHandler,
    };

    static Result read (std::string_view text, const Limits& limits, Handler& handler);
};
