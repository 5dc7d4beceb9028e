#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** What the framework's writer makes of a value tree in the single-line form the state is
    saved in: its elements, attributes and bytes, counted without writing anything.

    A property that the save may write as another number (a parameter's value flushed from
    the parameter) counts as numberBytes whatever it holds now, so a tree and the tree read
    back from its save measure the same.
*/
struct SavedXmlShape
{
    static constexpr size_t numberBytes = 32;

    size_t elements = 0, attributes = 0, mostAttributesOnOneElement = 0;
    size_t bytes = 0; ///< the declaration and the elements

    using NumberTest = std::function<bool (const juce::ValueTree& tree, const juce::Identifier& property)>;

    /** Walks the tree without recursion. */
    static SavedXmlShape of (const juce::ValueTree& root, const NumberTest& isNumber);

    /** An attribute the save adds to the root, holding a number. */
    void addRootNumber (const juce::Identifier& name, size_t rootAttributes);

    /** The bytes the writer takes for a value: the characters it leaves as they are, four
        markup characters as entities, all others as numeric references. */
    static size_t bytesOfValue (const juce::String& value);
};
