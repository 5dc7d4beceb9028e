#pragma once

#include "ChannelPairOversampler.h"
#include "DcBlocker.h"
#include "StageConventions.h"

#include <memory>

/** 4x oversampled tube-style saturation, mixed with a dry path delayed by the
    oversampler's latency. Like the other stages it serves the first two channels,
    all that the buses allow. */
class SaturationStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void setParameters (bool shouldBeEnabled, float warmth, int type);
    void process (const juce::dsp::ProcessContextReplacing<float>& context);

    double sampleRate = 44100.0;
    bool enabled = true;
    LinearRamp driveGain { 1.0f };
    LinearRamp outputTrim { 1.0f };
    LinearRamp pentodeBlend { 0.0f };
    LinearRamp wetMix { 1.0f };
    std::unique_ptr<ChannelPairOversampler> oversampler; // both channels at once
    int latencySamples = 0;
    float latency = 0.0f; // the framework's figure for the design the oversampler reproduces
    DcBlocker dcBlocker;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> dryDelay { 64 };
    LinearRamp bypassRamp;
    juce::AudioBuffer<float> dryBuffer;

private:
    void shape (juce::dsp::AudioBlock<float>& up);
    void blockDc (juce::dsp::AudioBlock<float>& block, int numChannels);
    void delayDryCopy (int numChannels, int numSamples);
    void mixWithDelayedDry (juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples);
};
