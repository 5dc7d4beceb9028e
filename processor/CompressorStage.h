#pragma once

#include "ChannelPairBiquad.h"
#include "DcBlocker.h"
#include "StageConventions.h"

#include <atomic>

/** Feed-forward compressor, stereo-linked on the channel mean, with a soft
    knee, programme-dependent release, partial give-back of the slow gain
    reduction, a downward expander, make-up with low colour, a tanh colour
    shaper above 150 Hz, a DC blocker and a dry/wet mix. */
class CompressorStage
{
public:
    using Duplicated = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

    void setParameters (bool enabled, float amount, float makeup, int ratioIndex, float scHpfHz, float mixPercent);
    void updateCoefficients();
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::ProcessContextReplacing<float>& context);

    double sampleRate = 44100.0;
    bool enabled = true;
    float thresholdDb = -16.0f;
    float ratio = 2.0f;
    float attackMs = 6.0f;
    float slowGrWeight = 0.5f;
    float scHpfHz = 80.0f;
    bool scHpfOn = true;
    float colourDrive = 0.35f;
    float makeupDb = 0.0f;
    float designedMakeupDb = -1.0f;
    // Held only for its coefficient set (and colourPeak for its): colourMemories run both.
    Duplicated colourShelf;
    Duplicated colourPeak;
    LinearRamp makeupGain { 1.0f };
    LinearRamp mixAmount { 1.0f };
    float lastAmount = -1.0f, lastMakeup = -1.0f, lastScHpfHz = -1.0f, lastMixPercent = -1.0f;
    int lastRatioIndex = -1;
    float attackCoeff = 0.0f, fastReleaseCoeff = 0.0f, slowReleaseCoeff = 0.0f, slowFollowCoeff = 0.0f,
          expanderRiseCoeff = 0.0f, expanderFallCoeff = 0.0f, detectorCoeff = 0.0f, splitCoeff = 0.0f;
    bool coefficientsDirty = true;
    float designedScHpfHz = -1.0f;
    float grDb = 0.0f;
    float slowGrDb = 0.0f;
    float expanderDb = 0.0f;
    float meanSquare = 0.0f;
    float splitLow[2] = { 0.0f, 0.0f };
    DcBlocker dcBlocker;
    juce::dsp::IIR::Filter<float> scHpf; // held only for its coefficient set: sideChainMemory runs it
    LinearRamp bypassRamp { 0.0f };
    juce::AudioBuffer<float> dryBuffer;

    /** Largest gain reduction of the last processed block, for the meter thread. */
    std::atomic<float> gainReductionDb { 0.0f };

    /** The colour shelf's and peak's memories for the first two channels: their
        shared coefficient sets drive them, both filters per sample. */
    BiquadPairState colourMemories[2];

    /** The side-chain high-pass's memory (first lane), driven by scHpf's coefficients. */
    BiquadPairState sideChainMemory;

private:
    static constexpr int stretchLength = 64;

    /** The colour shaper's constants, once per call: tanh(0.15 drive), 1 + 0.6 drive, 0.15 drive. */
    struct Shaper
    {
        float b, k, offset;
    };

    /** Side-chain mean, its filter and mean square, per sample; the RMS level plus 1e-9 out. */
    void detectLevels (float* const* x, int numChannels, int n, float* rms);
    /** RMS levels to dB, floored at -100, in place. */
    static void levelsToDecibels (float* level, int n);
    /** Gain computer, release, slow follower and expander, per sample; the gain in dB out.
        Returns the largest gain reduction reached. */
    float computeGainDb (const float* levelDb, int n, float* gainDb);
    /** Gains in dB to factors, in place (0 at -100 dB and below). */
    static void decibelsToGains (float* gain, int n);
    /** Applies the gain, splits off the highs, shapes them and applies the make-up. */
    void shapeColour (float* const* x, int numChannels, int n, const float* gain, const Shaper& shaper);
    /** Colour shelf, colour peak and DC blocker over the block. */
    void filterColourAndDc (float* const* x, int numChannels, int numSamples);
};
