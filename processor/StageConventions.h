#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

/** The ramps stages mix dry and processed along: the on/off switch, a dry/wet share. */
using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** How long switching a stage in or out fades, in seconds. */
inline constexpr double switchFadeSeconds = 0.008;

/** Copies the first numChannels x numSamples of block into dry (unchecked). */
void copyToDryBuffer (juce::AudioBuffer<float>& dry, const juce::dsp::AudioBlock<float>& block,
                      int numChannels, int numSamples);

/** block = (1 - m) x dry + m x block for the first numChannels channels, m
    stepping along the ramp once per sample (also with no channels). */
void mixWithDryAlongRamp (juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>& dry,
                          LinearRamp& ramp, int numChannels, int numSamples);

/** Writes the ramp's next numSamples values: the same ones, with the same end
    state, as numSamples calls of getNextValue. */
void takeRampValues (LinearRamp& ramp, float* values, int numSamples);

/** floor(seconds x sampleRate), the product in double precision. */
inline int samplesForDuration (double seconds, double sampleRate)
{
    return (int) std::floor (seconds * sampleRate);
}

/** One-pole coefficient 1 - exp(-1 / (T x fs)), computed in double, stored as float. */
inline float onePoleCoefficient (double timeConstantSeconds, double sampleRate)
{
    return (float) (1.0 - std::exp (-1.0 / (timeConstantSeconds * sampleRate)));
}

/** Fixed filter frequencies never go above 0.45 x fs. */
inline float capFrequencyAt (double sampleRate, double frequency)
{
    return (float) juce::jmin (0.45 * sampleRate, frequency);
}

/** Decibels to a gain factor; -100 dB and below is silence. */
inline float decibelsToGain (float decibels)
{
    return juce::Decibels::decibelsToGain (decibels);
}
