#include "MorvelleAudioProcessor.h"

#include "DecimalNumberText.h"
#include "SavedXmlShape.h"
#include "StateTreeReader.h"

#include <cstring>

namespace
{
// What this version writes is a root with one attribute and 15 children with two each, about
// 1 KB. Later versions' additions are kept, so the bounds leave them ample room. All but the
// text's size hold for the tree as the next save writes it, so that whatever a restore
// accepts, the restore of its next save accepts too.
constexpr BoundedXmlReader::Limits stateLimits {
    8 << 20, // text bytes (white space and comments are not saved again)
    1024, // elements
    64, // levels
    4096, // attributes in all
    64, // attributes on one element
};

constexpr size_t maxSavedBytes = 1 << 20;

const juce::Identifier idProperty ("id"), valueProperty ("value"), stateVersionProperty ("stateVersion");

/** Whether the tree, as the next save writes it, stays within the bounds. */
bool fitsWithinBounds (const juce::ValueTree& root, const juce::AudioProcessorValueTreeState& parameters)
{
    // Numbers the save rewrites: the parameters' values (from the parameters) and stateVersion.
    auto shape = SavedXmlShape::of (root, [&] (const juce::ValueTree& tree, const juce::Identifier& property) {
        if (tree == root)
            return property == stateVersionProperty;
        return property == valueProperty && tree.getParent() == root
            && parameters.getParameter (tree[idProperty].toString()) != nullptr;
    });

    if (! root.hasProperty (stateVersionProperty))
        shape.addRootNumber (stateVersionProperty, (size_t) root.getNumProperties());

    return shape.elements <= stateLimits.elements && shape.attributes <= stateLimits.attributes
        && shape.mostAttributesOnOneElement <= stateLimits.attributesOnOneElement && shape.bytes <= maxSavedBytes;
}

/** The value the framework will read for a parameter, written as it writes a number.

    The framework's own number reader has no bound on the digits of an exponent (undefined
    behaviour, and a wrapped exponent reads as some other value) and its float conversion
    none on the magnitude, so every value is read here first: a finite number is clamped to
    the range, anything else counts as missing and keeps the current value. A value the
    plug-in wrote comes out as it was. A child without a value takes the default, as it
    would in the framework; it is spelled out so that the next save holds it too. */
juce::String valueToRestore (const juce::ValueTree& child, juce::RangedAudioParameter& parameter, float current)
{
    const auto asText = [] (float value) { return juce::var ((double) value).toString(); };

    if (! child.hasProperty (valueProperty))
        return asText (parameter.convertFrom0to1 (parameter.getDefaultValue()));

    const auto text = child[valueProperty].toString();
    const auto number = readDecimalNumber ({ text.toRawUTF8(), text.getNumBytesAsUTF8() });

    if (! number.has_value())
        return asText (current);

    const auto& range = parameter.getNormalisableRange();
    return asText ((float) juce::jlimit ((double) range.start, (double) range.end, *number));
}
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

    // The framework's own reader never sees the text: it recurses once per level and has
    // quirks that crafted text turns into crashes and endless loops.
    auto restored = StateTreeReader::read ({ text, textBytes }, stateLimits);

    if (! restored.isValid() || ! restored.getType().toString().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // Every child whose id names a parameter is read by the framework (the last one binds).
    for (auto child : restored)
        if (auto* parameter = parameters.getParameter (child[idProperty].toString()))
            child.setProperty (valueProperty,
                               valueToRestore (child, *parameter, parameters.getRawParameterValue (parameter->paramID)->load()),
                               nullptr);

    // A parameter the blob does not name keeps its current value. Its child carries that
    // value, so the framework neither resets it to the default when it appends the child
    // nor leaves a value-less child that a later save would write.
    juce::StringArray ids;
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.add (ranged->paramID);
    ids.sort (false);

    for (const auto& id : ids)
        if (! restored.getChildWithProperty (idProperty, id).isValid())
            restored.appendChild (juce::ValueTree ("PARAM", { { idProperty, id },
                                                              { valueProperty, parameters.getRawParameterValue (id)->load() } }),
                                  nullptr);

    if (! fitsWithinBounds (restored, parameters))
        return;

    parameters.replaceState (restored);
}
