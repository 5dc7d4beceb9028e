/*
 * Predicts the counts and byte size of the single-line XML that the framework's writer would make
 * from a value tree, without writing anything. `of` walks the tree with an explicit stack. For
 * each element it adds the tag bytes, and for each property either numberBytes or the escaped
 * length from bytesOfValue. addRootNumber then adds one more root attribute.
 */
#include "SavedXmlShape.h"

#include <cstring>

namespace
{
bool isWrittenAsItIs (juce::uint32 c)
{
    constexpr const char* punctuation = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    // The c != 0 test matters: without it strchr would find the string's own terminator and count
    // a zero character as one byte.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || (c != 0 && c < 128 && std::strchr (punctuation, (int) c) != nullptr);
}

size_t decimalDigits (juce::uint32 value)
{
    size_t digits = 1;
    while (value >= 10)
    {
        value /= 10;
        ++digits;
    }
    return digits;
}
} // namespace

size_t SavedXmlShape::bytesOfValue (const juce::String& value)
{
    size_t bytes = 0;

    for (auto c = value.getCharPointer(); ! c.isEmpty();)
    {
        // Example: "a<é" counts 1 + 4 + (3 + 3) = 11 bytes, because é is code 233 and is written
        // as a three-digit numeric reference.
        const auto character = (juce::uint32) c.getAndAdvance();

        if (isWrittenAsItIs (character))
            bytes += 1;
        else if (character == '"')
            bytes += 6; // &quot;
        else if (character == '&')
            bytes += 5; // &amp;
        else if (character == '<' || character == '>')
            bytes += 4; // &lt; &gt;
        else
            bytes += 3 + decimalDigits (character); // &#N;
    }

    return bytes;
}

SavedXmlShape SavedXmlShape::of (const juce::ValueTree& root, const NumberTest& isNumber)
{
    SavedXmlShape shape;
    shape.bytes = 39; // <?xml version="1.0" encoding="UTF-8"?> and a space

    juce::Array<juce::ValueTree> toVisit { root };

    while (! toVisit.isEmpty())
    {
        const auto tree = toVisit.removeAndReturn (toVisit.size() - 1);
        const auto name = tree.getType().toString().getNumBytesAsUTF8();
        const auto properties = (size_t) tree.getNumProperties();

        ++shape.elements;
        shape.attributes += properties;
        shape.mostAttributesOnOneElement = juce::jmax (shape.mostAttributesOnOneElement, properties);

        // <name .../> or <name ...>...</name>
        shape.bytes += tree.getNumChildren() > 0 ? 2 * name + 5 : name + 3;

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            // Each attribute costs a space, its name, =, two quotes and its value, so id="x" costs
            // 4 + 2 + 1 = 7 bytes.
            const auto property = tree.getPropertyName (i);
            shape.bytes += 4 + property.toString().getNumBytesAsUTF8() // space, name, ="..."
                         + (isNumber (tree, property) ? numberBytes : bytesOfValue (tree[property].toString()));
        }

        for (const auto& child : tree)
            toVisit.add (child);
    }

    return shape;
}

void SavedXmlShape::addRootNumber (const juce::Identifier& name, size_t rootAttributes)
{
    ++attributes;
    // rootAttributes is the root's attribute count before this addition, so the new attribute
    // makes that element hold one more.
    mostAttributesOnOneElement = juce::jmax (mostAttributesOnOneElement, rootAttributes + 1);
    bytes += 4 + name.toString().getNumBytesAsUTF8() + numberBytes;
}
