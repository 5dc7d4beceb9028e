/*
 * Tests WellFormedValueTree::check, which takes a pointer and a length and accepts or refuses
 * those bytes as one tree in the framework's binary value-tree format. Inputs come from the
 * framework's own writer (bytesOf on a tree) or are assembled byte by byte from literals with raw.
 * Each tree in writtenTrees must be accepted, while every shorter prefix, one trailing byte,
 * broken counts, strings and values, excess depth, and trees with more than a few properties or
 * children must be refused. The helpers keep no state, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include "../../plugin/WellFormedValueTree.h"
#include "../common/CraftedStates.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;
using morvelle::WellFormedValueTree;

// Writes through writeToStream into memory and copies the stream's whole contents, so the bytes
// are exactly what the framework writes.
Bytes bytesOf (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto* begin = static_cast<const unsigned char*> (out.getData());
    return Bytes (begin, begin + out.getDataSize());
}

// Copies every byte of the string, embedded zeros included, so the terminators that raw keeps
// reach check.
Bytes bytesOf (const std::string& text)
{
    return Bytes (text.begin(), text.end());
}

// A string literal with every byte up to its own terminator, zeros included.
template <size_t N>
std::string raw (const char (&text)[N])
{
    // N counts the literal's implicit final terminator as well; dropping only that one keeps every
    // explicit "\0", so raw ("Bypass\0") is seven bytes: six letters and a zero.
    return std::string (text, N - 1);
}

bool check (const Bytes& bytes)
{
    // Passes the vector's full size, so a case can only fail on its content.
    return WellFormedValueTree::check (bytes.data(), bytes.size());
}

// A chain of trees, each the only child of the one before.
juce::ValueTree nestedTrees (int levels)
{
    juce::ValueTree root ("level");
    auto innermost = root;
    // Copies of a ValueTree refer to the same tree, so each child appended through innermost
    // extends root's chain; levels of 1 or less returns the root alone.
    for (int i = 1; i < levels; ++i)
    {
        juce::ValueTree child ("level");
        innermost.appendChild (child, nullptr);
        innermost = child;
    }
    return root;
}

// Trees as the framework writes them, one with a value of each kind it can store.
std::vector<std::pair<const char*, juce::ValueTree>> writtenTrees()
{
    // The tree the adapter writes: this type with a single Bypass property.
    juce::ValueTree bypass ("JUCEPrivateData");
    bypass.setProperty ("Bypass", true, nullptr);

    juce::ValueTree values ("values");
    values.setProperty ("int", -7, nullptr);
    values.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    values.setProperty ("double", 0.25, nullptr);
    values.setProperty ("false", false, nullptr);
    values.setProperty ("string", juce::String (juce::CharPointer_UTF8 ("s\xc3\xa4ttigung")), nullptr);
    values.setProperty ("empty string", juce::String(), nullptr);
    values.setProperty ("void", juce::var(), nullptr);
    values.setProperty ("undefined", juce::var::undefined(), nullptr);
    // Three bytes starting with a zero, so binary lengths must come from the stored size rather
    // than from a terminator.
    values.setProperty ("binary", juce::var (juce::MemoryBlock ("\0\1\2", 3)), nullptr);
    values.setProperty ("empty binary", juce::var (juce::MemoryBlock()), nullptr);
    // Nests a non-empty and an empty array inside the array, so check has to descend into array
    // values.
    values.setProperty ("array", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0, juce::var() }, juce::Array<juce::var>() }, nullptr);

    juce::ValueTree family ("family");
    family.appendChild (values.createCopy(), nullptr);
    family.appendChild (juce::ValueTree ("leaf"), nullptr);

    return { { "the adapter's private data", bypass },
             { "no properties", juce::ValueTree ("empty") },
             { "every kind of value", values },
             { "children", family },
             { "as many trees as allowed, nested", nestedTrees ((int) WellFormedValueTree::maxPropertiesAndTrees) } };
}
} // namespace

TEST (WellFormedValueTree, AcceptsWhatTheFrameworkWritesAndNoPrefixOrExtensionOfIt)
{
    for (const auto& [what, tree] : writtenTrees())
    {
        SCOPED_TRACE (what);
        const auto bytes = bytesOf (tree);
        EXPECT_TRUE (check (bytes));

        // Every proper prefix, the empty one included, must be refused: check accepts only when
        // the tree ends at the last byte given.
        for (size_t length = 0; length < bytes.size(); ++length)
            EXPECT_FALSE (WellFormedValueTree::check (bytes.data(), length)) << "first " << length << " bytes";

        auto extended = bytes;
        // One extra zero byte after a complete tree must also be refused.
        extended.push_back (0);
        EXPECT_FALSE (check (extended)) << "one byte after the tree";
    }
}

TEST (WellFormedValueTree, RefusesWhatCannotBeWhatItClaims)
{
    // Counts and sizes are compressed ints: a byte giving how many little-endian bytes follow.
    const auto type = raw ("JUCEPrivateData\0");
    const auto bypass = raw ("Bypass\0");
    const auto boolFalse = raw ("\x01\x01\x03");
    const auto none = raw ("\0");

    // Worked example: "\x04\xff\xff\xff\x7f" announces four bytes, read little-endian as
    // 0x7fffffff = 2^31-1.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "2^24 properties", type + raw ("\x04\x00\x00\x00\x01") + bypass + boolFalse + none },
        { "2^31-1 properties", type + raw ("\x04\xff\xff\xff\x7f") + bypass + boolFalse + none },
        { "2^31 properties, negative as an int", type + raw ("\x04\x00\x00\x00\x80") + bypass + boolFalse + none },
        { "a negative property count", type + raw ("\x81\x01") + bypass + boolFalse + none },
        { "a count of five bytes", type + raw ("\x05\x01\x00\x00\x00\x00") + bypass + boolFalse + none },
        { "2^31-1 children", type + none + raw ("\x04\xff\xff\xff\x7f") },
        { "type without its terminator", raw ("JUCEPrivateData") },
        { "empty type", raw ("\0\0\0") },
        { "property name without its terminator", type + raw ("\x01\x01") + raw ("Bypass") },
        { "empty property name", type + raw ("\x01\x01") + none + boolFalse + none },
        { "string value without its terminator", type + raw ("\x01\x01") + bypass + raw ("\x01\x04\x05") + "yes" + none },
        { "string value longer than the bytes left", type + raw ("\x01\x01") + bypass + raw ("\x01\x09\x05") + raw ("yes\0") + none },
        { "int value of the wrong size", type + raw ("\x01\x01") + bypass + raw ("\x01\x04\x01\x00\x00\x00") + none },
        { "value of an unknown kind", type + raw ("\x01\x01") + bypass + raw ("\x01\x01\x0a") + none },
        { "array of 2^31-1 values", type + raw ("\x01\x01") + bypass + raw ("\x01\x06\x07\x04\xff\xff\xff\x7f") + none },
        { "array items beyond its size", type + raw ("\x01\x01") + bypass + raw ("\x01\x03\x07\x01\x02\x00\x00") + none },
        { "children missing", type + none },
    };

    for (const auto& c : cases)
        EXPECT_FALSE (check (bytesOf (c.bytes))) << c.what;

    // Control case: the frame that the broken cases share is accepted intact, so each refusal
    // comes from that case's one change.
    EXPECT_TRUE (check (bytesOf (type + raw ("\x01\x01") + bypass + boolFalse + none))) << "the same tree, intact";
    EXPECT_FALSE (check (bytesOf (nestedTrees (WellFormedValueTree::maxDepth + 2)))) << "nested beyond the limit";
    // A null pointer with zero length is never a tree.
    EXPECT_FALSE (WellFormedValueTree::check (nullptr, 0));
}

// The adapter writes one property into one tree; more than a few is damage, and each one more
// would cost the framework's reader a search through the ones before it.
TEST (WellFormedValueTree, RefusesMoreThanAFewPropertiesAndTrees)
{
    using CraftedStates::privateData;
    // Each accepted count is paired with a refused one just above it, so the limit is pinned on
    // both sides.
    const struct
    {
        const char* what;
        CraftedStates::Bytes bytes;
        bool accepted;
    } cases[] = {
        { "the adapter's own", privateData (true), true },
        { "16 properties", privateData (false, 15), false },
        { "15 properties", privateData (false, 14), true },
        { "one property and 14 children", privateData (false, 0, 14), true },
        { "one property and 15 children", privateData (false, 0, 15), false },
        { "65,536 properties", CraftedStates::privateDataWithManyProperties (656000), false },
        { "100,000 children", CraftedStates::privateDataWithManyChildren (400000), false },
    };

    // Compared with EXPECT_EQ, so a case marked accepted fails the test if refused, and the other
    // way round.
    for (const auto& c : cases)
        EXPECT_EQ (WellFormedValueTree::check (c.bytes.data(), c.bytes.size()), c.accepted) << c.what;
}
