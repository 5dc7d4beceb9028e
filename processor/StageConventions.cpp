#include "StageConventions.h"

void copyToDryBuffer (juce::AudioBuffer<float>& dry, const juce::dsp::AudioBlock<float>& block,
                      int numChannels, int numSamples)
{
    if (numSamples <= 0)
        return;

    dry.setNotClear();
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (dry.getWritePointer (c), block.getChannelPointer ((size_t) c), numSamples);
}

void applyBypassCrossfade (juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>& dry,
                           LinearRamp& ramp, int numChannels, int numSamples)
{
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
