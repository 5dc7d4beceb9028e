#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The built VST3 bundle, scanned and instantiated the way a DAW does it.

    Free of any test framework, so benchmarks can host the bundle the same way.
*/
struct HostedPlugin
{
    /** Scans `file` and creates an instance of the first plug-in found in it;
        `instance` stays null if either step fails, and `error` then says why.
    */
    explicit HostedPlugin (const juce::String& file, double sampleRate = 48000.0, int blockSize = 512);

    /** Just the instance, for callers that need neither the description nor the format. */
    static std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& file,
                                                            double sampleRate = 48000.0,
                                                            int blockSize = 512);

    /** The hosted parameter of the plug-in's parameter with this ID, or null if there
        is none. A host knows a parameter only by the number the adapter gives it: the
        hash of its ID, top bit cleared (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS). */
    static juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& parameterID);

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
