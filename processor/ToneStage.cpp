/*
 * Designs the tilt equaliser's seven biquad coefficient sets and runs them as one cascade over at
 * most two channels. setParameters only marks the design dirty, and process redesigns on its next
 * call. process then saves the input as dry, filters through processBiquadCascade with
 * bandMemories, and blends with the dry copy while bypassRamp fades. prepare must come first,
 * since it designs for the sample rate and sizes the dry buffer.
 */
#include "ToneStage.h"

namespace
{
// Gains in dB at tilt 0 / 25 / 50 / 75 / 100.
constexpr float lowShelfGains[5] { 12.0f, 7.0f, 1.0f, -4.0f, -8.0f };
constexpr float peak220Gains[5] { -6.0f, -4.0f, -1.5f, -1.5f, -1.5f };
constexpr float peak500Gains[5] { 0.0f, 0.0f, 0.0f, 0.7f, 2.0f };
constexpr float peak2700Gains[5] { 1.5f, 2.2f, 3.0f, 4.5f, 6.0f };
constexpr float peak6500Gains[5] { 0.0f, 0.0f, -0.7f, -2.5f, -4.0f };
constexpr float highShelfGains[5] { -8.0f, -3.0f, 1.0f, 6.0f, 11.0f };

// A tilt move must exceed this to mark the design dirty; smaller moves keep the current
// coefficients.
constexpr float tiltThreshold = 0.0001f;
} // namespace

void ToneStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // Forced so that the design follows a new sample rate even when tilt is unchanged.
    coefficientsDirty = true;
    updateCoefficients();

    highPass.prepare (spec);
    lowShelf.prepare (spec);
    peak220.prepare (spec);
    peak500.prepare (spec);
    peak2700.prepare (spec);
    peak6500.prepare (spec);
    highShelf.prepare (spec);
    for (auto& memory : bandMemories)
        memory.reset();

    // A block size of 0 (or one wrapped from a negative value) still gets room for one-sample chunks.
    dryBuffer.setSize ((int) spec.numChannels, juce::jmax (1, (int) spec.maximumBlockSize), false, false, true);

    // At 44100 Hz the 8 ms fade is floor(352.8) = 352 samples.
    bypassRamp.reset (samplesForDuration (switchFadeSeconds, sampleRate));
    // Starts at the switch position, so preparing never fades.
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void ToneStage::reset()
{
    highPass.reset();
    lowShelf.reset();
    peak220.reset();
    peak500.reset();
    peak2700.reset();
    peak6500.reset();
    highShelf.reset();
    for (auto& memory : bandMemories)
        memory.reset();
    // Jumps to the switch position, cutting short any fade in progress.
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void ToneStage::setParameters (float newTilt, bool shouldBeEnabled)
{
    if (std::abs (newTilt - tilt) > tiltThreshold)
    {
        tilt = newTilt;
        coefficientsDirty = true;
    }

    enabled = shouldBeEnabled;
    // A changed target starts a fade; process keeps filtering until the fade ends, even after
    // switching off.
    bypassRamp.setTargetValue (enabled ? 1.0f : 0.0f);
}

void ToneStage::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // Work is skipped only once the stage is off and fully faded out, because during a fade-out
    // the filtered signal is still needed for the blend.
    if (! enabled && ! bypassRamp.isSmoothing())
        return;

    // Designed here rather than in the setter so a tilt moved while the stage is out costs nothing.
    if (coefficientsDirty)
        updateCoefficients();

    auto block = context.getOutputBlock();
    const auto numChannels = juce::jmin (dryBuffer.getNumChannels(), (int) block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();

    // Copied before filtering so that the fade can blend against the untouched input.
    copyToDryBuffer (dryBuffer, block, numChannels, numSamples);

    // Mono and stereo are the only layouts; further channels would pass unfiltered.
    const BiquadPairCoefficients bands[7] { BiquadPairCoefficients (*highPass.state), BiquadPairCoefficients (*lowShelf.state),
                                            BiquadPairCoefficients (*peak220.state), BiquadPairCoefficients (*peak500.state),
                                            BiquadPairCoefficients (*peak2700.state), BiquadPairCoefficients (*peak6500.state),
                                            BiquadPairCoefficients (*highShelf.state) };
    float* channels[2] = { nullptr, nullptr };
    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
        channels[c] = block.getChannelPointer ((size_t) c);
    processBiquadCascade (channels, juce::jmin (numChannels, 2), numSamples, bands, bandMemories);

    // Without a fade, the filtered block is the output as it stands.
    if (bypassRamp.isSmoothing())
        mixWithDryAlongRamp (block, dryBuffer, bypassRamp, numChannels, numSamples);
}

float ToneStage::interpolateBandGain (float tilt, const float (&gains)[5])
{
    float x = 0.0f;
    int i = 0;

    // Negative tilt reads the tilt-0 gain. Example: tilt 60 gives x = 2.4 and i = 2, so the low
    // shelf is 1 + (-4 - 1) x 0.4 = -1 dB.
    if (! (tilt < 0.0f))
    {
        x = juce::jmin (100.0f, tilt) / 25.0f;
        // Clamping i to 3 keeps i + 1 in range: tilt 100 gives x = 4, i = 3 and a weight of 1,
        // which yields exactly gains[4].
        i = juce::jlimit (0, 3, (int) x);
    }

    return gains[i] + (gains[i + 1] - gains[i]) * (x - (float) i);
}

void ToneStage::updateCoefficients()
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;

    // At 22050 Hz the 11 kHz high shelf is pulled down to 9922.5 Hz.
    const auto limit = 0.45 * sampleRate;
    const auto capFrequency = [limit] (double frequency) { return (float) juce::jmin (limit, frequency); };

    *highPass.state = Maker::makeHighPass (sampleRate, capFrequency (45.0), 0.707f);

    const auto t = tilt;
    const auto lowShelfGain = decibelsToGain (interpolateBandGain (t, lowShelfGains));
    const auto peak220Gain = decibelsToGain (interpolateBandGain (t, peak220Gains));
    const auto peak500Gain = decibelsToGain (interpolateBandGain (t, peak500Gains));
    const auto peak2700Gain = decibelsToGain (interpolateBandGain (t, peak2700Gains));
    const auto peak6500Gain = decibelsToGain (interpolateBandGain (t, peak6500Gains));
    const auto highShelfGain = decibelsToGain (interpolateBandGain (t, highShelfGains));

    *lowShelf.state = Maker::makeLowShelf (sampleRate, capFrequency (110.0), 0.9f, lowShelfGain);
    *peak220.state = Maker::makePeakFilter (sampleRate, capFrequency (220.0), 1.2f, peak220Gain);
    *peak500.state = Maker::makePeakFilter (sampleRate, capFrequency (500.0), 1.0f, peak500Gain);
    *peak2700.state = Maker::makePeakFilter (sampleRate, capFrequency (2700.0), 1.0f, peak2700Gain);
    *peak6500.state = Maker::makePeakFilter (sampleRate, capFrequency (6500.0), 2.0f, peak6500Gain);
    *highShelf.state = Maker::makeHighShelf (sampleRate, capFrequency (11000.0), 0.9f, highShelfGain);

    coefficientsDirty = false;
}
