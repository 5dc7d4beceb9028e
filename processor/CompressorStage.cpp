/*
 * Implements the compressor as a parameter setter, a lazy coefficient update and a per-block pass.
 * setParameters stores the control values and marks the coefficients dirty only when one of them
 * changes; process recomputes them when needed. For each 64-sample stretch, process detects the
 * side-chain level, converts it to dB, computes the gain in dB, converts that to linear gains, and
 * applies gain, colour shaping and make-up. It then runs the shelf, peak and DC blocker over the
 * whole block before the dry/wet and bypass crossfades. prepare must run first: it sizes the dry
 * buffer, designs the filters and resets all state.
 */
#include "CompressorStage.h"

#include <functional>

namespace
{
constexpr float sideChainQ = 0.707f;
constexpr float shelfQ = 0.707f;
constexpr float peakQ = 0.9f;
constexpr double shelfHz = 140.0;
constexpr double peakHz = 350.0;

float clampSideChainFrequency (float hz)
{
    return juce::jlimit (20.0f, 300.0f, hz);
}

float ratioForIndex (int index)
{
    static constexpr float ratios[] = { 2.0f, 4.0f, 10.0f };
    // Out-of-range indices clamp: -1 gives 2:1 and 5 gives 10:1.
    return ratios[juce::jlimit (0, 2, index)];
}
} // namespace

void CompressorStage::setParameters (bool enabledNow, float amount, float makeup, int ratioIndex,
                                     float sideChainHz, float mixPercent)
{
    enabled = enabledNow;
    // The bypass target is set before the change check, so toggling enabled starts a fade even
    // when nothing else changed.
    bypassRamp.setTargetValue (enabledNow ? 1.0f : 0.0f);

    // Exact comparison on purpose: any change, NaN included, recomputes.
    constexpr std::equal_to<float> same {};
    if (same (amount, lastAmount) && same (makeup, lastMakeup) && same (sideChainHz, lastScHpfHz)
        && same (mixPercent, lastMixPercent) && ratioIndex == lastRatioIndex)
        return;

    lastAmount = amount;
    lastMakeup = makeup;
    lastScHpfHz = sideChainHz;
    lastMixPercent = mixPercent;
    lastRatioIndex = ratioIndex;

    makeupDb = 0.06f * makeup;
    makeupGain.setTargetValue (decibelsToGain (makeupDb));
    // Worked example, amount 50 and makeup 100: threshold -25 dB, attack 19 ms, slow give-back
    // weight 0.95, colour drive 0.55, make-up 6 dB.
    thresholdDb = -10.0f - 0.3f * amount;
    attackMs = 8.0f + 0.22f * amount;
    slowGrWeight = 0.4f + 0.011f * amount;
    colourDrive = 0.1f + 0.009f * amount;
    ratio = ratioForIndex (ratioIndex);
    scHpfHz = sideChainHz;
    // Below 20 Hz the side-chain high-pass is switched off rather than clamped; values above 300
    // Hz are clamped only when the filter is designed.
    scHpfOn = sideChainHz >= 20.0f;
    // The percentage clamps, so 150 gives fully wet and -10 gives fully dry.
    mixAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, 0.01f * mixPercent));
    coefficientsDirty = true;
}

void CompressorStage::updateCoefficients()
{
    const auto attackSeconds = (double) attackMs * 0.001;
    // An attack of zero or less gives a coefficient of 1, so the reduction jumps straight to its
    // target.
    attackCoeff = attackSeconds > 0.0 ? onePoleCoefficient (attackSeconds, sampleRate) : 1.0f;
    fastReleaseCoeff = onePoleCoefficient (0.1, sampleRate);
    slowReleaseCoeff = onePoleCoefficient (0.7, sampleRate);
    slowFollowCoeff = onePoleCoefficient (0.2, sampleRate);
    expanderRiseCoeff = onePoleCoefficient (0.05, sampleRate);
    expanderFallCoeff = onePoleCoefficient (0.005, sampleRate);
    detectorCoeff = onePoleCoefficient (0.005, sampleRate);
    // One-pole low-pass at 150 Hz that splits off the highs for the shaper; at 48 kHz it is 1 -
    // exp(-0.019635), about 0.0194.
    splitCoeff = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 150.0 / sampleRate));

    // Redesigning only after a move of more than 0.5 Hz avoids rebuilding the filter for tiny
    // changes; the new values are written into the existing coefficient object, which detectLevels
    // reads.
    if (scHpfOn && std::abs (scHpfHz - designedScHpfHz) > 0.5f)
    {
        *scHpf.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (
            sampleRate, clampSideChainFrequency (scHpfHz), sideChainQ);
        designedScHpfHz = scHpfHz;
    }

    // prepare designs both filters at 0 dB but sets designedMakeupDb to -1, so the first update
    // always redesigns them for the real make-up; later changes of 0.05 dB or less are skipped.
    if (std::abs (makeupDb - designedMakeupDb) > 0.05f)
    {
        *colourShelf.state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (
            sampleRate, capFrequencyAt (sampleRate, shelfHz), shelfQ, decibelsToGain (makeupDb));
        *colourPeak.state = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
            sampleRate, capFrequencyAt (sampleRate, peakHz), peakQ, decibelsToGain (0.45f * makeupDb));
        designedMakeupDb = makeupDb;
    }

    coefficientsDirty = false;
}

void CompressorStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    // avoidReallocating keeps the dry buffer's memory across re-prepares with the same or smaller
    // size.
    dryBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, true);

    scHpf.coefficients = juce::dsp::IIR::Coefficients<float>::makeHighPass (
        sampleRate, clampSideChainFrequency (scHpfHz), sideChainQ);
    designedScHpfHz = scHpfHz;

    // Written into the duplicators' existing shared objects: a re-prepare keeps
    // the per-channel filters, which hold on to that object.
    *colourShelf.state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (
        sampleRate, capFrequencyAt (sampleRate, shelfHz), shelfQ, 1.0f);
    *colourPeak.state = juce::dsp::IIR::ArrayCoefficients<float>::makePeakFilter (
        sampleRate, capFrequencyAt (sampleRate, peakHz), peakQ, 1.0f);
    designedMakeupDb = -1.0f;

    scHpf.reset();
    sideChainMemory.reset();
    colourShelf.prepare (spec);
    colourPeak.prepare (spec);

    bypassRamp.reset (samplesForDuration (switchFadeSeconds, sampleRate));
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);

    makeupGain.reset (sampleRate, 0.015);
    mixAmount.reset (sampleRate, 0.015);

    coefficientsDirty = true;
    // reset makes the ramps jump to their targets, and updateCoefficients then clears the dirty
    // flag that was set just above.
    reset();
    updateCoefficients();
}

void CompressorStage::reset()
{
    grDb = 0.0f;
    slowGrDb = 0.0f;
    expanderDb = 0.0f;
    meanSquare = 0.0f;

    for (int ch = 0; ch < 2; ++ch)
    {
        splitLow[ch] = 0.0f;
    }

    dcBlocker.reset();

    scHpf.reset();
    sideChainMemory.reset();
    colourShelf.reset();
    colourPeak.reset();
    for (auto& memory : colourMemories)
        memory.reset();

    // After a reset the ramps sit at their targets, so no fade plays out from stale values.
    makeupGain.setCurrentAndTargetValue (makeupGain.getTargetValue());
    mixAmount.setCurrentAndTargetValue (mixAmount.getTargetValue());
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void CompressorStage::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // Once disabled and faded out, the block passes untouched and the meter reads 0.
    if (! enabled && ! bypassRamp.isSmoothing())
    {
        gainReductionDb.store (0.0f);
        return;
    }

    if (coefficientsDirty)
        updateCoefficients();

    auto& block = context.getOutputBlock();
    const auto numSamples = (int) block.getNumSamples();
    // The per-channel state has two slots; further channels, which the
    // processor's layouts never produce, pass through.
    const auto numChannels = juce::jmin (dryBuffer.getNumChannels(), (int) block.getNumChannels(), 2);

    // The dry copy is taken before any processing, because both crossfades below blend back
    // towards it.
    copyToDryBuffer (dryBuffer, block, numChannels, numSamples);

    float* x[2] = { nullptr, nullptr };
    for (int ch = 0; ch < numChannels; ++ch)
        x[ch] = block.getChannelPointer ((size_t) ch);

    // Subtracting b = tanh(offset) makes the shaper give 0 for a zero high band, so silence picks
    // up no offset from it; at drive 0.55, k is 1.33 and the offset is 0.0825.
    const Shaper shaper { std::tanh (0.15f * colourDrive), 1.0f + 0.6f * colourDrive, 0.15f * colourDrive };
    auto peak = 0.0f;

    // A stretch at a time, in passes: each recursive part gets a tight loop of
    // its own, and the conversions between them run over the whole stretch.
    for (int start = 0; start < numSamples; start += stretchLength)
    {
        // The last stretch may be short: 150 samples run as 64, 64 and 22.
        const auto n = juce::jmin (stretchLength, numSamples - start);
        float* part[2] = { x[0] != nullptr ? x[0] + start : nullptr, x[1] != nullptr ? x[1] + start : nullptr };
        float level[stretchLength], gain[stretchLength];

        detectLevels (part, numChannels, n, level);
        levelsToDecibels (level, n);
        // The meter value is the largest reduction over all stretches of the block.
        peak = juce::jmax (peak, computeGainDb (level, n, gain));
        decibelsToGains (gain, n);
        shapeColour (part, numChannels, n, gain, shaper);
    }

    filterColourAndDc (x, numChannels, numSamples);

    // A target of 0.999 or more counts as fully wet once the ramp has ended.
    if (mixAmount.isSmoothing() || mixAmount.getTargetValue() < 0.999f)
        mixWithDryAlongRamp (block, dryBuffer, mixAmount, numChannels, numSamples);

    // This runs after the mix, so the bypass fade blends the already mixed signal with the dry
    // copy.
    if (bypassRamp.isSmoothing())
        mixWithDryAlongRamp (block, dryBuffer, bypassRamp, numChannels, numSamples);

    // Finite input near the top of the float range overflows the squared level;
    // the gain then reads as silence for ever, so the detector starts afresh.
    if (! std::isfinite (meanSquare + grDb + slowGrDb + expanderDb))
    {
        meanSquare = grDb = slowGrDb = expanderDb = 0.0f;
        scHpf.reset();
        sideChainMemory.reset();
        peak = 0.0f;
    }

    gainReductionDb.store (peak);
}

void CompressorStage::detectLevels (float* const* x, int numChannels, int n, float* rms)
{
    // At least 1, so the channel mean never divides by zero.
    const auto channelCount = (float) juce::jmax (1, numChannels);
    // The pair coefficients are rebuilt from scHpf's current set on each stretch, and only lane 0
    // is used.
    const BiquadPairCoefficients sideChain (*scHpf.coefficients);
    auto memory = sideChainMemory;

    for (int i = 0; i < n; ++i)
    {
        auto sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += x[ch][i];

        // The filter runs sample by sample and is never snapped to zero.
        auto d = sum / channelCount;
        if (scHpfOn)
            d = memory.process (bothChannels (d), sideChain)[0];

        meanSquare += (d * d - meanSquare) * detectorCoeff;
        // The 1e-9 keeps the level positive, so the log stays finite: silence gives -180 dB, which
        // levelsToDecibels floors at -100.
        rms[i] = std::sqrt (meanSquare) + 1.0e-9f;
    }

    sideChainMemory = memory;
}

void CompressorStage::levelsToDecibels (float* level, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const auto r = level[i];
        // A NaN level fails r > 0 and also lands on -100 dB.
        level[i] = r > 0.0f ? juce::jmax (20.0f * std::log10 (r), -100.0f) : -100.0f;
    }
}

float CompressorStage::computeGainDb (const float* levelDb, int n, float* gainDb)
{
    // q is the part of the overshoot removed: ratio 4 gives 0.75.
    const auto q = 1.0f - 1.0f / ratio;
    auto peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // Soft knee 6 dB wide; both pieces meet at +-3 dB.
        const auto over = levelDb[i] - thresholdDb;
        float target;
        // Threshold -25 dB and ratio 4: a level of -20 dB is 5 dB over and targets 3.75 dB of
        // reduction; at exactly the threshold the knee gives 9 x 0.75 / 12 = 0.5625 dB.
        if (over <= -3.0f)
            target = 0.0f;
        else if (over >= 3.0f)
            target = over * q;
        else
            target = (over + 3.0f) * (over + 3.0f) * q / 12.0f;

        // Attack when the reduction must grow; otherwise release fast above 4 dB of reduction and
        // slowly below it.
        const auto coeff = target > grDb ? attackCoeff
                                         : (grDb > 4.0f ? fastReleaseCoeff : slowReleaseCoeff);
        grDb += (target - grDb) * coeff;
        if (grDb < 0.0f)
            grDb = 0.0f;

        slowGrDb += (grDb - slowGrDb) * slowFollowCoeff;

        // The expander acts below -55 dB at half a dB per dB: -65 dB gives 5 dB, and the 12 dB cap
        // is reached at -79 dB.
        const auto e = -55.0f - levelDb[i];
        const auto expanderTarget = e > 0.0f ? juce::jmin (0.5f * e, 12.0f) : 0.0f;
        expanderDb += (expanderTarget - expanderDb)
                    * (expanderTarget > expanderDb ? expanderRiseCoeff : expanderFallCoeff);
        if (expanderDb < 0.0f)
            expanderDb = 0.0f;

        // Give-back minus reduction minus expander: with grDb and slowGrDb both at 6 and a weight
        // of 0.95, the gain is -0.3 dB.
        gainDb[i] = slowGrWeight * slowGrDb - grDb - expanderDb;
        peak = juce::jmax (peak, grDb);
    }

    return peak;
}

void CompressorStage::decibelsToGains (float* gain, int n)
{
    for (int i = 0; i < n; ++i)
        gain[i] = decibelsToGain (gain[i]);
}

void CompressorStage::shapeColour (float* const* x, int numChannels, int n, const float* gain, const Shaper& shaper)
{
    float w[stretchLength];
    // The make-up ramp is advanced even with no channels, so it stays in step with the elapsed
    // samples.
    takeRampValues (makeupGain, w, n);
    if (numChannels <= 0)
        return;

    // The split is the one recursive part, both channels side by side; the
    // shaper then runs over the stretch.
    float high[2][stretchLength];
    const auto coefficient = bothChannels (splitCoeff);
    auto low = ChannelPair { splitLow[0], splitLow[1] };
    for (int i = 0; i < n; ++i)
    {
        // The compressor gain is applied before the split, so x holds the gained signal and high
        // holds its part above 150 Hz.
        const auto B = bothChannels (gain[i]) * loadPair (x, numChannels, i);
        low += (B - low) * coefficient;
        const auto H = B - low;
        high[0][i] = H[0];
        high[1][i] = H[1];
        storePair (x, numChannels, i, B);
    }
    // Only the channels that ran keep their split memory; for mono, lane 1 saw zeros and is not
    // stored.
    for (int ch = 0; ch < numChannels; ++ch)
        splitLow[ch] = low[ch];

    const auto b = shaper.b, k = shaper.k, shaperOffset = shaper.offset;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* y = x[ch];
        const auto* h = high[ch];
        for (int i = 0; i < n; ++i)
            y[i] = w[i] * (y[i] + colourDrive * ((std::tanh (k * h[i] + shaperOffset) - b) / k - h[i]));
    }
}

void CompressorStage::filterColourAndDc (float* const* x, int numChannels, int numSamples)
{
    if (numChannels <= 0)
        return;

    const BiquadPairCoefficients shelf (*colourShelf.state), bell (*colourPeak.state);
    auto shelfMemory = colourMemories[0], bellMemory = colourMemories[1];
    auto dc = dcBlocker.begin();

    // Shelf, peak and DC blocker per sample, both channels side by side.
    for (int i = 0; i < numSamples; ++i)
    {
        // Shelf, then peak, then DC blocker; each reads the shared coefficient sets through the
        // pairs built above.
        const auto in = bellMemory.process (shelfMemory.process (loadPair (x, numChannels, i), shelf), bell);
        storePair (x, numChannels, i, dc.process (in));
    }

    // Memories are snapped once per block, as the framework's filter does; the DC blocker's memory
    // is not snapped.
    shelfMemory.snapToZero();
    bellMemory.snapToZero();
    colourMemories[0] = shelfMemory;
    colourMemories[1] = bellMemory;
    dcBlocker.end (dc, numChannels);
}
