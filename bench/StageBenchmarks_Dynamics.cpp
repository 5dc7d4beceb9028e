#include "CompressorStage.h"
#include "OutputStage.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
constexpr double benchSampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int programmeSeconds = 2;

/** Two seconds of programme-like stereo material: a bass line, a chord,
    noise and a drum-like envelope, with level swings that keep a
    compressor's detector and release moving. */
juce::AudioBuffer<float> makeProgramme()
{
    const int length = (int) benchSampleRate * programmeSeconds;
    juce::AudioBuffer<float> programme (numChannels, length);
    juce::Random random (1234);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < length; ++i)
    {
        const auto t = (double) i / benchSampleRate;
        const auto beat = std::fmod (t, 0.5);
        const auto hit = std::exp (-beat * 18.0);
        const auto swell = 0.55 + 0.45 * std::sin (twoPi * 0.25 * t);
        const auto bass = 0.35 * std::sin (twoPi * 55.0 * t);
        const auto chord = 0.12 * (std::sin (twoPi * 220.0 * t) + std::sin (twoPi * 277.2 * t) + std::sin (twoPi * 329.6 * t));

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto noise = 0.2 * (random.nextDouble() * 2.0 - 1.0);
            const auto sample = swell * (bass + chord * (ch == 0 ? 1.0 : 0.8)) + hit * noise;
            programme.setSample (ch, i, (float) sample);
        }
    }

    return programme;
}

const juce::AudioBuffer<float>& programme()
{
    static const auto buffer = makeProgramme();
    return buffer;
}

juce::dsp::ProcessSpec benchSpec()
{
    return { benchSampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels };
}

/** Feeds consecutive 512-sample blocks of the programme through process(). */
template <typename Stage>
void runBlocks (benchmark::State& state, Stage& stage)
{
    const auto& source = programme();
    juce::AudioBuffer<float> work (numChannels, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;

        for (int ch = 0; ch < numChannels; ++ch)
            work.copyFrom (ch, 0, source, ch, position, blockSize);
        position += blockSize;

        juce::dsp::AudioBlock<float> block (work);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void CompressorStageProcess (benchmark::State& state)
{
    CompressorStage stage;
    stage.setParameters (true, 50.0f, 25.0f, 1, 80.0f, 100.0f);
    stage.prepare (benchSpec());
    runBlocks (state, stage);
}

void CompressorStageProcessMixed (benchmark::State& state)
{
    CompressorStage stage;
    stage.setParameters (true, 50.0f, 25.0f, 1, 80.0f, 70.0f);
    stage.prepare (benchSpec());
    runBlocks (state, stage);
}

void OutputStageProcess (benchmark::State& state)
{
    OutputStage stage;
    stage.prepare (benchSpec());
    stage.setParameters (6.0f, true, -1.0f);
    runBlocks (state, stage);
}

void OutputStageProcessLimiterOff (benchmark::State& state)
{
    OutputStage stage;
    stage.setParameters (6.0f, false, -1.0f);
    stage.prepare (benchSpec());
    runBlocks (state, stage);
}
} // namespace

BENCHMARK (CompressorStageProcess);
BENCHMARK (CompressorStageProcessMixed);
BENCHMARK (OutputStageProcess);
BENCHMARK (OutputStageProcessLimiterOff);
