#include "SaturationStage.h"

namespace
{
constexpr int maxDcChannels = 2;
} // namespace

void SaturationStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const auto channels = juce::jmax ((juce::uint32) 1, spec.numChannels);
    // A block size of 0 (or one wrapped from a negative value) still gets room for one-sample chunks.
    const auto blockSize = juce::jmax (1, (int) spec.maximumBlockSize);

    // The new oversampler is in place before the old one goes; if building it fails the old one stays.
    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) channels, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    oversampler->initProcessing ((size_t) blockSize);

    latency = oversampler->getLatencyInSamples();
    latencySamples = (int) std::round (latency);

    dryBuffer.setSize ((int) channels, blockSize, false, false, true);

    auto delaySpec = spec;
    delaySpec.numChannels = channels;
    dryDelay.setMaximumDelayInSamples ((int) std::ceil (latency) + 2);
    dryDelay.prepare (delaySpec);
    dryDelay.setDelay (latency);

    const auto oversampledRate = (double) oversampler->getOversamplingFactor() * sampleRate;
    driveGain.reset (samplesForDuration (0.02, oversampledRate));
    outputTrim.reset (samplesForDuration (0.02, oversampledRate));
    pentodeBlend.reset (samplesForDuration (0.008, oversampledRate));
    wetMix.reset (samplesForDuration (0.015, sampleRate));
    bypassRamp.reset (samplesForDuration (0.008, sampleRate));
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);

    reset();
}

void SaturationStage::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();

    dryDelay.reset();

    for (int c = 0; c < maxDcChannels; ++c)
    {
        dcPrevIn[c] = 0.0f;
        dcPrevOut[c] = 0.0f;
    }

    driveGain.setCurrentAndTargetValue (driveGain.getTargetValue());
    outputTrim.setCurrentAndTargetValue (outputTrim.getTargetValue());
    pentodeBlend.setCurrentAndTargetValue (pentodeBlend.getTargetValue());
    wetMix.setCurrentAndTargetValue (wetMix.getTargetValue());
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void SaturationStage::setParameters (bool shouldBeEnabled, float warmth, int type)
{
    enabled = shouldBeEnabled;
    bypassRamp.setTargetValue (enabled ? 1.0f : 0.0f);

    const auto w = 0.75f * warmth;
    const auto driveDb = 0.24f * w;
    driveGain.setTargetValue (decibelsToGain (driveDb));

    const auto trimDb = -0.6f * driveDb;
    outputTrim.setTargetValue (decibelsToGain (trimDb));

    const auto wet = (0.7f * w + 30.0f) * 0.01f;
    wetMix.setTargetValue (wet < 0.0f ? 0.0f : std::min (wet, 1.0f));

    pentodeBlend.setTargetValue (type == 1 ? 1.0f : 0.0f);
}

void SaturationStage::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    if (oversampler == nullptr)
        return;

    auto block = context.getOutputBlock();
    const auto numChannels = juce::jmin (dryBuffer.getNumChannels(), (int) block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();
    const auto active = enabled || bypassRamp.isSmoothing();

    // Taken even while out: the dry path carries the same delay either way, so the latency never changes.
    copyToDryBuffer (dryBuffer, block, numChannels, numSamples);

    auto channels = numChannels == (int) block.getNumChannels()
                        ? block
                        : block.getSubsetChannelBlock (0, (size_t) numChannels);

    if (active)
    {
        auto up = oversampler->processSamplesUp (channels);
        shape (up);
        oversampler->processSamplesDown (channels);
        blockDc (channels, numChannels);
    }

    delayDryCopy (numChannels, numSamples);

    if (active)
    {
        mixWithDelayedDry (block, numChannels, numSamples);

        if (bypassRamp.isSmoothing())
            applyBypassCrossfade (block, dryBuffer, bypassRamp, numChannels, numSamples);
    }
    else
    {
        for (int c = 0; c < numChannels; ++c)
            juce::FloatVectorOperations::copy (block.getChannelPointer ((size_t) c), dryBuffer.getReadPointer (c), numSamples);
    }
}

void SaturationStage::shape (juce::dsp::AudioBlock<float>& up)
{
    const auto t0 = std::tanh (0.2f);
    const auto numUpChannels = up.getNumChannels();
    const auto numUpSamples = up.getNumSamples();

    // The form is fixed for the whole call, so the steady forms evaluate one curve per sample only.
    if (pentodeBlend.isSmoothing())
    {
        for (size_t k = 0; k < numUpSamples; ++k)
        {
            const auto d = driveGain.getNextValue();
            const auto g = outputTrim.getNextValue();
            const auto b = pentodeBlend.getNextValue();

            for (size_t c = 0; c < numUpChannels; ++c)
            {
                auto& x = up.getChannelPointer (c)[k];
                const auto triode = std::tanh (d * x + 0.2f) - t0;
                const auto pentode = std::tanh (d * x);
                x = (triode + (pentode - triode) * b) * g;
            }
        }
    }
    else if (pentodeBlend.getTargetValue() > 0.5f)
    {
        for (size_t k = 0; k < numUpSamples; ++k)
        {
            const auto d = driveGain.getNextValue();
            const auto g = outputTrim.getNextValue();

            for (size_t c = 0; c < numUpChannels; ++c)
            {
                auto& x = up.getChannelPointer (c)[k];
                x = std::tanh (d * x) * g;
            }
        }
    }
    else
    {
        for (size_t k = 0; k < numUpSamples; ++k)
        {
            const auto d = driveGain.getNextValue();
            const auto g = outputTrim.getNextValue();

            for (size_t c = 0; c < numUpChannels; ++c)
            {
                auto& x = up.getChannelPointer (c)[k];
                x = (std::tanh (d * x + 0.2f) - t0) * g;
            }
        }
    }
}

void SaturationStage::blockDc (juce::dsp::AudioBlock<float>& block, int numChannels)
{
    // The asymmetric curve leaves DC behind; only mono and stereo layouts ever reach this stage.
    jassert (numChannels <= maxDcChannels);
    const auto numSamples = block.getNumSamples();

    for (int c = 0; c < juce::jmin (numChannels, maxDcChannels); ++c)
    {
        auto* samples = block.getChannelPointer ((size_t) c);
        auto prevIn = dcPrevIn[c];
        auto prevOut = dcPrevOut[c];

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = samples[i];
            const auto y = (x - prevIn) + 0.999f * prevOut;
            prevIn = x;
            prevOut = y;
            samples[i] = y;
        }

        dcPrevIn[c] = prevIn;
        dcPrevOut[c] = prevOut;
    }
}

void SaturationStage::delayDryCopy (int numChannels, int numSamples)
{
    auto* const* dry = dryBuffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            dryDelay.pushSample (c, dry[c][i]);
            dry[c][i] = dryDelay.popSample (c);
        }
    }
}

void SaturationStage::mixWithDelayedDry (juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples)
{
    // At a wet share of (almost) 1 the dry path adds nothing; only the construction value gets there.
    if (! wetMix.isSmoothing() && ! (wetMix.getTargetValue() < 0.999f))
        return;

    const auto* const* dry = dryBuffer.getArrayOfReadPointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = wetMix.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            auto* wet = block.getChannelPointer ((size_t) c);
            wet[i] = (1.0f - m) * dry[c][i] + m * wet[i];
        }
    }
}
