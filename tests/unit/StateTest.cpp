/*
 * Tests the processor's state blob: the exact bytes that getStateInformation writes, and how
 * setStateInformation accepts, refuses or partly applies a blob. A table of 15 parameter rows,
 * each with a default and two other legal values, drives the helpers: setAll moves every parameter
 * to one column of the table, saved and restore carry blobs between processors, and expectAll
 * compares the live values. blobOf builds the "VC2!", length, text and zero layout without the
 * processor, so tests can craft variant or damaged blobs from plain text, and textOf takes the
 * text back out. Each test builds its own processors, and a refused blob must leave both the live
 * values and the saved bytes as they were.
 */
#include <gtest/gtest.h>

#include "MorvelleAudioProcessor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

// One row per parameter; setAll and expectAll pick a whole column through a pointer to member, so
// a test sets or checks all 15 parameters at once.
struct ParameterRow
{
    // The parameter ID as the processor's tree knows it; matching is by exact letter case, so
    // "COMP_AMOUNT" in a blob sets nothing.
    const char* id;
    // Plain values in the parameter's own units, not 0..1; setValue converts them with the
    // parameter's range.
    float defaultValue;
    float otherValue; // a legal value on the parameter's grid, different from the default
    float otherValue2; // a third legal value, different from both
};

// The 15 parameters with their published defaults.
const ParameterRow parameterRows[] = {
    { "pre_on", 0.0f, 1.0f, 1.0f },
    { "comp_on", 1.0f, 0.0f, 0.0f },
    { "comp_amount", 35.0f, 62.5f, 12.0f },
    { "comp_make", 25.0f, 71.3f, 5.5f },
    { "comp_ratio", 0.0f, 2.0f, 1.0f },
    { "comp_sc_hpf", 80.0f, 120.0f, 10.0f },
    { "comp_mix", 100.0f, 40.0f, 66.6f },
    { "tone_on", 1.0f, 0.0f, 0.0f },
    { "tone_tilt", 50.0f, 75.0f, 20.0f },
    { "sat_on", 1.0f, 0.0f, 0.0f },
    { "sat_warmth", 30.0f, 90.0f, 45.5f },
    { "sat_type", 0.0f, 1.0f, 1.0f },
    { "out_gain", 0.0f, -6.0f, 7.5f },
    { "out_limiter", 1.0f, 0.0f, 0.0f },
    { "out_ceiling", -1.0f, -2.5f, -0.3f },
};

// Restored values pass through normalise, snap and denormalise in float: a few ulps of
// the largest magnitude (150) stay well below this.
constexpr float valueTolerance = 1.0e-4f;

// Reads the atomic value the tree holds, in plain units, so a check sees what a restore really
// changed rather than what a later save would write.
float liveValue (MorvelleAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

// Going through convertTo0to1 lets the table hold plain values such as -6 dB while the host call
// takes the parameter's normalised form.
void setValue (MorvelleAudioProcessor& p, const char* id, float value)
{
    // The ID must be one of the processor's parameters: the pointer is used without a check.
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// column is for example &ParameterRow::otherValue, and row.*column reads that field of each row.
void setAll (MorvelleAudioProcessor& p, float ParameterRow::*column)
{
    for (const auto& row : parameterRows)
        setValue (p, row.id, row.*column);
}

// Compares within valueTolerance rather than exactly, and streams the ID so a failure names its
// parameter.
void expectAll (MorvelleAudioProcessor& p, float ParameterRow::*column)
{
    for (const auto& row : parameterRows)
        EXPECT_NEAR (liveValue (p, row.id), row.*column, valueTolerance) << row.id;
}

// Copies the whole block, header and final zero included, so tests can compare saves byte for
// byte.
Bytes saved (MorvelleAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* begin = static_cast<const unsigned char*> (block.getData());
    return Bytes (begin, begin + block.getSize());
}

// An empty vector is passed as nullptr with size 0, which gives the "empty" refusal case a defined
// pointer.
void restore (MorvelleAudioProcessor& p, const Bytes& bytes)
{
    p.setStateInformation (bytes.empty() ? nullptr : bytes.data(), (int) bytes.size());
}

// Lowest byte first: 0x80000000 becomes 00 00 00 80 at offset..offset+3; the vector must already
// hold offset + 4 bytes.
void putLittleEndian32 (Bytes& bytes, size_t offset, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = (unsigned char) ((value >> (8 * i)) & 0xff);
}

// The inverse of putLittleEndian32: the bytes 'V' 'C' '2' '!' read back as 0x21324356.
juce::uint32 readLittleEndian32 (const Bytes& bytes, size_t offset)
{
    juce::uint32 value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= (juce::uint32) bytes[offset + i] << (8 * i);
    return value;
}

// "VC2!", the text's length, the text, one zero byte: built here independently of the processor.
Bytes blobOf (const std::string& text)
{
    // Zero-filled, so the last byte is already the final zero: a 10-character text gives 19 bytes.
    Bytes bytes (8 + text.size() + 1, 0);
    std::memcpy (bytes.data(), "VC2!", 4);
    // The length field counts the text alone, without the header or the final zero.
    putLittleEndian32 (bytes, 4, (juce::uint32) text.size());
    std::copy (text.begin(), text.end(), bytes.begin() + 8);
    return bytes;
}

// Drops the 8 header bytes and the last byte; the blob needs at least 9 bytes and a final zero, as
// saved blobs have.
std::string textOf (const Bytes& blob) { return std::string (blob.begin() + 8, blob.end() - 1); }

// rootAttributes is appended straight after the name, so it must start with a space; each value
// goes through std::to_string, so 62.5f is written as "62.500000".
std::string paramsXml (float ParameterRow::*column, const char* rootName = "PARAMETERS", const char* rootAttributes = "")
{
    std::string xml = std::string ("<") + rootName + rootAttributes + ">";
    for (const auto& row : parameterRows)
        xml += std::string ("<PARAM id=\"") + row.id + "\" value=\"" + std::to_string (row.*column) + "\"/>";
    return xml + "</" + rootName + ">";
}
} // namespace

// Checks a default save's layout down to byte offsets, since hosts store these bytes and older
// projects must keep opening.
TEST (State, SavedBlobHasTheFixedLayout)
{
    MorvelleAudioProcessor processor;
    const auto blob = saved (processor);

    // 47 = 8 header bytes + the 38-character declaration + one space; the root element begins at
    // blob offset 47.
    ASSERT_GT (blob.size(), 47u);
    EXPECT_EQ (std::string (blob.begin(), blob.begin() + 4), "VC2!");
    // The same four magic bytes seen as a little-endian number, so the header's byte order is
    // pinned too.
    EXPECT_EQ (readLittleEndian32 (blob, 0), 0x21324356u);
    // Size minus 9: the 8 header bytes and the final zero are not counted.
    EXPECT_EQ (readLittleEndian32 (blob, 4), blob.size() - 9);
    EXPECT_EQ (blob.back(), 0);

    const auto text = textOf (blob);
    EXPECT_EQ (text.find ('\0'), std::string::npos) << "only the last byte is zero";
    EXPECT_EQ (text.find_first_of ("\r\n\t"), std::string::npos) << "single line, no indentation";
    // The declaration ends with '>' at text index 37, and the space at 38 is part of the expected
    // 39 characters.
    EXPECT_EQ (text.substr (0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");
    EXPECT_EQ (std::string (blob.begin() + 47, blob.begin() + 58), "<PARAMETERS");
    // The first "> " found must be the declaration's own; from index 39 on, neither "> " nor " <"
    // may occur.
    EXPECT_EQ (text.find ("> "), 37u) << "the declaration, then one space";
    EXPECT_EQ (text.find ("> ", 39), std::string::npos) << "no white space between elements";
    EXPECT_EQ (text.find (" <", 39), std::string::npos) << "no white space between elements";
    EXPECT_EQ (text.back(), '>');

    // JUCE's parser must also read the saved text, which tells whether the saved text is
    // well-formed XML.
    const auto xml = juce::parseXML (juce::String (juce::CharPointer_UTF8 (text.c_str())));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMETERS");
    // A default save's root carries only stateVersion="1".
    ASSERT_EQ (xml->getNumAttributes(), 1);
    EXPECT_EQ (xml->getAttributeName (0), "stateVersion");
    EXPECT_EQ (xml->getAttributeValue (0), "1");

    // Children ascending by ID in code-point order, each with exactly "id" and "value".
    std::vector<std::string> sortedIds;
    for (const auto& row : parameterRows)
        sortedIds.push_back (row.id);
    // std::sort on std::string compares bytes, which for these ASCII IDs is code-point order:
    // "comp_amount" < "comp_make" < "comp_mix".
    std::sort (sortedIds.begin(), sortedIds.end());

    ASSERT_EQ (xml->getNumChildElements(), 15);
    // 15 children, one per table row, in the sorted order.
    for (int i = 0; i < 15; ++i)
    {
        const auto* child = xml->getChildElement (i);
        SCOPED_TRACE (sortedIds[(size_t) i]);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumAttributes(), 2);
        EXPECT_EQ (child->getAttributeName (0), "id");
        EXPECT_EQ (child->getAttributeName (1), "value");
        EXPECT_EQ (child->getStringAttribute ("id").toStdString(), sortedIds[(size_t) i]);

        // sortedIds is built from the table, so find_if always finds a row here.
        const auto& row = *std::find_if (std::begin (parameterRows), std::end (parameterRows),
                                         [&] (const ParameterRow& r) { return sortedIds[(size_t) i] == r.id; });
        // The default itself, on every framework version: "80.0", not its range round trip
        // "80.00000762939453", which is what a later framework's tree would start at.
        EXPECT_EQ (child->getStringAttribute ("value"), juce::String (row.defaultValue, 1));
        // The written text must also read back as exactly the float default, with no tolerance.
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), row.defaultValue);
    }
}

// A blob may hold either the snapped default or its range round trip (as written by a tree
// that kept the unsnapped start value); both restore to the same value, on every version.
TEST (State, DefaultsRestoreExactlyWhicheverWayTheyWereWritten)
{
    // One attribute spelling for one parameter, with the exact value it must restore to.
    struct Case
    {
        const char* id;
        const char* text;
        float expected;
    };
    const Case cases[] = {
        { "comp_sc_hpf", "80.0", 80.0f },
        { "comp_sc_hpf", "80.00000762939453", 80.0f },
        { "sat_warmth", "30.0", 30.0f },
        { "sat_warmth", "30.00000190734863", 30.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " = " + c.text);
        const auto blob = blobOf (std::string ("<PARAMETERS><PARAM id=\"") + c.id + "\" value=\"" + c.text + "\"/></PARAMETERS>");

        // A fresh processor already holds the default, so this check alone would also pass if
        // nothing were restored.
        MorvelleAudioProcessor fresh;
        restore (fresh, blob);
        EXPECT_EQ (liveValue (fresh, c.id), c.expected);

        // Starting from otherValue means only an actual restore can reach the expected default.
        MorvelleAudioProcessor moved;
        setAll (moved, &ParameterRow::otherValue);
        restore (moved, blob);
        EXPECT_EQ (liveValue (moved, c.id), c.expected);
    }
}

// The block starts with 100000 bytes of 0x55, so a save that appended or left a tail would show
// here.
TEST (State, SavingReplacesTheBlockAndIsRepeatable)
{
    MorvelleAudioProcessor processor;
    setAll (processor, &ParameterRow::otherValue);

    juce::MemoryBlock block;
    block.setSize (100000);
    block.fillWith (0x55);
    processor.getStateInformation (block);

    const auto* begin = static_cast<const unsigned char*> (block.getData());
    const Bytes first (begin, begin + block.getSize());
    // Length plus 9 equals the block size, so none of the 100000 prefilled bytes remain.
    EXPECT_EQ (readLittleEndian32 (first, 4) + 9, first.size()) << "old content cut away";
    // A save into a used block matches a save into an empty one, and two saves in a row match each
    // other.
    EXPECT_EQ (first, saved (processor));
    EXPECT_EQ (saved (processor), saved (processor));
}

TEST (State, RoundTripIntoAFreshProcessor)
{
    // Each column serves once as the source's values.
    for (auto column : { &ParameterRow::defaultValue, &ParameterRow::otherValue, &ParameterRow::otherValue2 })
    {
        MorvelleAudioProcessor source;
        setAll (source, column);

        MorvelleAudioProcessor target;
        // The target starts on a column other than the source's, so the restore has to move the
        // target's values.
        setAll (target, column == &ParameterRow::otherValue ? &ParameterRow::otherValue2 : &ParameterRow::otherValue);
        restore (target, saved (source));
        expectAll (target, column);
    }
}

// The plug-in reads every value it restores itself and writes it back in the framework's
// number format: what it saved comes back as the same value and the same bytes, anywhere in
// each parameter's range.
TEST (State, OwnSavesRestoreByteForByteAcrossEveryRange)
{
    // Normalised steps of 1/97 put values between round numbers across each parameter's range,
    // from 0 at step 0 to 1 at step 97.
    constexpr int steps = 97;

    for (int step = 0; step <= steps; ++step)
    {
        MorvelleAudioProcessor source;
        // Every parameter takes the same normalised value, whatever its range.
        for (auto* parameter : source.getParameters())
            parameter->setValueNotifyingHost ((float) step / steps);
        const auto blob = saved (source);

        MorvelleAudioProcessor target;
        // The target's start alternates between the two other columns with the step.
        setAll (target, step % 2 == 0 ? &ParameterRow::otherValue : &ParameterRow::otherValue2);
        restore (target, blob);

        SCOPED_TRACE (textOf (blob));
        // Saving what was restored must give the very same bytes, not only near values.
        EXPECT_EQ (saved (target), blob);
        for (const auto& row : parameterRows)
            EXPECT_EQ (liveValue (target, row.id), liveValue (source, row.id)) << row.id;
    }
}

// Concatenates piece times times; a count of zero or less gives an empty string.
std::string repeated (const std::string& piece, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

// Each case damages one aspect of a good blob; the processor must keep its otherValue settings and
// save the same bytes as before.
TEST (State, RefusedBlobsChangeNothing)
{
    MorvelleAudioProcessor defaults;
    // A default processor's save, the undamaged blob that each case starts from.
    const auto good = saved (defaults);
    const auto goodText = textOf (good);

    // Copies the good blob and applies one edit, so each case differs from it in one way only.
    auto with = [&] (auto edit) {
        auto copy = good;
        edit (copy);
        return copy;
    };

    struct Case
    {
        const char* what;
        Bytes blob;
    };
    // "Bytes missing at the end" is refused because the XML is cut, not because of the length: a
    // length beyond the bytes present is accepted when the text is whole.
    const Case cases[] = {
        { "empty", {} },
        { "8 bytes: header only", Bytes (good.begin(), good.begin() + 8) },
        { "9 bytes: length 1, zero", Bytes { 'V', 'C', '2', '!', 1, 0, 0, 0, 0 } },
        { "9 bytes: length 1, one character", Bytes { 'V', 'C', '2', '!', 1, 0, 0, 0, '<' } },
        { "wrong magic", with ([] (Bytes& b) { b[3] = '?'; }) },
        { "magic byte-swapped", with ([] (Bytes& b) { std::swap (b[0], b[3]); std::swap (b[1], b[2]); }) },
        { "length 0", with ([] (Bytes& b) { putLittleEndian32 (b, 4, 0); }) },
        { "length with top bit set", with ([] (Bytes& b) { putLittleEndian32 (b, 4, 0x80000000u | (juce::uint32) (b.size() - 9)); }) },
        { "length all ones", with ([] (Bytes& b) { putLittleEndian32 (b, 4, 0xffffffffu); }) },
        { "length cuts the text", with ([] (Bytes& b) { putLittleEndian32 (b, 4, (juce::uint32) (b.size() - 9 - 12)); }) },
        { "zero byte inside the text", with ([] (Bytes& b) { b[70] = 0; }) },
        { "not XML", blobOf ("Morvelle state, not XML") },
        { "empty text before the zero", with ([] (Bytes& b) { b[8] = 0; }) },
        { "other root name", blobOf (paramsXml (&ParameterRow::defaultValue, "PARAMETERZ")) },
        { "child name as root", blobOf (paramsXml (&ParameterRow::defaultValue, "PARAM")) },
        { "root name with a prefix", blobOf (paramsXml (&ParameterRow::defaultValue, "my:PARAMETERS")) },
        { "unclosed root", blobOf (goodText.substr (0, goodText.size() - 13)) },
        { "bytes missing at the end: the text is cut inside the XML", Bytes (good.begin(), good.end() - 20) },
        { "text ends inside a UTF-8 sequence", blobOf (paramsXml (&ParameterRow::defaultValue) + "\xe3\x82") },
        { "a byte that is not UTF-8 in an attribute", blobOf (paramsXml (&ParameterRow::defaultValue, "PARAMETERS", " owner=\"\xff\"")) },
        { "nested far deeper than any state", blobOf ("<PARAMETERS>" + repeated ("<a>", 20000) + repeated ("</a>", 20000) + "</PARAMETERS>") },
        { "a child with more attributes than any state uses",
          blobOf ("<PARAMETERS><PARAM id=\"comp_amount\" value=\"50\"" + repeated (" a=\"\"", 63) + "/></PARAMETERS>") },
        { "a lone continuation byte", blobOf (paramsXml (&ParameterRow::defaultValue, "PARAMETERS", " owner=\"a\x80\"")) },
        { "a repeated attribute: not well-formed", blobOf ("<PARAMETERS><PARAM id=\"comp_amount\" value=\"10\" value=\"90\"/></PARAMETERS>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new processor per case, so no case's result depends on the one before.
        MorvelleAudioProcessor processor;
        setAll (processor, &ParameterRow::otherValue);
        // Saved before the restore so the tree's bytes can be compared afterwards, not just the
        // live values.
        const auto before = saved (processor);

        restore (processor, c.blob);

        expectAll (processor, &ParameterRow::otherValue);
        EXPECT_EQ (saved (processor), before) << "the tree itself is untouched";
    }

    // The same text is accepted once the damage is undone, so the cases test what they say.
    MorvelleAudioProcessor processor;
    setAll (processor, &ParameterRow::otherValue);
    // The same layout with undamaged text moves every value from otherValue to the defaults.
    restore (processor, blobOf (paramsXml (&ParameterRow::defaultValue)));
    expectAll (processor, &ParameterRow::defaultValue);
}

// Variants a later version or a host adapter might produce; each must restore otherValue2 over a
// target set to otherValue.
TEST (State, AcceptedVariantsRestoreTheValues)
{
    MorvelleAudioProcessor source;
    setAll (source, &ParameterRow::otherValue2);
    const auto good = saved (source);
    const auto goodText = textOf (good);

    // CRLF after the declaration, a line feed and a tab between attributes, and a space before
    // "/>".
    std::string indented = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMETERS stateVersion=\"1\">\n";
    for (const auto& row : parameterRows)
        indented += std::string ("  <PARAM id=\"") + row.id + "\"\n\tvalue=\"" + std::to_string (row.otherValue2) + "\" />\n";
    indented += "</PARAMETERS>\n";

    // After the good blob's final zero: 8 zero bytes, a 28-character text, an 8-byte field whose
    // first byte is 28 (that text's length), and a name; the length field already ends the XML
    // before all of it.
    auto withTrailer = good;
    for (int i = 0; i < 8; ++i)
        withTrailer.push_back (0);
    for (auto c : std::string ("private data of some adapter"))
        withTrailer.push_back ((unsigned char) c);
    for (int i = 0; i < 8; ++i)
        withTrailer.push_back (i == 0 ? 28 : 0);
    for (auto c : std::string ("JUCEPrivateData"))
        withTrailer.push_back ((unsigned char) c);

    // Without the final zero the length field alone ends the text.
    const Bytes withoutZero (good.begin(), good.end() - 1);

    auto longLength = good;
    // The length claims 1000 bytes more than the blob holds; the text stops at the final zero
    // instead.
    putLittleEndian32 (longLength, 4, (juce::uint32) good.size() + 1000);

    auto longLengthNoZero = withoutZero;
    // 0x7fffffff keeps the top bit clear (a set top bit is refused) and there is no zero byte, so
    // the text ends with the blob.
    putLittleEndian32 (longLengthNoZero, 4, 0x7fffffffu);

    // Bytes past the length field's end are garbage that is never part of the text.
    auto garbageAfterText = good;
    // The final zero becomes '<' followed by "not xml"; the length field still ends the text
    // before them.
    garbageAfterText.back() = '<';
    garbageAfterText.insert (garbageAfterText.end(), { 'n', 'o', 't', ' ', 'x', 'm', 'l' });

    struct Case
    {
        const char* what;
        Bytes blob;
    };
    // "stateVersion 2" and a non-numeric stateVersion are accepted, and so is "Parameters", while
    // "PARAMETERZ" and "PARAM" as root are refused.
    const Case cases[] = {
        { "as saved", good },
        { "line breaks and indentation", blobOf (indented) },
        { "no declaration", blobOf (paramsXml (&ParameterRow::otherValue2, "PARAMETERS", " stateVersion=\"1\"")) },
        { "stateVersion missing", blobOf (paramsXml (&ParameterRow::otherValue2, "PARAMETERS")) },
        { "stateVersion 2", blobOf (paramsXml (&ParameterRow::otherValue2, "PARAMETERS", " stateVersion=\"2\"")) },
        { "stateVersion not a number", blobOf (paramsXml (&ParameterRow::otherValue2, "PARAMETERS", " stateVersion=\"x\"")) },
        { "root in other letter case", blobOf (paramsXml (&ParameterRow::otherValue2, "Parameters")) },
        { "UTF-8 text in a root attribute", blobOf (paramsXml (&ParameterRow::otherValue2, "PARAMETERS", " owner=\"\xe9\x9f\xb3\xe8\x89\xb2\"")) },
        { "an adapter's trailer after the zero byte", withTrailer },
        { "no final zero byte", withoutZero },
        { "length beyond the bytes present, zero byte present", longLength },
        { "length beyond the bytes present, no zero byte", longLengthNoZero },
        { "garbage after the text", garbageAfterText },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvelleAudioProcessor processor;
        setAll (processor, &ParameterRow::otherValue);
        restore (processor, c.blob);
        expectAll (processor, &ParameterRow::otherValue2);
    }
}

// A root named in another letter case is accepted and kept as the tree's type, so the next save
// writes it the same way.
TEST (State, LowerCaseRootIsKeptInLaterSaves)
{
    MorvelleAudioProcessor processor;
    restore (processor, blobOf (paramsXml (&ParameterRow::otherValue, "parameters")));

    expectAll (processor, &ParameterRow::otherValue);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "parameters");

    const auto blob = saved (processor);
    // 12 bytes from offset 47, where the root begins after header and declaration; the trailing
    // space shows the root's attributes follow.
    EXPECT_EQ (std::string (blob.begin() + 47, blob.begin() + 59), "<parameters ");

    // A second processor must accept the save that kept the lower-case name.
    MorvelleAudioProcessor second;
    restore (second, blob);
    expectAll (second, &ParameterRow::otherValue);
}

// Children may cover only some parameters or carry odd values; each parameter not listed in
// changed must keep its otherValue.
TEST (State, PartialAndOddChildren)
{
    struct Case
    {
        const char* what;
        std::string children;
        std::vector<std::pair<const char*, float>> changed; // all others keep their current value
    };

    const Case cases[] = {
        { "only some parameters", "<PARAM id=\"comp_amount\" value=\"10\"/><PARAM id=\"sat_type\" value=\"0\"/>", { { "comp_amount", 10.0f }, { "sat_type", 0.0f } } },
        { "no children", "", {} },
        { "PARAM without value takes the default", "<PARAM id=\"comp_mix\"/><PARAM id=\"out_gain\"/>", { { "comp_mix", 100.0f }, { "out_gain", 0.0f } } },
        { "unknown id", "<PARAM id=\"comp_amnt\" value=\"10\"/>", {} },
        { "id in other letter case", "<PARAM id=\"COMP_AMOUNT\" value=\"10\"/><PARAM id=\"Out_Gain\" value=\"3\"/>", {} },
        { "values beyond the range are brought into it",
          "<PARAM id=\"comp_amount\" value=\"1000\"/><PARAM id=\"out_ceiling\" value=\"-40\"/>"
          "<PARAM id=\"comp_ratio\" value=\"7\"/><PARAM id=\"out_gain\" value=\"1e300\"/>",
          { { "comp_amount", 100.0f }, { "out_ceiling", -3.0f }, { "comp_ratio", 2.0f }, { "out_gain", 12.0f } } },
        // The values below are read as numbers by the plug-in alone: what is no finite
        // decimal number counts as missing, so the parameter keeps its current value.
        { "not-a-number values keep the current value",
          "<PARAM id=\"comp_amount\" value=\"nan\"/><PARAM id=\"sat_type\" value=\"-NaN\"/>"
          "<PARAM id=\"out_limiter\" value=\" nan\"/><PARAM id=\"comp_sc_hpf\" value=\"NAN(0x1)\"/>",
          {} },
        { "infinite values keep the current value", "<PARAM id=\"comp_make\" value=\"inf\"/><PARAM id=\"tone_tilt\" value=\"-inf\"/>", {} },
        { "exponents beyond the double range keep the current value",
          "<PARAM id=\"comp_amount\" value=\"1e99999999999\"/><PARAM id=\"comp_mix\" value=\"1e4294967298\"/>"
          "<PARAM id=\"out_gain\" value=\"-1e-99999999999\"/>",
          {} },
        { "hex, a locale's comma, an empty value and trailing text keep the current value",
          "<PARAM id=\"comp_make\" value=\"0x4\"/><PARAM id=\"comp_mix\" value=\"40,5\"/>"
          "<PARAM id=\"tone_tilt\" value=\"\"/><PARAM id=\"sat_warmth\" value=\"12abc\"/>",
          {} },
        { "a long mantissa, white space and a plus sign are numbers",
          "<PARAM id=\"comp_make\" value=\"12.50000000000000000000000000000000000000000000001\"/>"
          "<PARAM id=\"comp_mix\" value=\" 41 \"/><PARAM id=\"tone_tilt\" value=\"+2.5e1\"/>",
          { { "comp_make", 12.5f }, { "comp_mix", 41.0f }, { "tone_tilt", 25.0f } } },
        { "any child with a parameter's id sets it, the last one last",
          "<EXTRA id=\"comp_amount\" value=\"10\"/><PARAM id=\"comp_make\" value=\"3\"/><PARAM id=\"comp_make\" value=\"4\"/>",
          { { "comp_amount", 10.0f }, { "comp_make", 4.0f } } },
    };

    // Each case wraps its children in a bare root with no declaration and no stateVersion.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvelleAudioProcessor processor;
        setAll (processor, &ParameterRow::otherValue);
        // The processor starts on otherValue, so an ignored child leaves exactly that value.
        restore (processor, blobOf ("<PARAMETERS>" + c.children + "</PARAMETERS>"));

        for (const auto& row : parameterRows)
        {
            // Starts from otherValue and is replaced only by a matching entry in changed.
            auto expected = row.otherValue;
            for (const auto& [id, value] : c.changed)
                if (std::strcmp (id, row.id) == 0)
                    expected = value;

            // Out-of-range values come back clamped: comp_amount 1000 reads 100, out_ceiling -40
            // reads -3, comp_ratio 7 reads 2 and out_gain 1e300 reads 12.
            EXPECT_NEAR (liveValue (processor, row.id), expected, valueTolerance) << row.id;
        }
    }
}

// Whatever the first processor took from an odd blob, its own save must carry the same values to a
// second processor that starts on other values.
TEST (State, WhatIsRestoredIsWhatIsSavedAgain)
{
    const char* blobs[] = {
        "<PARAMETERS><PARAM id=\"comp_amount\" value=\"10\" value=\"90\"/></PARAMETERS>",
        "<PARAMETERS><PARAM id=\"tone_tilt\" id=\"sat_warmth\" value=\"5\"/></PARAMETERS>",
        "<PARAMETERS><PARAM id=\"comp_make\" value=\"nan\"/><PARAM id=\"comp_mix\"/></PARAMETERS>",
        "<PARAMETERS><PARAM id=\"sat_warmth\" value=\"12.5\"/></PARAMETERS>",
    };

    for (const auto* text : blobs)
    {
        SCOPED_TRACE (text);
        // The first blob repeats an attribute and is refused, so first keeps otherValue and
        // second, starting on otherValue2, must read those values from first's save.
        MorvelleAudioProcessor first;
        setAll (first, &ParameterRow::otherValue);
        restore (first, blobOf (text));

        MorvelleAudioProcessor second;
        setAll (second, &ParameterRow::otherValue2);
        restore (second, saved (first));

        for (const auto& row : parameterRows)
            EXPECT_EQ (liveValue (second, row.id), liveValue (first, row.id)) << row.id;
    }
}

// A restore keeps the blob's child order, an unknown child and extra root attributes, and appends
// the parameters it did not mention.
TEST (State, RestoredTreeKeepsItsOrderUnknownChildrenAndRootAttributes)
{
    MorvelleAudioProcessor processor;
    restore (processor, blobOf ("<PARAMETERS stateVersion=\"7\" owner=\"Studio B\">"
                                "<PARAM id=\"tone_tilt\" value=\"20\"/>"
                                "<EXTRA id=\"comp_amnt\" note=\"kept\"/>"
                                "<PARAM id=\"comp_amount\" value=\"12\"/>"
                                "</PARAMETERS>"));

    // The saved text is parsed back with JUCE's parser to inspect the tree the processor kept.
    const auto blob = saved (processor);
    const auto xml = juce::parseXML (juce::String (juce::CharPointer_UTF8 (textOf (blob).c_str())));
    ASSERT_NE (xml, nullptr);

    // stateVersion keeps its first position but takes the current value; "owner" stays second.
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "stateVersion");
    EXPECT_EQ (xml->getAttributeValue (0), "1") << "overwritten in place";
    EXPECT_EQ (xml->getAttributeName (1), "owner");
    EXPECT_EQ (xml->getAttributeValue (1), "Studio B");

    // The blob's 3 children plus the 13 of the 15 parameters it lacked.
    ASSERT_EQ (xml->getNumChildElements(), 3 + 13);
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("id"), "tone_tilt");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "EXTRA");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("note"), "kept");
    EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("id"), "comp_amount");

    // The parameters the blob lacked follow, each now with its (unchanged, default) value.
    for (int i = 3; i < xml->getNumChildElements(); ++i)
    {
        // Each appended child must be a parameter the blob lacked, holding the processor's live
        // value.
        const auto* child = xml->getChildElement (i);
        const auto id = child->getStringAttribute ("id");
        EXPECT_TRUE (id != "tone_tilt" && id != "comp_amount");
        EXPECT_EQ ((float) child->getDoubleAttribute ("value"), liveValue (processor, id.toRawUTF8())) << id;
    }
}

// Written once by Morvelle 0.1.0 (DISABLED_WriteCompatibilityBlob below) and committed; a
// failure here means old projects no longer open. Never regenerate the file to make this pass.
TEST (State, BlobSavedByVersion010StillRestores)
{
    // Read from the committed file, not written by this build.
    juce::MemoryBlock stored;
    ASSERT_TRUE (juce::File (MORVELLE_TEST_DATA_DIR "/state-v0.1.0.bin").loadFileAsData (stored));

    // The values the file was written with, spelled out so that edits to the tables above
    // cannot move them.
    const std::pair<const char*, float> written[] = {
        { "pre_on", 1.0f },
        { "comp_on", 0.0f },
        { "comp_amount", 62.5f },
        { "comp_make", 71.3f },
        { "comp_ratio", 2.0f },
        { "comp_sc_hpf", 120.0f },
        { "comp_mix", 40.0f },
        { "tone_on", 0.0f },
        { "tone_tilt", 75.0f },
        { "sat_on", 0.0f },
        { "sat_warmth", 90.0f },
        { "sat_type", 1.0f },
        { "out_gain", -6.0f },
        { "out_limiter", 0.0f },
        { "out_ceiling", -2.5f },
    };

    MorvelleAudioProcessor processor;
    // Calls setStateInformation directly, with the file's bytes exactly as stored.
    processor.setStateInformation (stored.getData(), (int) stored.getSize());
    // Compared with the spelled-out values, within the same tolerance as the other restores.
    for (const auto& [id, value] : written)
        EXPECT_NEAR (liveValue (processor, id), value, valueTolerance) << id;
}

// Regenerates tests/data/state-v0.1.0.bin into the build's artefacts folder:
//   MorvelleTests --gtest_also_run_disabled_tests --gtest_filter=State.DISABLED_WriteCompatibilityBlob
// Only for a new compatibility file of a new version; the committed file stays as it is.
TEST (State, DISABLED_WriteCompatibilityBlob)
{
    // otherValue is the column the compatibility test's spelled-out values repeat.
    MorvelleAudioProcessor processor;
    setAll (processor, &ParameterRow::otherValue);

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    // Written to the build's output folder, never over the committed data file.
    const auto file = juce::File (MORVELLE_TEST_OUTPUT_DIR).getChildFile ("state-v0.1.0.bin");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
}
