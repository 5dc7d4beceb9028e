/*
 * Turns BoundedXmlReader's callbacks into a value tree, using open as a stack. Each start tag
 * makes a tree with its attributes as string properties and hangs it on the innermost open
 * element.
 */
#include "StateTreeReader.h"

juce::ValueTree StateTreeReader::read (std::string_view text, const BoundedXmlReader::Limits& limits)
{
    StateTreeReader reader;
    // Any refusal gives an invalid tree, never a partial one.
    if (BoundedXmlReader::read (text, limits, reader) != BoundedXmlReader::Result::read)
        return {};
    return reader.root;
}

bool StateTreeReader::startElement (const char* name, const char** attributes, std::string_view)
{
    juce::ValueTree element { juce::Identifier (juce::String::fromUTF8 (name)) };

    for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
        element.setProperty (juce::Identifier (juce::String::fromUTF8 (attribute[0])),
                             juce::String::fromUTF8 (attribute[1]), nullptr);

    if (open.isEmpty())
        root = element;
    else
        open.getReference (open.size() - 1).appendChild (element, nullptr);

    open.add (element);
    return true;
}

void StateTreeReader::endElement() { open.removeLast(); }
