#include <gtest/gtest.h>

#include "../../plugin/SettingsFileCheck.h"
#include "../common/CraftedStates.h"
#include "MorvelleAudioProcessor.h"
#include "StateTreeReader.h"

#include <algorithm>
#include <string>

// The restore reads a state's text with its own reader; the framework's reader, which it
// replaced, must not build anything else from the same text. Both are asked wherever the
// framework's reader can read safely: the plug-in's own saves, what a later version might
// write, the fuzzer's seeds, and the settings files that the standalone program's check
// lets through to it.

namespace
{
using namespace CraftedStates;

constexpr BoundedXmlReader::Limits roomy { 8 << 20, 1024, 64, 4096, 64 };

std::string xmlOf (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    return xml == nullptr ? std::string ("(no tree)") : xml->toString (juce::XmlElement::TextFormat().singleLine()).toStdString();
}

juce::ValueTree frameworkTree (const std::string& text)
{
    if (const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size())))
        return juce::ValueTree::fromXml (*xml);
    return {};
}

void expectSameTree (const std::string& text, const juce::ValueTree& frameworks)
{
    const auto ours = StateTreeReader::read (text, roomy);
    ASSERT_TRUE (ours.isValid()) << "refused";
    EXPECT_EQ (xmlOf (ours), xmlOf (frameworks));
}

void expectSameTree (const std::string& text) { expectSameTree (text, frameworkTree (text)); }

/** The framework's reader as the standalone program uses it: from the file, whose text it
    decodes by its byte-order mark. */
void expectSameTreeFromFile (const std::string& text)
{
    const auto file = juce::File::createTempFile (".settings");
    ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
    const auto xml = juce::parseXML (file);
    file.deleteFile();
    expectSameTree (text, xml == nullptr ? juce::ValueTree() : juce::ValueTree::fromXml (*xml));
}

std::string savedText (MorvelleAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

/** The XML a blob selects: its length field's bytes, up to the first zero. */
std::string textOfBlob (const juce::MemoryBlock& blob)
{
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());
    if (blob.getSize() <= 8 || std::string (bytes, bytes + 4) != "VC2!" || (bytes[7] & 0x80) != 0)
        return {};
    const auto length = (size_t) bytes[4] | (size_t) bytes[5] << 8 | (size_t) bytes[6] << 16 | (size_t) bytes[7] << 24;
    std::string text (bytes + 8, bytes + 8 + std::min (length, blob.getSize() - 8));
    return text.substr (0, text.find ('\0'));
}
} // namespace

TEST (StateReaderAgreement, OwnSavesReadAsTheFrameworkReadsThem)
{
    for (int step = 0; step <= 10; ++step)
    {
        MorvelleAudioProcessor processor;
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost ((float) step / 10.0f);
        const auto text = savedText (processor);
        SCOPED_TRACE (text);
        expectSameTree (text);
    }

    MorvelleAudioProcessor restored;
    const auto unusual = blobOf ("<parameters owner=\"Studio B\"><EXTRA id=\"x\"><DEEPER a=\"&amp;\"/></EXTRA></parameters>");
    restored.setStateInformation (unusual.data(), (int) unusual.size());
    ASSERT_EQ (restored.parameters.state.getType().toString(), "parameters");
    expectSameTree (savedText (restored));
}

TEST (StateReaderAgreement, LaterVersionsAdditionsReadAsTheFrameworkReadsThem)
{
    const std::pair<const char*, std::string> cases[] = {
        { "indented, CRLF line ends",
          declaration + "\r\n<PARAMETERS stateVersion=\"1\">\r\n  <PARAM id=\"comp_amount\"\r\n         value=\"12.0\" />\r\n</PARAMETERS>\r\n" },
        { "a Japanese note as references", japaneseNote (5000, true) },
        { "a Japanese note in raw UTF-8", japaneseNote (3000, false) },
        { "a note of many lines", linesNote (1000) },
        { "emoji", root (" note=\"" + repeated ("&#128512;\xF0\x9F\x98\x80", 500) + "\"", "") },
        { "every predefined entity and both numeric forms", root (" a=\"&amp;&quot;&apos;&lt;&gt;&#65;&#x42;\"", "") },
        { "comments, CDATA and text between elements", root ("", "<!-- c -->text<![CDATA[ <x> ]]><x>inner &amp; text</x>") },
        { "unknown children nested 64 levels", root ("", repeated ("<n a=\"1\">", 62) + repeated ("</n>", 62)) },
        { "64 attributes on a grandchild", grandchildAttributes (64) },
        { "many references in one value", referencesInOneValue (40000) },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        expectSameTree (text);
    }

    // The framework's reader of a string takes the mark for a character before the root.
    expectSameTree (byteOrderMark + root ("", ""), frameworkTree (root ("", "")));
}

// The fuzzer's seeds are states of every shape, damaged and crafted ones too: whatever the
// restore's reader takes of them, the framework's reader builds the same.
TEST (StateReaderAgreement, SeedsThatAreReadAreReadAlike)
{
    const auto seeds = juce::File (MORVELLE_TEST_DATA_DIR).getSiblingFile ("fuzz").getChildFile ("seeds");
    const auto files = seeds.findChildFiles (juce::File::findFiles, false, "*.bin");
    ASSERT_FALSE (files.isEmpty()) << seeds.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (file.loadFileAsData (blob));
        const auto text = textOfBlob (blob);

        SCOPED_TRACE (file.getFileName());
        if (StateTreeReader::read (text, roomy).isValid())
            expectSameTree (text);
    }
}

// The standalone program's check lets a settings file through to the framework's reader only
// when that reader builds what the hardened one does.
TEST (StateReaderAgreement, SettingsFilesTheCheckLetsThroughReadAlike)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Morvelle";
    options.filenameSuffix = ".settings";
    options.folderName = juce::File::createTempFile ({}).getFullPathName();

    {
        juce::PropertiesFile written (options);
        written.setValue ("filterState", juce::MemoryBlock ("VC2!\x01\0\0\0<\0", 10).toBase64Encoding());
        written.setValue ("lastStateFile", juce::String (juce::CharPointer_UTF8 ("/home/a & b/<x> \"y\" \xE9\x9F\xB3\n")));
        auto device = std::make_unique<juce::XmlElement> ("DEVICESETUP");
        device->setAttribute ("deviceType", "ALSA");
        device->setAttribute ("audioOutputDeviceName", juce::String (juce::CharPointer_UTF8 ("Sortie \xC3\xA9\t2")));
        device->createNewChildElement ("MIDIINPUT")->setAttribute ("identifier", "hw:1,0");
        written.setValue ("audioSetup", device.get());
        ASSERT_TRUE (written.save());
    }

    const auto file = options.getDefaultFile();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    file.getParentDirectory().deleteRecursively();

    const std::string asWritten (static_cast<const char*> (bytes.getData()), bytes.getSize());
    ASSERT_TRUE (morvelle::SettingsFileCheck::isReadable (asWritten.data(), asWritten.size()));
    expectSameTreeFromFile (asWritten);

    const auto properties = [] (const std::string& values) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
    };
    for (const auto& text : { properties ("  <VALUE name=\"a\" val=\"&#1114111;&#10;&amp;\"/>\n"),
                              byteOrderMark + properties ("  <VALUE name=\"b\" val=\"1\"/>\n"),
                              properties ("  <VALUE name=\"c\">text &amp; more</VALUE>\n") })
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (morvelle::SettingsFileCheck::isReadable (text.data(), text.size()));
        expectSameTreeFromFile (text);
    }
}

// Where the two differ, the restore's reader follows the XML rules or stays safe: a raw tab
// or line break in an attribute value reads as a space (the framework's writer always writes
// them as references); names outside ASCII are names whatever the C library's locale, by
// which the framework's reader takes them or not; and "base64:" data stays text instead of
// memory of the claimed size.
TEST (StateReaderAgreement, KnownDifferences)
{
    const auto names = StateTreeReader::read ("<PARAMETERS \xE9\x9F\xB3=\"1\"><\xE8\x89\xB2/></PARAMETERS>", roomy);
    EXPECT_EQ (names[juce::Identifier (juce::String (juce::CharPointer_UTF8 ("\xE9\x9F\xB3")))].toString(), "1");
    EXPECT_EQ (names.getChild (0).getType().toString(), juce::String (juce::CharPointer_UTF8 ("\xE8\x89\xB2")));

    const auto rawBreaks = StateTreeReader::read ("<PARAMETERS note=\"a\tb\r\nc\nd\"/>", roomy);
    EXPECT_EQ (rawBreaks["note"].toString(), "a b c d");

    const auto referenced = StateTreeReader::read ("<PARAMETERS note=\"a&#9;b&#13;&#10;c\"/>", roomy);
    EXPECT_EQ (referenced["note"].toString(), "a\tb\r\nc");

    const auto base64 = StateTreeReader::read (base64ClaimingSize ("3"), roomy);
    EXPECT_EQ (base64["base64:blob"].toString(), "3.AAAA");
    EXPECT_FALSE (base64.hasProperty ("blob"));
}
