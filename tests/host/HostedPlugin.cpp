/*
 * Scans a VST3 file with a JUCE VST3 format, creates an instance of the first plug-in it
 * describes, and finds a hosted parameter by the number a host sees for a plug-in parameter ID.
 */
#include "HostedPlugin.h"

HostedPlugin::HostedPlugin (const juce::String& file, double sampleRate, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, file);

    if (found.isEmpty())
    {
        error = "no plug-in found in " + file;
        return;
    }

    // If the file holds several plug-ins, the later descriptions are dropped.
    description = *found[0];
    instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::load (const juce::String& file, double sampleRate, int blockSize)
{
    return std::move (HostedPlugin (file, sampleRate, blockSize).instance);
}

juce::AudioProcessorParameter* HostedPlugin::findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterID)
{
    // Casting to unsigned before masking keeps the top bit cleared, so the decimal string never
    // carries a minus sign.
    const auto hostID = juce::String ((juce::uint32) parameterID.hashCode() & 0x7fffffffu);
    for (auto* parameter : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            if (hosted->getParameterID() == hostID)
                return parameter;
    return nullptr;
}
