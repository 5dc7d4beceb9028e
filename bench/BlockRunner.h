#pragma once

#include <benchmark/benchmark.h>

#include <juce_dsp/juce_dsp.h>

/** Times process (block) on consecutive blocks of source, starting over at its end.

    Each block gets fresh input (a copy, timed too: pausing the timer would cost more).
    Counts sample frames as the benchmark's items.
*/
template <typename Process>
void runBlocks (benchmark::State& state, const juce::AudioBuffer<float>& source, int blockSize, Process&& process)
{
    const auto channels = source.getNumChannels();
    juce::AudioBuffer<float> block (channels, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > source.getNumSamples())
            position = 0;

        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        position += blockSize;

        process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

/** Times stage.process on consecutive blocks of source (see runBlocks). */
template <typename Stage>
void runStageBlocks (benchmark::State& state, Stage& stage, const juce::AudioBuffer<float>& source, int blockSize)
{
    runBlocks (state, source, blockSize, [&stage] (juce::AudioBuffer<float>& buffer) {
        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (juce::dsp::ProcessContextReplacing<float> (block)); });
}
