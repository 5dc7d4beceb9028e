/*
 * Runs the framework's limiter arithmetic on up to two channels. update derives both compressors'
 * thresholds, ratios and ballistics coefficients, and the make-up gain, from expFactor, which
 * prepare sets from the sample rate. process sends each sample through the fixed first compressor
 * (-10 dB, 4:1, 2 ms attack, 200 ms release) and then the second, which has the user threshold and
 * release, ratio 1000 and a near-instant attack. The envelopes live in locals for the whole block.
 * It then applies the smoothed make-up gain and clips to ±1.
 */
#include "LimiterPair.h"

namespace
{
// The framework's ballistics coefficient for a time in milliseconds.
float limitedCoefficient (double expFactor, float timeMs)
{
    // Times under one microsecond give coefficient 0, so the envelope jumps straight to the input.
    // For example, at 44.1 kHz expFactor is about -0.1425, and a 2 ms attack gives exp(-0.0712),
    // about 0.931.
    return timeMs < 1.0e-3f ? 0.0f : (float) std::exp (expFactor / timeMs);
}

constexpr int maxChannels = 2;

/** One sample of both channels through one compressor, as the framework's processSample does it per channel. */
inline ChannelPair compress (ChannelPair x, ChannelPair& envelope, float threshold, float thresholdInverse,
                             float exponent, ChannelPair attack, ChannelPair release)
{
    const auto rectified = absPair (x);
    ChannelPair coefficient;
    for (int c = 0; c < 2; ++c)
        coefficient[c] = rectified[c] > envelope[c] ? attack[c] : release[c];

    // One-pole step toward the rectified input: coefficient 0 returns the input, and a coefficient
    // near 1 barely moves the envelope.
    const auto env = rectified + coefficient * (envelope - rectified);
    envelope = env;

    ChannelPair gain;
    for (int c = 0; c < 2; ++c)
        gain[c] = env[c] < threshold ? 1.0f : std::pow (env[c] * thresholdInverse, exponent);
    return gain * x;
}
} // namespace

void LimiterPair::Compressor::update (double expFactorToUse, float thresholdDbToUse, float ratio, float attackMs, float releaseMs)
{
    threshold = juce::Decibels::decibelsToGain (thresholdDbToUse, -200.0f);
    thresholdInverse = 1.0f / threshold;
    ratioInverseMinusOne = 1.0f / ratio - 1.0f;
    attackCoefficient = bothChannels (limitedCoefficient (expFactorToUse, attackMs));
    releaseCoefficient = bothChannels (limitedCoefficient (expFactorToUse, releaseMs));
}

void LimiterPair::setThreshold (float newThresholdDb)
{
    thresholdDb = newThresholdDb;
    update();
}

void LimiterPair::setRelease (float newReleaseMs)
{
    releaseTime = newReleaseMs;
    update();
}

void LimiterPair::prepare (const juce::dsp::ProcessSpec& spec)
{
    jassert (spec.sampleRate > 0 && spec.numChannels > 0 && spec.numChannels <= (juce::uint32) maxChannels);
    sampleRate = spec.sampleRate;
    // Dividing this by a time in ms gives the exponent of a one-pole coefficient; at 48 kHz it is
    // about -0.1309.
    expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
    update();
    // reset runs after update, so the smoother snaps straight to the gain update just set and
    // playback starts without a ramp.
    reset();
}

void LimiterPair::reset()
{
    firstEnvelope = secondEnvelope = bothChannels (0.0f);
    // A 1 ms linear ramp applies to later make-up changes. Resetting also sets the current gain to
    // its target.
    outputVolume.reset (sampleRate, 0.001);
}

void LimiterPair::update()
{
    first.update (expFactor, -10.0f, 4.0f, 2.0f, 200.0f);
    second.update (expFactor, thresholdDb, 1000.0f, 0.001f, releaseTime);

    const auto ratioInverse = (float) (1.0 / 4.0);
    // The make-up gain for the fixed first compressor is 10^(10·(1 - 1/4)/40) = 10^0.1875, about
    // 1.54. It is then multiplied by the inverse of the user threshold, so a -10 dB threshold adds
    // ×3.16.
    auto gain = (float) std::pow (10.0, 10.0 * (1.0 - ratioInverse) / 40.0);
    gain *= juce::Decibels::decibelsToGain (-thresholdDb, -100.0f);
    outputVolume.setTargetValue (gain);
}

void LimiterPair::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    auto& block = context.getOutputBlock();
    // Channels past the second are not compressed, but they still get the make-up gain and the
    // clip below.
    const auto numChannels = juce::jmin ((int) block.getNumChannels(), maxChannels);
    const auto numSamples = (int) block.getNumSamples();
    jassert ((int) block.getNumChannels() <= maxChannels);

    if (numChannels > 0)
    {
        float* x[maxChannels] = { block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr };
        // The envelopes are copied to locals for the loop and stored back afterwards, so they
        // carry over from block to block.
        auto env1 = firstEnvelope, env2 = secondEnvelope;

        for (int i = 0; i < numSamples; ++i)
        {
            auto v = loadPair (x, numChannels, i);
            v = compress (v, env1, first.threshold, first.thresholdInverse, first.ratioInverseMinusOne,
                          first.attackCoefficient, first.releaseCoefficient);
            v = compress (v, env2, second.threshold, second.thresholdInverse, second.ratioInverseMinusOne,
                          second.attackCoefficient, second.releaseCoefficient);
            storePair (x, numChannels, i, v);
        }
        firstEnvelope = env1;
        secondEnvelope = env2;
    }

    // The SmoothedValue overload advances the ramp across the block while scaling every channel.
    block.multiplyBy (outputVolume);

    for (size_t c = 0; c < block.getNumChannels(); ++c)
        juce::FloatVectorOperations::clip (block.getChannelPointer (c), block.getChannelPointer (c), -1.0f, 1.0f, numSamples);
}
