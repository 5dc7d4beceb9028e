/*
 * Test helpers that drive a MorvelleAudioProcessor block by block: setParameter sets values
 * through the host path, fillProgramme writes tone-plus-noise material, warmUp feeds that material
 * through processBlock, and allFinite and maxAbsDifference check the output.
 */
#pragma once

#include "MorvelleAudioProcessor.h"

#include <cmath>
#include <vector>

// Small helpers for driving a processor the way an adapter does.
namespace harness
{
inline void setParameter (MorvelleAudioProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    // The plain value is mapped into 0..1 by the parameter's own range, so callers pass values in
    // display units.
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

/** Programme-like material: two tones plus a little noise, level around -12 dBFS. */
inline void fillProgramme (juce::AudioBuffer<float>& buffer, int startSample, double sampleRate, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Time counts from startSample, so blocks filled at consecutive offsets join without a
            // phase jump.
            const auto t = (double) (startSample + i) / sampleRate;
            // The upper tone is 3100 Hz on channel 0 and 3140 Hz on channel 1, so stereo channels
            // are never identical.
            const auto tone = 0.2 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t)
                            + 0.1 * std::sin (2.0 * juce::MathConstants<double>::pi * (3100.0 + 40.0 * c) * t);
            buffer.setSample (c, i, (float) tone + 0.02f * (random.nextFloat() - 0.5f));
        }
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

inline float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    auto worst = 0.0f;
    // Only the overlapping channels and samples are compared, so a mono buffer against a stereo
    // one checks channel 0 alone.
    for (int c = 0; c < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++c)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst;
}

/** Runs `blocks` blocks of programme material through p, to give its filters a history. */
inline void warmUp (MorvelleAudioProcessor& p, int blocks, int blockSize, double sampleRate, int channels = 2)
{
    // A fresh generator with a fixed seed on each call gives two processors warmed up alike
    // identical input.
    juce::Random random (7);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (channels, blockSize);
    for (int b = 0; b < blocks; ++b)
    {
        fillProgramme (buffer, b * blockSize, sampleRate, random);
        p.processBlock (buffer, midi);
    }
}
} // namespace harness
