#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace
{
// A fresh instance of the built bundle, as a DAW makes one.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin() { return HostedPlugin::load (MORVELLE_VST3_PATH); }

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

// The host wraps the component's state in XML of its own: <VST3PluginState><IComponent>base64...
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* child = xml->getChildByName ("IComponent");
    child->deleteAllTextElements();
    child->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

// The plug-in's own values, read from the blob at the front of the component's state.
std::map<juce::String, double> pluginValuesOf (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, double> values;
    const auto component = componentStateOf (hostStateOf (plugin));
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
        for (auto* child : xml->getChildIterator())
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    return values;
}

std::vector<float> hostValuesOf (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Normalised values away from every default, roughly on each parameter's grid.
void setDistinctValues (juce::AudioPluginInstance& plugin, float offset)
{
    const float values[] = { 1.0f, 0.0f, 0.625f, 0.713f, 1.0f, 0.8f, 0.4f, 0.0f, 0.75f, 0.0f, 0.9f, 1.0f, 0.25f, 0.0f, 0.2f };
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < 15; ++i)
        parameters[i]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, values[i] - offset));
}

constexpr size_t markerSize = 15; // "JUCEPrivateData"

juce::MemoryBlock withTrailerSize (const juce::MemoryBlock& component, juce::uint64 size)
{
    auto damaged = component;
    const auto sizeOffset = damaged.getSize() - markerSize - sizeof (juce::uint64);
    for (size_t i = 0; i < sizeof (juce::uint64); ++i)
        damaged[sizeOffset + i] = (char) ((size >> (8 * i)) & 0xff);
    return damaged;
}

struct DamagedCase
{
    const char* what;
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> damage;
    bool restores; // the plug-in's blob in front is intact and the trailer lies inside the state
};

const std::vector<DamagedCase>& damagedCases()
{
    using juce::uint64;
    static const std::vector<DamagedCase> cases = {
        { "trailer size 0", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, 0); }, true },
        { "trailer size 1", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, 1); }, true },
        { "trailer size = the state's size", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, c.getSize()); }, false },
        { "trailer size = the state's size + 1", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, c.getSize() + 1); }, false },
        { "trailer size one past the room", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, c.getSize() - 30); }, false },
        { "trailer size 2^32 + 16", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, (uint64 (1) << 32) + 16); }, false },
        { "trailer size 2^40", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, uint64 (1) << 40); }, false },
        { "trailer size 2^63", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, uint64 (1) << 63); }, false },
        { "trailer size 2^64 - 1", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, ~uint64 (0)); }, false },
        { "marker with no room for the size field",
          [] (const juce::MemoryBlock&) { return juce::MemoryBlock ("VC2!\x01\x00\x00JUCEPrivateData", 22); }, false },
        { "marker alone", [] (const juce::MemoryBlock&) { return juce::MemoryBlock ("JUCEPrivateData", 15); }, false },
    };
    return cases;
}

// Runs in a child process: a crash shows as this case's failure, not as a lost test run.
// Exit code 0: as expected; 1: a value differs; 2: set-up failed.
[[noreturn]] void applyDamagedState (const DamagedCase& c)
{
    auto source = loadPlugin(); // its state carries the defaults
    auto plugin = loadPlugin();
    if (source == nullptr || plugin == nullptr)
        std::_Exit (2);

    setDistinctValues (*plugin, 0.0f);
    const auto restoredValues = pluginValuesOf (*source);
    const auto currentValues = pluginValuesOf (*plugin);
    const auto currentHostValues = hostValuesOf (*plugin);
    if (restoredValues.size() != 15 || currentValues == restoredValues)
        std::_Exit (2);

    const auto sourceState = hostStateOf (*source);
    const auto damaged = hostStateWithComponent (sourceState, c.damage (componentStateOf (sourceState)));
    plugin->setStateInformation (damaged.getData(), (int) damaged.getSize());

    const auto after = pluginValuesOf (*plugin);
    const auto expected = c.restores ? restoredValues : currentValues;
    bool ok = after == expected;

    // The host's values were the unsnapped requests; restoring reads them back snapped to
    // each parameter's grid, at most half a step of the finest range (1 of 150) away.
    if (! c.restores)
    {
        const auto hostValues = hostValuesOf (*plugin);
        for (size_t i = 0; i < hostValues.size(); ++i)
            if (std::abs (hostValues[i] - currentHostValues[i]) > 0.5f / 150.0f + 1.0e-6f)
            {
                std::fprintf (stderr, "host parameter %d: %g, expected %g\n", (int) i, hostValues[i], currentHostValues[i]);
                ok = false;
            }
    }

    for (const auto& [id, value] : after)
        if (expected.count (id) == 0 || expected.at (id) != value)
            std::fprintf (stderr, "%s: %g, expected %g\n", id.toRawUTF8(), value, expected.count (id) ? expected.at (id) : -1.0);

    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}
} // namespace

TEST (HostedVST3State, RestoresIntoAFreshInstance)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr) << "could not load " << MORVELLE_VST3_PATH;

    const auto defaults = pluginValuesOf (*first);
    setDistinctValues (*first, 0.0f);
    const auto state = hostStateOf (*first);
    const auto values = pluginValuesOf (*first);
    ASSERT_EQ (values.size(), 15u);

    int differing = 0;
    for (const auto& [id, value] : values)
        differing += defaults.at (id) != value ? 1 : 0;
    EXPECT_EQ (differing, 15) << "every parameter left its default";

    // The component's state is the plug-in's blob followed by the adapter's trailer.
    const auto component = componentStateOf (state);
    ASSERT_GT (component.getSize(), 47u);
    EXPECT_EQ (juce::String (static_cast<const char*> (component.getData()), 4), "VC2!");
    EXPECT_EQ (juce::String (static_cast<const char*> (component.getData()) + component.getSize() - markerSize, markerSize),
               "JUCEPrivateData");

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (pluginValuesOf (*second), values);

    const auto firstHost = hostValuesOf (*first);
    const auto secondHost = hostValuesOf (*second);
    ASSERT_EQ (secondHost.size(), 16u);
    // The first instance's host values are what was asked for; the plug-in snaps them to its
    // grid, at most half a step of the finest range (1 of 150) away.
    for (size_t i = 0; i < 15; ++i)
        EXPECT_NEAR (secondHost[i], firstHost[i], 0.5 / 150.0 + 1.0e-6) << i;
    EXPECT_EQ (secondHost[15], 0.0f) << "bypass off";
}

TEST (HostedVST3State, DamagedTrailerNeitherCrashesNorChangesAnything)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const auto& c : damagedCases())
    {
        SCOPED_TRACE (c.what);
        EXPECT_EXIT (applyDamagedState (c), ::testing::ExitedWithCode (0), "");
    }
}
