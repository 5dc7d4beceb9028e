#include <benchmark/benchmark.h>

#include "PreProcessStage.h"
#include "SaturationStage.h"
#include "ToneStage.h"

#include "BlockRunner.h"
#include "ProgrammeSignal.h"

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

const juce::AudioBuffer<float>& programme()
{
    static const auto signal = makeProgrammeSignal (sampleRate, numChannels, 2.0);
    return signal;
}

template <typename Stage, typename Configure>
void runStage (benchmark::State& state, Configure&& configure)
{
    Stage stage;
    configure (stage);
    stage.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
    runStageBlocks (state, stage, programme(), blockSize);
}

void BM_PreProcessStage (benchmark::State& state)
{
    runStage<PreProcessStage> (state, [] (PreProcessStage& s) { s.setEnabled (true); });
}

void BM_ToneStage (benchmark::State& state)
{
    runStage<ToneStage> (state, [] (ToneStage& s) { s.setParameters (35.0f, true); });
}

void BM_SaturationStageTriode (benchmark::State& state)
{
    runStage<SaturationStage> (state, [] (SaturationStage& s) { s.setParameters (true, 30.0f, 0); });
}

void BM_SaturationStagePentode (benchmark::State& state)
{
    runStage<SaturationStage> (state, [] (SaturationStage& s) { s.setParameters (true, 30.0f, 1); });
}

void BM_SaturationStageOut (benchmark::State& state)
{
    runStage<SaturationStage> (state, [] (SaturationStage& s) { s.setParameters (false, 30.0f, 0); });
}
} // namespace

BENCHMARK (BM_PreProcessStage);
BENCHMARK (BM_ToneStage);
BENCHMARK (BM_SaturationStageTriode);
BENCHMARK (BM_SaturationStagePentode);
BENCHMARK (BM_SaturationStageOut);
