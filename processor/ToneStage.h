#pragma once

#include "ChannelPairBiquad.h"
#include "StageConventions.h"

/** One-knob tilt equaliser: a fixed 45 Hz high-pass and six bands whose gains follow the tilt. */
class ToneStage
{
public:
    using Filter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void setParameters (float newTilt, bool shouldBeEnabled);
    void process (const juce::dsp::ProcessContextReplacing<float>& context);

    /** Band gain in dB at the given tilt, from the band's gains at tilt 0, 25, 50, 75 and 100. */
    static float interpolateBandGain (float tilt, const float (&gains)[5]);

    double sampleRate = 44100.0;
    // Held only for their coefficient sets: bandMemories run all seven.
    Filter highPass;
    Filter lowShelf;
    Filter peak220;
    Filter peak500;
    Filter peak2700;
    Filter peak6500;
    Filter highShelf;
    float tilt = 50.0f;
    bool enabled = true;
    bool coefficientsDirty = true;
    LinearRamp bypassRamp;
    juce::AudioBuffer<float> dryBuffer;

    /** The seven filters' memories for the first two channels, in filter order:
        the shared coefficient sets above drive them, all bands per sample. */
    BiquadPairState bandMemories[7];

private:
    void updateCoefficients();
};
