// Writes settings files for the standalone program that it must start with normally: ones
// whose saved plug-in state is crafted to crash or stall the framework's XML reader, and
// ones whose own XML is. One file per case, <name>.settings, into the given folder.
//   MorvelleCraftedSettings <folder>

#include "../common/CraftedStates.h"

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>

namespace
{
using namespace CraftedStates;

std::string settingsWith (const std::string& values)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n" + values + "</PROPERTIES>\n";
}

// The plug-in's state as the standalone adapter keeps it: the framework's base-64 text.
std::string savedPluginState (const std::string& pluginText)
{
    const auto blob = blobOf (pluginText);
    const juce::MemoryBlock block (blob.data(), blob.size());
    return settingsWith ("  <VALUE name=\"filterState\" val=\"" + block.toBase64Encoding().toStdString() + "\"/>\n");
}

std::string entries (size_t count)
{
    std::string values;
    for (size_t i = 0; i < count; ++i)
        values += "  <VALUE name=\"entry" + std::to_string (i) + "\" val=\"" + std::string (100, 'v') + "\"/>\n";
    return settingsWith (values);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: MorvelleCraftedSettings <folder>\n", stderr);
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    const std::pair<const char*, std::string> cases[] = {
        { "state-self-referencing-entity", savedPluginState (selfReferencingEntity()) },
        { "state-nesting-inside-an-entity", savedPluginState (nestingInsideAnEntity (1 << 20)) },
        { "state-unknown-entity-hiding-nesting", savedPluginState (unknownEntityHidesNesting (1 << 20)) },
        { "state-broken-tag-exposing-nesting", savedPluginState (brokenTagExposesQuotedNesting (1 << 20)) },
        { "xml-self-referencing-entity",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE PROPERTIES [<!ENTITY e \"&ae;\">]>\n"
          "<PROPERTIES>\n  <VALUE name=\"windowX\" val=\"&e;\"/>\n</PROPERTIES>\n" },
        { "xml-nested-50000-levels",
          settingsWith ("  <VALUE name=\"audioSetup\">" + repeated ("<a>", 50000) + repeated ("</a>", 50000) + "</VALUE>\n") },
        { "xml-30000-entries", entries (30000) },
    };

    for (const auto& [name, text] : cases)
        if (! folder.getChildFile (juce::String (name) + ".settings").replaceWithData (text.data(), text.size()))
        {
            std::fprintf (stderr, "could not write %s\n", name);
            return 1;
        }

    return 0;
}
