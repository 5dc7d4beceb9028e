#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <random>

// Helpers for driving one stage over a buffer, chunk by chunk, as the processor does.
namespace stagetest
{
inline juce::dsp::ProcessSpec specFor (double fs, juce::uint32 channels = 2, juce::uint32 block = 512)
{
    return { fs, block, channels };
}

template <typename Stage>
void processInBlocks (Stage& stage, juce::AudioBuffer<float>& buffer, int start, int length, int blockSize)
{
    juce::dsp::AudioBlock<float> whole (buffer);
    for (int offset = start; offset < start + length; offset += blockSize)
    {
        auto part = whole.getSubBlock ((size_t) offset, (size_t) std::min (blockSize, start + length - offset));
        stage.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
}

template <typename Stage>
void processInBlocks (Stage& stage, juce::AudioBuffer<float>& buffer, int blockSize = 512)
{
    processInBlocks (stage, buffer, 0, buffer.getNumSamples(), blockSize);
}

/** Uniform noise in [-amplitude, amplitude], the same for a given seed. */
inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, dist (rng));
    return buffer;
}
} // namespace stagetest
