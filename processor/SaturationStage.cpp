#include "SaturationStage.h"

#include "ChannelPairBiquad.h"
#include "SaturationCurves.h"

namespace
{
constexpr int maxChannels = 2;
constexpr bool maximumQuality = true;

/** The base-rate latency of the framework's 4x oversampler whose samples
    ChannelPairOversampler reproduces. That object is made only to be asked
    this; it never processes. */
float latencyOfTheReproducedDesign()
{
    const juce::dsp::Oversampling<float> latencyOnly (1, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, maximumQuality, false);
    return latencyOnly.getLatencyInSamples();
}
} // namespace

void SaturationStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    const auto channels = (int) juce::jlimit ((juce::uint32) 1, (juce::uint32) maxChannels, spec.numChannels);
    // A block size of 0 (or one wrapped from a negative value) still gets room for one-sample chunks.
    const auto blockSize = juce::jmax (1, (int) spec.maximumBlockSize);

    // The new oversampler is ready before the old one goes; if building it fails the old one stays.
    auto prepared = std::make_unique<ChannelPairOversampler> (maximumQuality);
    prepared->prepare (channels, blockSize);
    oversampler = std::move (prepared);

    latency = latencyOfTheReproducedDesign();
    latencySamples = (int) std::round (latency);

    dryBuffer.setSize (channels, blockSize, false, false, true);

    auto delaySpec = spec;
    delaySpec.numChannels = (juce::uint32) channels;
    dryDelay.setMaximumDelayInSamples ((int) std::ceil (latency) + 2);
    dryDelay.prepare (delaySpec);
    dryDelay.setDelay (latency);

    const auto oversampledRate = (double) ChannelPairOversampler::factor * sampleRate;
    driveGain.reset (samplesForDuration (0.02, oversampledRate));
    outputTrim.reset (samplesForDuration (0.02, oversampledRate));
    pentodeBlend.reset (samplesForDuration (0.008, oversampledRate));
    wetMix.reset (samplesForDuration (0.015, sampleRate));
    bypassRamp.reset (samplesForDuration (switchFadeSeconds, sampleRate));
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);

    reset();
}

void SaturationStage::reset()
{
    if (oversampler != nullptr)
        oversampler->reset();

    dryDelay.reset();

    dcBlocker.reset();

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
            mixWithDryAlongRamp (block, dryBuffer, bypassRamp, numChannels, numSamples);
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
    const auto numUpSamples = (int) up.getNumSamples();

    // The form is fixed for the whole call, so the steady forms evaluate one curve per sample only.
    const auto blending = pentodeBlend.isSmoothing();
    const auto form = blending ? CurveForm::blend
                               : (pentodeBlend.getTargetValue() > 0.5f ? CurveForm::pentode : CurveForm::triode);

    // The ramps' values are taken a stretch at a time, so the curves run over whole channels.
    constexpr int stretch = 256;
    float d[stretch], g[stretch], b[stretch];

    for (int start = 0; start < numUpSamples; start += stretch)
    {
        const auto n = juce::jmin (stretch, numUpSamples - start);
        takeRampValues (driveGain, d, n);
        takeRampValues (outputTrim, g, n);
        if (blending)
            takeRampValues (pentodeBlend, b, n);

        for (size_t c = 0; c < numUpChannels; ++c)
            applyCurve (form, up.getChannelPointer (c) + start, d, g, b, n, t0);
    }
}

void SaturationStage::blockDc (juce::dsp::AudioBlock<float>& block, int numChannels)
{
    // The asymmetric curve leaves DC behind.
    jassert (numChannels <= maxChannels);
    const auto channels = juce::jmin (numChannels, maxChannels);
    if (channels <= 0)
        return;

    float* x[maxChannels] = { nullptr, nullptr };
    for (int c = 0; c < channels; ++c)
        x[c] = block.getChannelPointer ((size_t) c);

    auto dc = dcBlocker.begin();
    const auto numSamples = (int) block.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
        storePair (x, channels, i, dc.process (loadPair (x, channels, i)));

    dcBlocker.end (dc, channels);
}

void SaturationStage::delayDryCopy (int numChannels, int numSamples)
{
    // The line's own arithmetic: x[i - whole] + fraction x (x[i - whole - 1] - x[i - whole]).
    const auto delay = dryDelay.getDelay();
    const auto whole = (int) std::floor (delay);
    const auto fraction = delay - (float) whole;

    // Samples that reach back before the block need the line's history; the
    // line is left holding the block's last `kept` samples, all it can hold.
    const auto head = whole + 1;
    const auto kept = dryDelay.getMaximumDelayInSamples() + 1;
    constexpr int maxHead = 64;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = dryBuffer.getWritePointer (c);

        if (numSamples <= head + kept || head > maxHead)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                dryDelay.pushSample (c, x[i]);
                x[i] = dryDelay.popSample (c);
            }
            continue;
        }

        float headOut[maxHead];
        for (int i = 0; i < head; ++i)
        {
            dryDelay.pushSample (c, x[i]);
            headOut[i] = dryDelay.popSample (c);
        }

        // Pushed and popped in step, as every sample is, so the read position
        // keeps its place relative to the write position.
        for (int i = numSamples - kept; i < numSamples; ++i)
        {
            dryDelay.pushSample (c, x[i]);
            dryDelay.popSample (c);
        }

        // Backwards, so each sample is read before it is overwritten.
        for (int i = numSamples - 1; i >= head; --i)
        {
            const auto v1 = x[i - whole];
            const auto v2 = x[i - whole - 1];
            x[i] = v1 + fraction * (v2 - v1);
        }

        std::copy (headOut, headOut + head, x);
    }
}

void SaturationStage::mixWithDelayedDry (juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples)
{
    // At a wet share of (almost) 1 the dry path adds nothing; only the construction value gets there.
    if (! wetMix.isSmoothing() && ! (wetMix.getTargetValue() < 0.999f))
        return;

    mixWithDryAlongRamp (block, dryBuffer, wetMix, numChannels, numSamples);
}
