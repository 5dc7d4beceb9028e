/*
 * Applies the output gain to every block. While the limiter is on or still fading, it also limits
 * the block, hard-clips it at the ceiling and crossfades it with a dry copy. setParameters feeds
 * the gain, the limiter threshold, the clip level and the switch ramp. prepare must run before
 * process so that the dry buffer and the ramp length exist.
 */
#include "OutputStage.h"

void OutputStage::setParameters (float gainDb, bool limiterOn, float ceilingDb)
{
    gain.setGainDecibels (gainDb);
    limiterEnabled = limiterOn;
    // The clip level and the limiter threshold come from the same ceiling. At the default of −1 dB
    // the clip sits at about 0.891.
    ceilingGain = decibelsToGain (ceilingDb);
    limiter.setThreshold (ceilingDb);
    bypassRamp.setTargetValue (limiterOn ? 1.0f : 0.0f);
}

void OutputStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    gain.prepare (spec);
    gain.setRampDurationSeconds (0.02);
    limiter.prepare (spec);
    limiter.setRelease (100.0f);

    dryBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, true);
    bypassRamp.reset (samplesForDuration (switchFadeSeconds, spec.sampleRate));
    bypassRamp.setCurrentAndTargetValue (limiterEnabled ? 1.0f : 0.0f);

    // Runs last, so the gain and the limiter start the stream from cleared state.
    reset();
}

void OutputStage::reset()
{
    gain.reset();
    limiter.reset();
    bypassRamp.setCurrentAndTargetValue (limiterEnabled ? 1.0f : 0.0f);
}

void OutputStage::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // The gain is outside the switch: it applies whether or not the limiter runs.
    gain.process (context);

    // When the limiter is off and its fade has ended, the block leaves with the gain alone.
    if (! limiterEnabled && ! bypassRamp.isSmoothing())
        return;

    auto& block = context.getOutputBlock();
    // Block channels beyond the dry buffer's count are neither clipped nor crossfaded.
    const auto numChannels = juce::jmin (dryBuffer.getNumChannels(), (int) block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();

    copyToDryBuffer (dryBuffer, block, numChannels, numSamples);

    limiter.process (context);

    // The limiter's own make-up can push loud material up to its clip at 1,
    // so the ceiling is enforced here.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = block.getChannelPointer ((size_t) c);
        for (int i = 0; i < numSamples; ++i)
            x[i] = x[i] < -ceilingGain ? -ceilingGain : (x[i] > ceilingGain ? ceilingGain : x[i]);
    }

    if (bypassRamp.isSmoothing())
        mixWithDryAlongRamp (block, dryBuffer, bypassRamp, numChannels, numSamples);
}
