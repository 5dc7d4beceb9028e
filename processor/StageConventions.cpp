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

void applyBypassCrossfade (juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>& dry,
                           LinearRamp& ramp, int numChannels, int numSamples)
{
    // The ramp advances once per sample even with no channels, so a fade always
    // ends after its full length of samples.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = ramp.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            auto* wet = block.getChannelPointer ((size_t) c);
            wet[i] = (1.0f - m) * dry.getSample (c, i) + m * wet[i];
        }
    }
}
