// Restoring a saved state through the built VST3 bundle, as a host does when it opens a
// project: the framework's hosted setStateInformation hands the component's bytes to
// IComponent::setState. Intact and damaged component states come from the fuzzer's seeds.

#include <benchmark/benchmark.h>

#include "HostedPlugin.h"

namespace
{
// The bundle built with this tree, or another one named by MORVELLE_BENCH_VST3 (to compare builds).
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    const auto other = juce::SystemStats::getEnvironmentVariable ("MORVELLE_BENCH_VST3", {});
    return HostedPlugin::load (other.isNotEmpty() ? other : juce::String (MORVELLE_VST3_PATH));
}

// A host's saved state holding the given bytes as the component's state.
juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

void restore (benchmark::State& state, const char* seed)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = loadPlugin();
    juce::MemoryBlock component;

    if (plugin == nullptr || ! juce::File (MORVELLE_SEED_DIR).getChildFile (seed).loadFileAsData (component))
    {
        state.SkipWithError ("could not load the bundle or the seed");
        return;
    }

    const auto hostState = hostStateHolding (component);

    for (auto _ : state)
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());

    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) component.getSize());
}
} // namespace

BENCHMARK_CAPTURE (restore, intact, "component-state-bypassed.bin")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (restore, properties_2pow24, "component-state-2pow24-properties.bin")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (restore, properties_2pow31_minus_1, "component-state-2pow31-properties.bin")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (restore, children_2pow31_minus_1, "component-state-2pow31-children.bin")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (restore, unterminated_name, "component-state-unterminated-name.bin")->Unit (benchmark::kMicrosecond);
