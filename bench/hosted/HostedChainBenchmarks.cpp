// The built VST3 bundle loaded through the framework's VST3 hosting, as a host
// runs it: processBlock at the configurations of processChain, same counters.

#include <benchmark/benchmark.h>

#include "BlockRunner.h"
#include "ChainConfigurations.h"
#include "HostedPlugin.h"
#include "ProgrammeSignal.h"

namespace
{
using namespace chainbench;

void processHostedChain (benchmark::State& state)
{
    // The arguments come in the same order as for processChain, so each hosted figure lines up
    // with a direct one.
    const auto config = (Config) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto channels = (int) state.range (3);

    juce::ScopedJuceInitialiser_GUI juce;
    // MORVELLE_VST3_PATH is a build-time macro naming the bundle. When instance is null, the text
    // in error becomes the skip message.
    HostedPlugin hosted (MORVELLE_VST3_PATH, sampleRate, blockSize);
    auto& plugin = hosted.instance;
    if (plugin == nullptr)
    {
        state.SkipWithError (hosted.error.toRawUTF8());
        return;
    }

    // Mono is requested only for one channel, and before the parameters are set and prepareToPlay
    // is called.
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        plugin->setBusesLayout (mono);
    }
    // Parameters are found on the hosted instance. A bundle whose IDs differ from this tree's
    // therefore skips the run rather than timing a different chain.
    if (const auto* unknown = applyConfig (config, [&plugin] (const char* id) { return HostedPlugin::findParameter (*plugin, id); }))
    {
        state.SkipWithError ((std::string ("the bundle has no parameter with the ID ") + unknown).c_str());
        return;
    }
    // Prepared only once the layout and switches are in place.
    plugin->prepareToPlay (sampleRate, blockSize);

    // Four seconds at the run's rate and channel count, rebuilt for each argument set.
    const auto source = makeProgrammeSignal (sampleRate, channels, 4.0);
    juce::MidiBuffer midi;
    runBlocks (state, source, blockSize, [&] (juce::AudioBuffer<float>& block) { plugin->processBlock (block, midi); });

    // Pairs with prepareToPlay above and runs after timing ends, so it adds nothing to the
    // measured time.
    plugin->releaseResources();
    state.SetLabel (label (config, channels));
    setCounters (state, sampleRate, blockSize);
}
} // namespace

BENCHMARK (processHostedChain)->Apply (configurations)->Unit (benchmark::kMicrosecond);
