#include "CompressorStage.h"
#include "OutputStage.h"

#include "BlockRunner.h"
#include "ProgrammeSignal.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

const juce::AudioBuffer<float>& programme()
{
    static const auto signal = makeProgrammeSignal (benchSampleRate, numChannels, 2.0);
    return signal;
}

juce::dsp::ProcessSpec benchSpec()
{
    return { benchSampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
}

void CompressorStageProcess (benchmark::State& state)
{
    CompressorStage stage;
    stage.setParameters (true, 50.0f, 25.0f, 1, 80.0f, 100.0f);
    stage.prepare (benchSpec());
    runStageBlocks (state, stage, programme(), blockSize);
}

void CompressorStageProcessMixed (benchmark::State& state)
{
    CompressorStage stage;
    stage.setParameters (true, 50.0f, 25.0f, 1, 80.0f, 70.0f);
    stage.prepare (benchSpec());
    runStageBlocks (state, stage, programme(), blockSize);
}

void OutputStageProcess (benchmark::State& state)
{
    OutputStage stage;
    stage.prepare (benchSpec());
    stage.setParameters (6.0f, true, -1.0f);
    runStageBlocks (state, stage, programme(), blockSize);
}

void OutputStageProcessLimiterOff (benchmark::State& state)
{
    OutputStage stage;
    stage.setParameters (6.0f, false, -1.0f);
    stage.prepare (benchSpec());
    runStageBlocks (state, stage, programme(), blockSize);
}
} // namespace

BENCHMARK (CompressorStageProcess);
BENCHMARK (CompressorStageProcessMixed);
BENCHMARK (OutputStageProcess);
BENCHMARK (OutputStageProcessLimiterOff);
