/*
 * Checks that SavedXmlShape::of measures a ValueTree as the framework's single-line XML writer
 * would print it: the byte count, the number of elements and attributes, and the most attributes
 * on one element. Properties that a NumberTest flags count at the fixed width numberBytes, however
 * they are spelled. addRootNumber counts a root attribute that the save will add later.
 */
#include <gtest/gtest.h>

#include "SavedXmlShape.h"

namespace
{
std::string writtenText (const juce::ValueTree& tree)
{
    // The reference that shape.bytes must match: the writer's own single-line output, measured in
    // UTF-8 bytes by toStdString.
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}

// Flags no property, so every attribute counts at its written length.
const SavedXmlShape::NumberTest noNumbers = [] (const juce::ValueTree&, const juce::Identifier&) { return false; };
} // namespace

// The count is the framework's writer's own length, for every character it may meet.
TEST (SavedXmlShape, CountsWhatTheWriterWrites)
{
    juce::String everyCharacter;
    // Starts at 1 because a juce::String ends at character 0. The range holds markup characters
    // the writer escapes as references, so the count has to follow its escaping.
    for (juce::juce_wchar c = 1; c < 0x250; ++c)
        everyCharacter += juce::String::charToString (c);
    everyCharacter += juce::String (juce::CharPointer_UTF8 ("\xE9\x9F\xB3\xF0\x9F\x98\x80\xEF\xBF\xBD"));

    juce::ValueTree root ("PARAMETERS");
    root.setProperty ("all", everyCharacter, nullptr);
    // A property name outside ASCII with an empty value.
    root.setProperty (juce::Identifier (juce::String (juce::CharPointer_UTF8 ("\xE9\x9F\xB3"))), "", nullptr);
    juce::ValueTree child ("PARAM");
    child.setProperty ("id", "comp_amount", nullptr);
    child.appendChild (juce::ValueTree ("leaf"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("EMPTY"), nullptr);

    const auto shape = SavedXmlShape::of (root, noNumbers);
    EXPECT_EQ (shape.bytes, writtenText (root).size());
    // PARAMETERS, PARAM, leaf and EMPTY give 4 elements. all, the non-ASCII name and id give 3
    // attributes, and the root's two are the most on one element.
    EXPECT_EQ (shape.elements, 4u);
    EXPECT_EQ (shape.attributes, 3u);
    EXPECT_EQ (shape.mostAttributesOnOneElement, 2u);
}

// A number the save may rewrite counts the same however it is spelled now, and so does a
// number the save adds to the root.
TEST (SavedXmlShape, NumbersCountAlikeHoweverSpelled)
{
    const auto isValue = [] (const juce::ValueTree&, const juce::Identifier& property) { return property == juce::Identifier ("value"); };
    const auto withValue = [&] (const juce::var& value) {
        juce::ValueTree root ("PARAMETERS");
        root.appendChild (juce::ValueTree ("PARAM", { { "id", "comp_amount" }, { "value", value } }), nullptr);
        return SavedXmlShape::of (root, isValue).bytes;
    };

    // Both count as numberBytes, so a one-character and a 17-digit spelling give the same total.
    EXPECT_EQ (withValue ("1"), withValue ("12.345678901234567"));
    EXPECT_EQ (withValue (12.5), withValue ("12.5"));

    juce::ValueTree root ("PARAMETERS");
    auto shape = SavedXmlShape::of (root, noNumbers);
    // Counted before the property exists. Setting it to "1" afterwards lets the written text hold
    // it: one byte written, numberBytes counted.
    shape.addRootNumber ("stateVersion", 0);
    root.setProperty ("stateVersion", "1", nullptr);
    EXPECT_EQ (shape.bytes, writtenText (root).size() - 1 + SavedXmlShape::numberBytes);
    EXPECT_EQ (shape.attributes, 1u);
    EXPECT_EQ (shape.mostAttributesOnOneElement, 1u);
}
