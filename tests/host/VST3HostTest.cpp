/*
 * Loads the built VST3 bundle through HostedPlugin and checks it as a host sees it: its
 * description and capabilities, its parameters' names, units, default texts and lookup by ID, and
 * the bus layouts it accepts. Each test builds its own HostedPlugin and ends with ASSERT if
 * loading failed, so no later check touches a null instance.
 */
#include <gtest/gtest.h>

#include "HostedPlugin.h"
#include "ParameterIDs.h"

namespace
{
// Spelled as explicit UTF-8 bytes through CharPointer_UTF8, so the expected text does not depend
// on how the source file's encoding is read.
juce::String katakanaOff() { return juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xaa\xe3\x83\x95")); }
} // namespace

TEST (HostedVST3, IdentityAsTheHostSeesIt)
{
    HostedPlugin plugin (MORVELLE_VST3_PATH);
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;

    EXPECT_EQ (plugin.description.name, "Morvelle");
    EXPECT_EQ (plugin.description.manufacturerName, "Brisel Studio");
    EXPECT_EQ (plugin.description.version, "0.1.0");
    EXPECT_EQ (plugin.description.category, "Fx|Dynamics");
    EXPECT_EQ (plugin.description.pluginFormatName, "VST3");
    EXPECT_FALSE (plugin.description.isInstrument);
    EXPECT_EQ (plugin.instance->getName(), "Morvelle");
    EXPECT_FALSE (plugin.instance->acceptsMidi());
    EXPECT_FALSE (plugin.instance->producesMidi());
    EXPECT_EQ (plugin.instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (plugin.instance->hasEditor());
}

TEST (HostedVST3, ParametersNamesLabelsAndDefaultTexts)
{
    struct Row
    {
        const char* id;
        const char* name;
        const char* label;
        const char* defaultText;
    };
    using namespace ParameterIDs;
    // Rows must follow the host's parameter order, since row i is compared with params[i].
    const Row expected[] = {
        { preOn, "Pre-process", "", "Off" },
        { compOn, "Comp On", "", "On" },
        { compAmount, "Compression", "%", "35.0" },
        { compMake, "Loudness", "%", "25.0" },
        { compRatio, "Hardness", "", "2:1" },
        { compScHpf, "SC HPF", "Hz", "80" },
        { compMix, "Mix", "%", "100.0" },
        { toneOn, "Tone On", "", "On" },
        { toneTilt, "Tone", "%", "50.0" },
        { satOn, "Sat On", "", "On" },
        { satWarmth, "Warmth", "%", "30.0" },
        { satType, "Type", "", "Triode" },
        { outGain, "Output", "dB", "0.0" },
        { outLimiter, "Limiter", "", "On" },
        { outCeiling, "Ceiling", "dB", "-1.0" },
    };

    HostedPlugin plugin (MORVELLE_VST3_PATH);
    ASSERT_NE (plugin.instance, nullptr);
    const auto& params = plugin.instance->getParameters();
    // The adapter's bypass comes last, at index 15, after the plug-in's own 15.
    ASSERT_EQ (params.size(), 16) << "15 parameters plus the adapter's bypass";

    for (int i = 0; i < 15; ++i)
    {
        SCOPED_TRACE (expected[i].name);
        auto* p = params[i];
        EXPECT_EQ (p->getName (100), expected[i].name);
        EXPECT_EQ (p->getLabel(), expected[i].label);
        // The default text comes from formatting the default normalized value, not from a stored
        // string.
        EXPECT_EQ (p->getText (p->getDefaultValue(), 128), expected[i].defaultText);
        EXPECT_TRUE (p->isAutomatable());
        // What benchmarks and tests find a hosted parameter by.
        EXPECT_EQ (HostedPlugin::findParameter (*plugin.instance, expected[i].id), p);
    }
    // An unknown ID yields nullptr rather than any fallback parameter.
    EXPECT_EQ (HostedPlugin::findParameter (*plugin.instance, "no_such_parameter"), nullptr);

    EXPECT_EQ (params[15]->getName (100), "Bypass");
    // Index 5 is compScHpf in the table above: normalized 0 shows the off text, and 1 shows the
    // top of its range, 150 Hz.
    EXPECT_EQ (params[5]->getText (0.0f, 128), katakanaOff());
    EXPECT_EQ (params[5]->getText (1.0f, 128), "150");
}

TEST (HostedVST3, AcceptsMonoAndStereoAndRefusesMismatches)
{
    HostedPlugin plugin (MORVELLE_VST3_PATH);
    ASSERT_NE (plugin.instance, nullptr);
    auto& p = *plugin.instance;

    // One input bus and one output bus, so each check varies only the two channel sets.
    const auto layout = [] (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_TRUE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono())));
    EXPECT_FALSE (p.checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));

    EXPECT_TRUE (p.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_EQ (p.getTotalNumInputChannels(), 1);
    // The refused layout leaves the mono layout set above in place, so the output still has one
    // channel.
    EXPECT_FALSE (p.setBusesLayout (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono())));
    EXPECT_EQ (p.getTotalNumOutputChannels(), 1);
}
