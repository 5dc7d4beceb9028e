#pragma once

// Depends on the standard library alone: the standalone program's settings check includes
// it ahead of the framework.

#include <cstddef>
#include <string_view>

/** The shape of what the framework's XML reader would build from a text, measured in one
    pass without building anything.

    The reader recurses once per level, expands a document type declaration's entities
    without limit and copies an attribute value whole at each character reference in it,
    so a small text can crash it or keep it busy for minutes. A caller compares the shape
    with what it could have written and refuses the text before the reader sees it.

    Only what the framework writes is understood: elements, attributes with quoted values,
    text, comments, CDATA sections, processing instructions, and the five predefined and the
    numeric character references. Anything else that the reader would treat specially (a
    declaration such as a DTD, a reference to a named entity) makes the text unsupported.
*/
struct XmlTextShape
{
    bool supported = true;
    size_t elements = 0;
    size_t depth = 0; ///< the deepest element's level; the outermost is level 1
    size_t attributes = 0;
    size_t mostAttributesOnOneElement = 0;

    /** The reader's copying for character references in attribute values: for each value,
        its references times its length in bytes, summed. */
    size_t referenceCopyCost = 0;

    /** Measures text in time proportional to its length. A start tag that is not a name
        followed by name="value" pairs makes it unsupported too: the reader would stop that
        element there and read the rest of the tag as content, where quotes hide nothing. */
    static XmlTextShape of (std::string_view text) noexcept;

    /** Upper bounds for what a caller accepts. */
    struct Limits
    {
        size_t elements, depth, attributes, attributesOnOneElement, referenceCopyCost;
    };

    bool fitsWithin (const Limits& limits) const noexcept
    {
        return supported && elements <= limits.elements && depth <= limits.depth && attributes <= limits.attributes
            && mostAttributesOnOneElement <= limits.attributesOnOneElement && referenceCopyCost <= limits.referenceCopyCost;
    }
};
