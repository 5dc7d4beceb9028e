// Writes settings files for the standalone program that it must start with normally, one
// per case, <name>.settings, into the given folder. The name says what the program must do
// with the file (run_standalone_with_settings.sh checks it):
//   state-*      intact settings whose saved plug-in state is crafted to crash or stall
//                the framework's XML reader: read, the state refused by the restore;
//   xml-*        settings text that the framework's reader cannot read safely, and
//   binary-*     the framework's binary property formats, which it reads in the square of
//                their entries: set aside unchanged as Morvelle.settings.unreadable;
//   intact-*     what the program writes: read, and what <name>.kept lists survives the run;
//   unmovable-*  unreadable, with Morvelle.settings.unreadable in the way: never read,
//                never overwritten.
//
//   MorvelleCraftedSettings <folder>
//   MorvelleCraftedSettings --show <settings file>
//     prints what the file keeps, one line each, in the form of the .kept files: its values
//     ("setting name=value"), and from its saved plug-in state the root's attributes
//     ("state name=value") and the parameters ("param id=value").

#include "../common/CraftedStates.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace CraftedStates;

const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n";

std::string settingsWith (const std::string& values) { return header + "<PROPERTIES>\n" + values + "</PROPERTIES>\n"; }

std::string value (const std::string& name, const std::string& text) { return "  <VALUE name=\"" + name + "\" val=\"" + text + "\"/>\n"; }

// The plug-in's state as the standalone adapter keeps it: the framework's base-64 text.
std::string pluginStateValue (const std::string& pluginText)
{
    const auto blob = blobOf (pluginText);
    const juce::MemoryBlock block (blob.data(), blob.size());
    return value ("filterState", block.toBase64Encoding().toStdString());
}

std::string savedPluginState (const std::string& pluginText) { return settingsWith (pluginStateValue (pluginText)); }

std::string entries (size_t count)
{
    std::string values;
    for (size_t i = 0; i < count; ++i)
        values += value ("entry" + std::to_string (i), std::string (100, 'v'));
    return settingsWith (values);
}

// Values the program reads back and writes again on quit, unlike its defaults (input
// muted, no preset file): they survive a run only if the file was read.
const std::string lastStateFile = "/home/user/Presets/Warm vocal.xml";
const std::string readBack = value ("shouldMuteInput", "0") + value ("lastStateFile", lastStateFile);

// As the program writes its file on a machine with a sound card.
std::string asWritten (const std::string& pluginText)
{
    return settingsWith (pluginStateValue (pluginText) + value ("windowX", "419") + value ("windowY", "213")
                         + "  <VALUE name=\"audioSetup\">\n    <DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"HDA Intel PCH, ALC892 Analog; Front output / input\"\n"
                           "                 audioInputDeviceName=\"HDA Intel PCH, ALC892 Analog; Front output / input\"\n"
                           "                 audioDeviceRate=\"48000.0\" audioDeviceBufferSize=\"512\"/>\n  </VALUE>\n"
                         + readBack);
}

// The framework's binary property format after its magic number ("PROP", or "CPRP" and this
// compressed): the count, then name and value as zero-terminated UTF-8. Its properties file
// tries that format first, whatever it was told to store, and adds each entry by searching
// the ones before it.
std::string binaryProperties (size_t count)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) count);
    for (size_t i = 0; i < count; ++i)
    {
        out.writeString ("e" + juce::String (i));
        out.writeString ("value");
    }
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

// Stored rather than deflated, which the reader takes as well: a file of no markup at all
// then, to anything that looks for markup in its bytes.
std::string compressed (const std::string& bytes)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream zipped (out, 0);
        zipped.write (bytes.data(), bytes.size());
    }
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

//==============================================================================
// What --show prints. The .kept lines are made by the same functions.

std::string settingLine (const juce::String& name, const juce::String& text) { return ("setting " + name + "=" + text).toStdString(); }
std::string stateLine (const juce::String& name, const juce::String& text) { return ("state " + name + "=" + text).toStdString(); }
std::string parameterLine (const juce::String& id, double number) { return ("param " + id + "=" + juce::String (number)).toStdString(); }

std::vector<std::string> pluginStateLines (const juce::String& base64)
{
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (base64) || block.getSize() < 9 || std::memcmp (block.getData(), "VC2!", 4) != 0)
        return { "state unreadable" };

    // "VC2!", the text's length, the text and its zero byte.
    const auto* bytes = static_cast<const char*> (block.getData());
    const auto xml = juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9));
    if (xml == nullptr)
        return { "state unreadable" };

    std::vector<std::string> lines;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        lines.push_back (stateLine (xml->getAttributeName (i), xml->getAttributeValue (i)));
    for (const auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
        lines.push_back (parameterLine (parameter->getStringAttribute ("id"), parameter->getDoubleAttribute ("value")));
    return lines;
}

std::vector<std::string> shownLines (const juce::String& settingsText)
{
    const auto xml = juce::parseXML (settingsText);
    if (xml == nullptr)
        return { "settings unreadable" };

    std::vector<std::string> lines;
    for (const auto* entry : xml->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = entry->getStringAttribute ("name");
        if (! entry->hasAttribute ("val"))
            continue;
        if (name == "filterState")
            for (auto& line : pluginStateLines (entry->getStringAttribute ("val")))
                lines.push_back (std::move (line));
        else
            lines.push_back (settingLine (name, entry->getStringAttribute ("val")));
    }
    return lines;
}

struct Case
{
    std::string name;
    std::string text;
    std::vector<std::string> kept {};
};

std::vector<Case> cases()
{
    const auto instructionFollowedByText = settingsWith (readBack + "<?a?>b");
    const auto noted = japaneseNote (5000, false);

    // The values read back, the state's one parameter change and its note.
    const std::vector<std::string> keptValues { settingLine ("shouldMuteInput", "0"), settingLine ("lastStateFile", lastStateFile), parameterLine ("comp_amount", 12.0) };
    auto keptWithNote = keptValues;
    keptWithNote.push_back (stateLine ("note", juce::parseXML (noted)->getStringAttribute ("note")));

    return {
        { "state-self-referencing-entity", savedPluginState (selfReferencingEntity()) },
        { "state-nesting-inside-an-entity", savedPluginState (nestingInsideAnEntity (1 << 20)) },
        { "state-unknown-entity-hiding-nesting", savedPluginState (unknownEntityHidesNesting (1 << 20)) },
        { "state-broken-tag-exposing-nesting", savedPluginState (brokenTagExposesQuotedNesting (1 << 20)) },
        { "xml-self-referencing-entity",
          header + "<!DOCTYPE PROPERTIES [<!ENTITY e \"&ae;\">]>\n<PROPERTIES>\n" + value ("windowX", "&e;") + "</PROPERTIES>\n" },
        { "xml-nested-50000-levels",
          settingsWith ("  <VALUE name=\"audioSetup\">" + repeated ("<a>", 50000) + repeated ("</a>", 50000) + "</VALUE>\n") },
        { "xml-30000-entries", entries (30000) },
        // The framework's reader never returns.
        { "xml-instruction-followed-by-text", instructionFollowedByText },
        // C0 BC is '<' to the framework's reader: nesting that crashes it.
        { "xml-overlong-nesting-40000-levels",
          settingsWith ("  <VALUE name=\"audioSetup\">" + repeated (overlongLessThan + "a>", 40000) + "</VALUE>\n") },
        // The framework's reader steps over the sequence by its lead byte, past the text.
        { "xml-lone-trailing-lead-byte", header + "<PROPERTIES>\n" + readBack + "\xF1" },
        // The framework's writer writes neither.
        { "xml-comment", settingsWith ("  <!-- the studio's settings -->\n" + readBack) },
        { "xml-document-type", header + "<!DOCTYPE PROPERTIES>\n<PROPERTIES>\n" + readBack + "</PROPERTIES>\n" },
        // The plug-in's state is decoded into memory of the size its text claims.
        { "xml-state-claiming-2-gb", settingsWith (readBack + value ("filterState", "2000000000.AAAA")) },
        { "xml-state-claiming-a-negative-size", settingsWith (readBack + value ("filterState", "-1.AAAA")) },
        { "binary-properties-100000-entries", "PROP" + binaryProperties (100000) },
        { "binary-compressed-properties-100000-entries", "CPRP" + compressed (binaryProperties (100000)) },
        { "intact-as-written-with-byte-order-mark", byteOrderMark + asWritten (root ("", "")), keptValues },
        { "intact-large-plugin-state", asWritten (noted), keptWithNote },
        { "unmovable-instruction-followed-by-text", instructionFollowedByText },
    };
}

bool write (const juce::File& file, const std::string& text) { return file.replaceWithData (text.data(), text.size()); }
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::string (argv[1]) == "--show")
    {
        for (const auto& line : shownLines (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).loadFileAsString()))
            std::printf ("%s\n", line.c_str());
        return 0;
    }

    if (argc != 2)
    {
        std::fputs ("usage: MorvelleCraftedSettings <folder> | --show <settings file>\n", stderr);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    for (const auto& crafted : cases())
    {
        std::string kept;
        for (const auto& line : crafted.kept)
            kept += line + "\n";

        const auto name = juce::String (crafted.name);
        if (! write (folder.getChildFile (name + ".settings"), crafted.text)
            || (! kept.empty() && ! write (folder.getChildFile (name + ".kept"), kept)))
        {
            std::fprintf (stderr, "could not write %s\n", crafted.name.c_str());
            return 1;
        }
    }

    return 0;
}
