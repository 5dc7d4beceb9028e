#pragma once

#include "ChannelPairBiquad.h"
#include "StageConventions.h"

/** Listens to its own input and, when the lows or highs lie well under the full-band level,
    raises a 120 Hz shelf or adds rectified high-frequency content, gliding over 1.2 s. */
class PreProcessStage
{
public:
    using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void setEnabled (bool shouldBeEnabled);
    void setLowShelfGain (float gainDb);
    void process (const juce::dsp::ProcessContextReplacing<float>& context);

    double sampleRate = 44100.0;
    bool enabled = false;
    // These two and the four filters below are held only for their coefficient sets:
    // detectorMemory, shelfMemory and exciterMemories run them.
    juce::dsp::IIR::Filter<float> lowDetector;
    juce::dsp::IIR::Filter<float> highDetector;
    float lowMeanSquare = 1.0e-9f;
    float highMeanSquare = 1.0e-9f;
    float fullMeanSquare = 1.0e-9f;
    float detectorCoeff = 0.0f;
    Filter lowShelf;
    Filter exciterBandPass;
    Filter exciterHighPass;
    Filter exciterLowPass;
    LinearRamp shelfGainDb;
    LinearRamp exciterAmount;
    float appliedShelfDb = -1.0f;
    juce::AudioBuffer<float> exciterBuffer;
    juce::AudioBuffer<float> dryBuffer;
    LinearRamp bypassRamp;

    /** The filters' memories, driven by their coefficient sets above: the two
        detectors side by side on the channel mean (low, high), and the shelf
        and the three exciter filters for the first two channels. */
    BiquadPairState detectorMemory;
    BiquadPairState shelfMemory;
    BiquadPairState exciterMemories[3];

private:
    void resetMemories();
    void measure (const juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples);
    void decide();
    void shelveAndExcite (juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples, float amount);
};
