#pragma once

#include "BoundedXmlReader.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>

/** Builds the value tree of a saved state's XML text, read by BoundedXmlReader.

    The tree is what the framework's ValueTree::fromXml makes of the same text: each element
    a tree of its name, its attributes the properties in their order (as strings), text
    dropped. Two differences: an attribute whose name starts with "base64:" stays a string
    under its own name, since the framework would allocate whatever size its value claims;
    and a processing instruction, which the framework's reader can loop on for ever and no
    version writes, refuses the text.
*/
class StateTreeReader final : private BoundedXmlReader::Handler
{
public:
    /** The tree, or an invalid one when the text is refused. */
    static juce::ValueTree read (std::string_view text, const BoundedXmlReader::Limits& limits);

private:
    bool startElement (const char* name, const char** attributes, std::string_view markup) override;
    void endElement() override;
    bool otherMarkup (Markup kind) override { return kind != Markup::processingInstruction; }

    juce::ValueTree root;
    juce::Array<juce::ValueTree> open; // the elements not yet closed, outermost first
};
