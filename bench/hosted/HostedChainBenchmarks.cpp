// The built VST3 bundle loaded through the framework's VST3 hosting, as a host
// runs it: processBlock at the configurations of processChain, same counters.

#include <benchmark/benchmark.h>

#include "ChainConfigurations.h"
#include "ProgrammeSignal.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
using namespace chainbench;

std::unique_ptr<juce::AudioPluginInstance> loadBundle (juce::VST3PluginFormat& format, double rate, int block)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, MORVELLE_VST3_PATH);
    if (found.isEmpty())
        return {};
    juce::String error;
    return format.createInstanceFromDescription (*found[0], rate, block, error);
}

void applyConfig (juce::AudioPluginInstance& plugin, Config config)
{
    chainbench::applyConfig (config, [&plugin] (const Switch& s, bool on)
    {
        for (auto* param : plugin.getParameters())
            if (param->getName (100) == s.name)
                param->setValueNotifyingHost (on ? 1.0f : 0.0f);
    });
}

void processHostedChain (benchmark::State& state)
{
    const auto config = (Config) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto channels = (int) state.range (3);

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    auto plugin = loadBundle (format, sampleRate, blockSize);
    if (plugin == nullptr)
    {
        state.SkipWithError ("the VST3 bundle did not load");
        return;
    }

    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        plugin->setBusesLayout (mono);
    }
    applyConfig (*plugin, config);
    plugin->prepareToPlay (sampleRate, blockSize);

    const auto source = makeProgrammeSignal (sampleRate, channels, 4.0);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        plugin->processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }

    plugin->releaseResources();
    state.SetLabel (label (config, channels));
    setCounters (state, sampleRate, blockSize);
}
} // namespace

BENCHMARK (processHostedChain)->Apply (configurations)->Unit (benchmark::kMicrosecond);
