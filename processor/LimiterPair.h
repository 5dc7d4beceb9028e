#pragma once

#include "ChannelPairBiquad.h"

/** The framework's limiter (juce::dsp::Limiter: two peak compressors, make-up
    gain, clip at 1) for one or two channels at once, with the same arithmetic,
    so the same samples. Both compressors run sample by sample in one pass, each
    keeping its envelope for both channels in a register. */
class LimiterPair
{
public:
    void setThreshold (float newThresholdDb);
    void setRelease (float newReleaseMs);

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    /** One or two channels. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

private:
    /** One of the framework's peak compressors: ballistics filter, then gain above the threshold. */
    struct Compressor
    {
        void update (double expFactor, float thresholdDb, float ratio, float attackMs, float releaseMs);

        float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverseMinusOne = 0.0f;
        ChannelPair attackCoefficient = bothChannels (0.0f), releaseCoefficient = bothChannels (0.0f);
    };

    void update();

    Compressor first, second;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputVolume;
    double sampleRate = 44100.0;
    double expFactor = -0.142; // the framework's value before the first prepare
    float thresholdDb = -10.0f, releaseTime = 100.0f;
    ChannelPair firstEnvelope = bothChannels (0.0f), secondEnvelope = bothChannels (0.0f);
};
