#include "MorvelleAudioProcessor.h"

#include <cmath>
#include <cstring>
#include <set>
#include <string>

namespace
{
/** True when the elements in text nest more than limit levels deep. Markup that opens
    no element (comments, CDATA, processing instructions, declarations) and quoted
    attribute values are stepped over, so what they hold cannot hide a level. */
bool nestingDepthExceeds (const std::string& text, int limit)
{
    const auto skipTo = [&text] (size_t from, const char* terminator) {
        const auto at = text.find (terminator, from);
        return at == std::string::npos ? text.size() : at + std::strlen (terminator);
    };

    int depth = 0;
    size_t i = 0;

    while (i < text.size())
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        const auto next = i + 1 < text.size() ? text[i + 1] : '\0';

        if (text.compare (i, 4, "<!--") == 0)
            i = skipTo (i + 4, "-->");
        else if (text.compare (i, 9, "<![CDATA[") == 0)
            i = skipTo (i + 9, "]]>");
        else if (next == '?')
            i = skipTo (i + 2, "?>");
        else if (next == '!')
            i = skipTo (i + 2, ">");
        else if (next == '/')
        {
            --depth;
            i = skipTo (i + 2, ">");
        }
        else
        {
            if (++depth > limit)
                return true;

            // To the end of the start tag, over quoted values; "/>" closes it at once.
            char quote = 0;
            for (++i; i < text.size(); ++i)
            {
                if (quote != 0)
                    quote = text[i] == quote ? 0 : quote;
                else if (text[i] == '"' || text[i] == '\'')
                    quote = text[i];
                else if (text[i] == '>')
                    break;
            }

            if (i < text.size() && text[i - 1] == '/')
                --depth;

            ++i;
        }
    }

    return false;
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
    const std::string terminated (text, firstZero != nullptr ? (size_t) (firstZero - text) : available);

    if (terminated.empty() || ! juce::CharPointer_UTF8::isValidString (terminated.c_str(), (int) terminated.size()))
        return;

    // The framework's parser recurses once per level: a crafted blob nested thousands
    // of levels deep would overflow the stack. A real state is two levels deep.
    if (nestingDepthExceeds (terminated, 64))
        return;

    auto xml = juce::parseXML (juce::String::fromUTF8 (terminated.c_str(), (int) terminated.size()));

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

    // The framework reaches an element's attributes only by their index along a list, which
    // makes the pass below cost the square of their number: a crafted child with ten
    // thousand of them would hold the host for seconds. A real state's children carry two.
    for (auto* child : xml->getChildIterator())
        if (child->getNumAttributes() > 64)
            return;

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
