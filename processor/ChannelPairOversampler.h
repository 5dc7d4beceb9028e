#pragma once

#include "HalfBandPairStage.h"

/** The framework's 4x polyphase IIR half-band oversampler (two 2x stages, as
    juce::dsp::Oversampling builds them for filterHalfBandPolyphaseIIR without
    integer latency) for one or two channels at once, giving the same samples. */
class ChannelPairOversampler
{
public:
    explicit ChannelPairOversampler (bool isMaximumQuality);

    /** Allocates for blocks of up to maximumBlockSize samples of one or two channels. */
    void prepare (int numChannels, int maximumBlockSize);
    void reset();

    /** The input at four times the rate, in a block of the oversampler's own. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<const float>& input);

    /** The four-times-rate block back down into output (as many samples as the last input). */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output);

    static constexpr int factor = 4;

private:
    HalfBandPairStage first, second;
    std::vector<ChannelPair> twiceRate;
    juce::AudioBuffer<float> fourTimesRate;
};
