#include "MorvelleAudioProcessor.h"

#include "XmlTextShape.h"

#include <cmath>
#include <cstring>
#include <set>

namespace
{
// What this version writes is a root with one attribute and 15 children with two each, about
// 1 KB. Later versions' additions are kept, so the bounds leave them room; what lies beyond
// them would make the framework's reader recurse too deep or work in the square of the size.
constexpr size_t maxStateTextBytes = 1 << 20;
constexpr XmlTextShape::Limits stateTextLimits {
    1024, // elements
    64, // levels
    4096, // attributes in all: each new name costs the framework's pool of names a search
    64, // attributes on one element: the framework finds them by walking a list
    1 << 25, // copying for character references: some 2,000 non-ASCII characters in one value
};
} // namespace

void MorvelleAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // copyState flushes the live values into the tree and copies it under the tree's lock.
    auto xml = parameters.copyState().createXml();

    if (xml == nullptr)
        return;

    xml->setAttribute ("stateVersion", 1);
    copyXmlToBinary (*xml, destData);
}

void MorvelleAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // Read by hand rather than with getXmlFromBinary: the framework's XML parser steps over
    // a multi-byte sequence by its first byte alone, so malformed UTF-8 near the end of the
    // text makes it read past the text. Text that is not UTF-8 is therefore refused like
    // text that does not parse.
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = (size_t) juce::jmin (sizeInBytes - 8, length);
    const auto* firstZero = static_cast<const char*> (std::memchr (text, 0, available));
    const auto textBytes = firstZero != nullptr ? (size_t) (firstZero - text) : available;

    if (textBytes == 0 || textBytes > maxStateTextBytes)
        return;

    if (! juce::CharPointer_UTF8::isValidString (text, (int) textBytes))
        return;

    // Nothing this system writes has a document type declaration, nests deeper than two
    // levels or needs the framework's reader to do more than the text's size suggests.
    if (! XmlTextShape::of ({ text, textBytes }).fitsWithin (stateTextLimits))
        return;

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) textBytes));

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return;

    // A repeated attribute is read by its first occurrence but saved by its last, so only
    // the first stays: what is restored is then also what a later save writes.
    const auto keepFirstOfEachAttribute = [] (juce::XmlElement& element) {
        std::set<juce::String> seen;
        juce::StringArray names, values;

        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (seen.insert (element.getAttributeName (i)).second)
            {
                names.add (element.getAttributeName (i));
                values.add (element.getAttributeValue (i));
            }

        if (names.size() == element.getNumAttributes())
            return;

        element.removeAllAttributes();
        for (int i = 0; i < names.size(); ++i)
            element.setAttribute (names[i], values[i]);
    };

    for (auto* child : xml->getChildIterator())
    {
        keepFirstOfEachAttribute (*child);

        // The framework reads "nan" as a number and no parameter range clamps it,
        // so for a parameter such a value counts as missing.
        if (parameters.getParameter (child->getStringAttribute ("id")) != nullptr
            && std::isnan (child->getStringAttribute ("value").getDoubleValue()))
            child->removeAttribute ("value");
    }

    auto restored = juce::ValueTree::fromXml (*xml);

    // A parameter the blob does not name keeps its current value. Its child carries that
    // value, so the framework neither resets it to the default when it appends the child
    // nor leaves a value-less child that a later save would write.
    juce::StringArray ids;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);
    ids.sort (false);

    for (const auto& id : ids)
        if (! restored.getChildWithProperty ("id", id).isValid())
            restored.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                              { "value", parameters.getRawParameterValue (id)->load() } }),
                                  nullptr);

    parameters.replaceState (restored);
}
