// processBlock of a prepared processor on programme material. Counters:
// "realtime" = seconds of audio per CPU second, "s/sample" = CPU time per sample frame (printed as e.g. 340n).

#include <benchmark/benchmark.h>

#include "MorvelleAudioProcessor.h"
#include "ParameterIDs.h"
#include "BlockRunner.h"
#include "ProgrammeSignal.h"

#include <juce_events/juce_events.h>

namespace
{
enum Config { defaults, withPreProcess, allOff, preOnly, compOnly, toneOnly, satOnly, outputOnly };

const char* const configNames[] = { "defaults", "pre-process on", "all off", "pre-process only",
                                    "compressor only", "tone only", "saturation only", "output only" };

const char* const switchIds[] = { ParameterIDs::preOn, ParameterIDs::compOn, ParameterIDs::toneOn, ParameterIDs::satOn, ParameterIDs::outLimiter };

void applyConfig (MorvelleAudioProcessor& p, Config config)
{
    const auto set = [&p] (const char* id, bool on)
    {
        auto* param = p.parameters.getParameter (id);
        param->setValueNotifyingHost (on ? 1.0f : 0.0f);
    };

    const bool only[] = { config == preOnly, config == compOnly, config == toneOnly,
                          config == satOnly, config == outputOnly };
    switch (config)
    {
        case defaults: break;
        case withPreProcess: set (ParameterIDs::preOn, true); break;
        case allOff: for (auto id : switchIds) set (id, false); break;
        case preOnly: case compOnly: case toneOnly: case satOnly: case outputOnly:
            for (int i = 0; i < 5; ++i)
                set (switchIds[i], only[i]);
            break;
    }
}

void processChain (benchmark::State& state)
{
    const auto config = (Config) state.range (0);
    const auto sampleRate = (double) state.range (1);
    const auto blockSize = (int) state.range (2);
    const auto channels = (int) state.range (3);

    juce::ScopedJuceInitialiser_GUI juce;
    MorvelleAudioProcessor processor;
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout mono;
        mono.inputBuses.add (juce::AudioChannelSet::mono());
        mono.outputBuses.add (juce::AudioChannelSet::mono());
        processor.setBusesLayout (mono);
    }
    applyConfig (processor, config);
    processor.prepareToPlay (sampleRate, blockSize);

    const auto source = makeProgrammeSignal (sampleRate, channels, 4.0);
    juce::MidiBuffer midi;
    runBlocks (state, source, blockSize, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });

    state.SetLabel (std::string (configNames[config]) + (channels == 1 ? ", mono" : ", stereo"));
    const auto frames = (double) state.iterations() * blockSize;
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    state.counters["s/sample"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void configurations (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "config", "rate", "block", "channels" });
    for (int config : { defaults, withPreProcess, allOff, preOnly, compOnly, toneOnly, satOnly, outputOnly })
        b->Args ({ config, 48000, 512, 2 });
    for (int rate : { 44100, 96000 })
        b->Args ({ defaults, rate, 512, 2 });
    for (int block : { 32, 64, 2048 })
        b->Args ({ defaults, 48000, block, 2 });
    b->Args ({ defaults, 48000, 512, 1 });
    b->Args ({ withPreProcess, 48000, 64, 2 });
}
} // namespace

BENCHMARK (processChain)->Apply (configurations)->Unit (benchmark::kMicrosecond);
