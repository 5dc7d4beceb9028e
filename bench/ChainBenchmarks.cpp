// processBlock of a prepared processor on programme material. Counters:
// "realtime" = seconds of audio per CPU second, "s/sample" = CPU time per sample frame (printed as e.g. 340n).

#include <benchmark/benchmark.h>

#include "MorvelleAudioProcessor.h"
#include "BlockRunner.h"
#include "ChainConfigurations.h"
#include "ProgrammeSignal.h"

#include <juce_events/juce_events.h>

namespace
{
using namespace chainbench;

// The four arguments arrive in the order configurations registers them: configuration, sample
// rate, block size, then channels.
void processChain (benchmark::State& state)
{
    const auto config = (Config) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto channels = (int) state.range (3);

    // Held in scope for the whole function, so the framework stays initialised while the processor
    // is built, prepared and timed.
    juce::ScopedJuceInitialiser_GUI juce;
    MorvelleAudioProcessor processor;
    // Only mono is requested explicitly; any other count keeps the processor's default layout.
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        processor.setBusesLayout (mono);
    }
    // applyConfig looks up every switch, even one the configuration leaves at its default. A
    // missing ID therefore skips the benchmark rather than timing a different chain.
    if (const auto* unknown = applyConfig (config, [&processor] (const char* id) { return processor.parameters.getParameter (id); }))
    {
        state.SkipWithError ((std::string ("no parameter with the ID ") + unknown).c_str());
        return;
    }
    // Prepared after the layout and switches are set, so preparation sees the configuration being
    // measured.
    processor.prepareToPlay (sampleRate, blockSize);

    // Four seconds of material that runBlocks cycles through. At 48 kHz with 512-frame blocks it
    // starts over after 375 blocks.
    const auto source = makeProgrammeSignal (sampleRate, channels, 4.0);
    juce::MidiBuffer midi;
    runBlocks (state, source, blockSize, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });

    state.SetLabel (label (config, channels));
    setCounters (state, sampleRate, blockSize);
}
} // namespace

BENCHMARK (processChain)->Apply (configurations)->Unit (benchmark::kMicrosecond);
