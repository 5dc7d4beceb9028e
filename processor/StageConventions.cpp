#include "StageConventions.h"

void copyToDryBuffer (juce::AudioBuffer<float>& dry, const juce::dsp::AudioBlock<float>& block,
                      int numChannels, int numSamples)
{
    if (numSamples <= 0)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        dry.setNotClear();
        juce::FloatVectorOperations::copy (dry.getWritePointer (c), block.getChannelPointer ((size_t) c), numSamples);
    }
}

void takeRampValues (LinearRamp& ramp, float* values, int numSamples)
{
    if (! ramp.isSmoothing())
    {
        std::fill (values, values + numSamples, ramp.getTargetValue());
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        values[i] = ramp.getNextValue();
}

void mixWithDryAlongRamp (juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>& dry,
                          LinearRamp& ramp, int numChannels, int numSamples)
{
    // The ramp's values are taken a stretch at a time, so the mix itself runs
    // over whole channels; the ramp advances once per sample even with no
    // channels, so a fade always ends after its full length of samples.
    constexpr int stretch = 256;
    float m[stretch];

    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto n = juce::jmin (stretch, numSamples - start);
        takeRampValues (ramp, m, n);

        for (int c = 0; c < numChannels; ++c)
        {
            auto* wet = block.getChannelPointer ((size_t) c) + start;
            const auto* d = dry.getReadPointer (c) + start;
            for (int i = 0; i < n; ++i)
                wet[i] = (1.0f - m[i]) * d[i] + m[i] * wet[i];
        }
    }
}
