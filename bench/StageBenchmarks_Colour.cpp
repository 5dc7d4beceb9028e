#include <benchmark/benchmark.h>

#include "PreProcessStage.h"
#include "SaturationStage.h"
#include "ToneStage.h"

#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;
constexpr int programmeLength = 48000; // one second, cycled block by block

/** Programme-like material: a few partials with a slow level movement and a little noise, so the
    detectors, curves and filters see varying input rather than a constant. */
juce::AudioBuffer<float> programme()
{
    juce::AudioBuffer<float> buffer (numChannels, programmeLength);
    std::mt19937 rng (1234);
    std::normal_distribution<float> hiss (0.0f, 0.02f);
    const auto twoPi = juce::MathConstants<double>::twoPi;

    for (int c = 0; c < numChannels; ++c)
    {
        for (int i = 0; i < programmeLength; ++i)
        {
            const auto t = i / sampleRate;
            const auto envelope = 0.6 + 0.4 * std::sin (twoPi * 0.7 * t + c);
            const auto tone = 0.5 * std::sin (twoPi * 110.0 * t) + 0.25 * std::sin (twoPi * 440.0 * t + c)
                              + 0.12 * std::sin (twoPi * 1870.0 * t) + 0.05 * std::sin (twoPi * 7300.0 * t);
            buffer.setSample (c, i, (float) (envelope * tone) + hiss (rng));
        }
    }
    return buffer;
}

template <typename Stage, typename Configure>
void runStage (benchmark::State& state, Configure&& configure)
{
    Stage stage;
    configure (stage);
    stage.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });

    const auto source = programme();
    juce::AudioBuffer<float> work (numChannels, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        // Fresh input every block (a 4 KB copy, timed too: pausing the timer would cost more).
        for (int c = 0; c < numChannels; ++c)
            work.copyFrom (c, 0, source, c, position, blockSize);
        position = (position + blockSize) % (programmeLength - blockSize);

        juce::dsp::AudioBlock<float> block (work);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (work.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize); // sample frames per second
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
