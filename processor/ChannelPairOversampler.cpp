/*
 * Upsamples one or two channels by four through two 2x half-band stages and brings them back down,
 * with both channels carried in the lanes of one ChannelPair. Going up, the first stage writes the
 * twiceRate pairs and the second stage fills fourTimesRate; going down, the stages run in reverse
 * order through the same twiceRate buffer. prepare must size both buffers before either direction
 * runs. processSamplesDown reads whatever fourTimesRate holds, normally the block handed out by
 * the last processSamplesUp.
 */
#include "ChannelPairOversampler.h"

namespace
{
// The framework's design arguments for 2x stage n of its polyphase IIR oversampler.
HalfBandPairStage designStage (bool isMaximumQuality, int n)
{
    // The first stage, at the base rate, gets half the transition width; at maximum quality the up
    // widths are 0.05 for stage 0 and 0.10 for stage 1.
    const auto twUp = (isMaximumQuality ? 0.10f : 0.12f) * (n == 0 ? 0.5f : 1.0f);
    const auto twDown = (isMaximumQuality ? 0.12f : 0.15f) * (n == 0 ? 0.5f : 1.0f);

    const auto gaindBStartUp = (isMaximumQuality ? -90.0f : -70.0f);
    const auto gaindBStartDown = (isMaximumQuality ? -75.0f : -60.0f);
    const auto gaindBFactorUp = (isMaximumQuality ? 10.0f : 8.0f);
    const auto gaindBFactorDown = (isMaximumQuality ? 10.0f : 8.0f);

    // Attenuation falls by the factor per stage: at maximum quality the up stages get -90 dB and
    // -80 dB.
    return HalfBandPairStage (twUp, gaindBStartUp + gaindBFactorUp * (float) n,
                              twDown, gaindBStartDown + gaindBFactorDown * (float) n);
}

constexpr int maxChannels = 2;
} // namespace

ChannelPairOversampler::ChannelPairOversampler (bool isMaximumQuality)
    : first (designStage (isMaximumQuality, 0)),
      second (designStage (isMaximumQuality, 1))
{
}

void ChannelPairOversampler::prepare (int numChannels, int maximumBlockSize)
{
    jassert (numChannels >= 1 && numChannels <= maxChannels);
    // Release builds clamp a channel count outside 1 to 2 instead of stopping on it.
    const auto channels = juce::jlimit (1, maxChannels, numChannels);
    const auto samples = juce::jmax (1, maximumBlockSize);

    // One pair vector serves both channels, sized for twice the largest block.
    twiceRate.assign ((size_t) (2 * samples), bothChannels (0.0f));
    fourTimesRate.setSize (channels, factor * samples, false, true, false);
    reset();
}

void ChannelPairOversampler::reset()
{
    first.reset();
    second.reset();
}

juce::dsp::AudioBlock<float> ChannelPairOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& input)
{
    // Channels beyond the prepared count are ignored, so a buffer prepared for mono processes only
    // the first channel.
    const auto numChannels = juce::jmin ((int) input.getNumChannels(), fourTimesRate.getNumChannels());
    const auto numSamples = (int) input.getNumSamples();
    jassert (factor * numSamples <= fourTimesRate.getNumSamples());

    // For mono the second pointer is null, and loadPair never reads it because it checks
    // numChannels.
    const float* in[maxChannels] = { input.getChannelPointer (0), numChannels > 1 ? input.getChannelPointer (1) : nullptr };
    auto* twice = twiceRate.data();
    auto* const* out = fourTimesRate.getArrayOfWritePointers();

    // numSamples pairs become 2 x numSamples in twiceRate, then 4 x numSamples in fourTimesRate.
    first.processUp (
        numSamples,
        [&] (int i) { return loadPair (in, numChannels, i); },
        [&] (int i, ChannelPair x) { twice[i] = x; });
    second.processUp (
        2 * numSamples,
        [&] (int i) { return twice[i]; },
        [&] (int i, ChannelPair x) { storePair (out, numChannels, i, x); });

    // The block is a view of the oversampler's own buffer; the next processSamplesUp or prepare
    // overwrites it.
    return juce::dsp::AudioBlock<float> (fourTimesRate).getSubsetChannelBlock (0, (size_t) numChannels).getSubBlock (0, (size_t) (factor * numSamples));
}

void ChannelPairOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output)
{
    const auto numChannels = juce::jmin ((int) output.getNumChannels(), fourTimesRate.getNumChannels());
    const auto numSamples = (int) output.getNumSamples();
    jassert (factor * numSamples <= fourTimesRate.getNumSamples());

    const auto* const* in = fourTimesRate.getArrayOfReadPointers();
    auto* twice = twiceRate.data();
    float* out[maxChannels] = { output.getChannelPointer (0), numChannels > 1 ? output.getChannelPointer (1) : nullptr };

    // The order is reversed: the second stage takes 4 x numSamples down to 2 x numSamples, then
    // the first stage produces numSamples.
    second.processDown (
        2 * numSamples,
        [&] (int i) { return loadPair (in, numChannels, i); },
        [&] (int i, ChannelPair x) { twice[i] = x; });
    first.processDown (
        numSamples,
        [&] (int i) { return twice[i]; },
        [&] (int i, ChannelPair x) { storePair (out, numChannels, i, x); });
}
