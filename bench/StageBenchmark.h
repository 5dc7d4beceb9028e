#pragma once

// What every stage benchmark runs on: one rate, block size and layout, and the
// programme signal at them.

#include "BlockRunner.h"
#include "ProgrammeSignal.h"

#include <benchmark/benchmark.h>

#include <juce_dsp/juce_dsp.h>

namespace stagebench
{
inline constexpr double sampleRate = 48000.0;
inline constexpr int blockSize = 512;
inline constexpr int numChannels = 2;

inline juce::dsp::ProcessSpec spec()
{
    return { sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
}

/** Two seconds of programme material, made once for all stage benchmarks. */
inline const juce::AudioBuffer<float>& programme()
{
    static const auto signal = makeProgrammeSignal (sampleRate, numChannels, 2.0);
    return signal;
}

/** Times a stage given its parameters by configure before prepare, so its ramps
    start at their targets. */
template <typename Stage, typename Configure>
void runStage (benchmark::State& state, Configure&& configure)
{
    Stage stage;
    configure (stage);
    stage.prepare (spec());
    runStageBlocks (state, stage, programme(), blockSize);
}
} // namespace stagebench
