/*
 * Checks morvelle::SettingsFileCheck::isReadable against a table of settings documents, each
 * paired with the verdict it must get. The helpers build the framework's XML properties layout: a
 * declaration, a PROPERTIES root and VALUE entries. binaryProperties builds the binary layout
 * instead. The base64 state in filterState is varied one way at a time, by its size prefix, its
 * characters and its length, to show each rule on its own.
 */
#include <gtest/gtest.h>

#include "../../plugin/SettingsFileCheck.h"
#include "../common/CraftedStates.h"

#include <juce_core/juce_core.h>

#include <string>

namespace
{
using CraftedStates::repeated;

std::string properties (const std::string& values)
{
    // The declaration and its newline are 39 bytes. The document-type case cuts exactly these off
    // with substr (39), keeping one newline before PROPERTIES.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

std::string value (const std::string& name, const std::string& text)
{
    // Text goes into val unescaped, so callers spell references themselves, such as "&lt;".
    return "  <VALUE name=\"" + name + "\" val=\"" + text + "\"/>\n";
}

/** The framework's binary properties: its magic, a count, then name and value strings. */
std::string binaryProperties (int count)
{
    // "PROP", an int count, then one name and one value string per entry. With 100000 entries, the
    // test expects this layout to be refused.
    juce::MemoryOutputStream out;
    out.write ("PROP", 4);
    out.writeInt (count);
    for (int i = 0; i < count; ++i)
    {
        out.writeString ("entry" + juce::String (i));
        out.writeString ("value");
    }
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// The length is passed explicitly, so neither the case text nor the check needs a terminator.
bool readable (const std::string& text) { return morvelle::SettingsFileCheck::isReadable (text.data(), text.size()); }
} // namespace

// Only what the framework's writer writes, within the bounds, reaches its reader: the
// program's own files pass, and everything that made the reader crash, loop or crawl does not.
TEST (SettingsFileCheck, PassesWhatTheWriterWritesAndNothingElse)
{
    // The plug-in's state as the framework encodes it: its size, '.', then the characters.
    const auto encoded = [] (size_t bytes) { return juce::MemoryBlock (bytes, true).toBase64Encoding().toStdString(); };
    // Four zero bytes encode as "4." followed by characters. The cases change this one form: "5"
    // in place of the leading '4' claims one byte too many, substr (2) drops "4.", a leading "0"
    // pads the size, and a '/' replaces the fourth character.
    const auto fourBytes = encoded (4);
    // PROPERTIES is level 1 and VALUE level 2, so count - 2 nested <a> make count the deepest
    // level. levels (64) passes and levels (65) fails.
    const auto levels = [] (size_t count) {
        return properties ("  <VALUE name=\"audioSetup\">" + repeated ("<a>", count - 2) + repeated ("</a>", count - 2) + "</VALUE>\n");
    };
    // count "&lt;" references in one val. 2800 passes and 3000 is refused.
    const auto references = [] (size_t count) { return properties (value ("n", repeated ("&lt;", count))); };

    // what labels a failure, text is the whole file, and readable is the expected verdict.
    const struct
    {
        const char* what;
        std::string text;
        bool readable;
    } cases[] = {
        { "as the program writes it",
          properties (value ("filterState", fourBytes) + "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\"/>\n  </VALUE>\n"
                      + value ("shouldMuteInput", "0")),
          true },
        { "a plug-in state of 8 MiB", properties (value ("filterState", encoded (8 << 20))), true },
        { "another entry's value in any form", properties (value ("lastStateFile", "-1.AAAA")), true },
        { "a byte-order mark", CraftedStates::byteOrderMark + properties (value ("a", "1")), true },
        { "references the writer writes", properties (value ("a", "&amp;&quot;&lt;&gt;&#10;&#1114111;")), true },
        { "text in an element", properties ("  <VALUE name=\"a\">x &amp; y</VALUE>\n"), true },
        { "64 levels", levels (64), true },
        { "2,800 references in a value", references (2800), true },

        { "65 levels", levels (65), false },
        { "3,000 references in a value: the reader would copy it at each", references (3000), false },
        { "a reference with leading zeros", properties (value ("a", "&#00000065;")), false },
        { "a document type declaration", "<!DOCTYPE PROPERTIES>" + properties ("").substr (39), false },
        { "a processing instruction followed by text", properties ("<?a?>b"), false },
        { "a processing instruction", properties ("<?a?>"), false },
        { "a comment", properties ("<!-- c -->"), false },
        { "a CDATA section", properties ("  <VALUE name=\"a\"><![CDATA[x]]></VALUE>\n"), false },
        { "overlong '<' hiding nesting",
          properties ("  <VALUE name=\"a\">" + repeated (CraftedStates::overlongLessThan + "a>", 40000) + "</VALUE>\n"), false },
        { "a lone lead byte at the end", "<PROPERTIES>\xF1", false },
        { "the framework's binary properties", binaryProperties (100000), false },
        { "the framework's compressed properties", "CPRP" + std::string ("\x1f\x8b\x08\x00", 4) + "xxxx", false },
        { "UTF-16", std::string ("\xFF\xFE<\0P\0/\0>\0", 10), false },
        { "empty", "", false },
        { "a plug-in state claiming 2 GB", properties (value ("filterState", "2000000000.AAAA")), false },
        { "a plug-in state claiming a negative size", properties (value ("filterState", "-1.AAAA")), false },
        { "a plug-in state claiming a byte more than it holds", properties (value ("filterState", "5" + fourBytes.substr (1))), false },
        { "a plug-in state with a character outside the alphabet", properties (value ("filterState", fourBytes.substr (0, 3) + "/" + fourBytes.substr (4))), false },
        { "a plug-in state without its size", properties (value ("filterState", fourBytes.substr (2))), false },
        { "a plug-in state with leading zeros", properties (value ("filterState", "0" + fourBytes)), false },
        { "a plug-in state entry without a value", properties ("  <VALUE name=\"filterState\"/>\n"), false },
        { "over 16 MiB", properties (value ("filterState", std::string (16 << 20, 'A'))), false },
    };

    for (const auto& c : cases)
    {
        // Names the failing case in the output, since all cases share one EXPECT.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (readable (c.text), c.readable);
    }

    // A null pointer with zero length is refused, like the empty text.
    EXPECT_FALSE (morvelle::SettingsFileCheck::isReadable (nullptr, 0));
}
