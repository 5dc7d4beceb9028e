#include "CompressorStage.h"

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
    return ratios[juce::jlimit (0, 2, index)];
}
} // namespace

void CompressorStage::setParameters (bool enabledNow, float amount, float makeup, int ratioIndex,
                                     float sideChainHz, float mixPercent)
{
    enabled = enabledNow;
    bypassRamp.setTargetValue (enabledNow ? 1.0f : 0.0f);

    // Exact comparison on purpose: any change, NaN included, recomputes.
    if (amount == lastAmount && makeup == lastMakeup && sideChainHz == lastScHpfHz
        && mixPercent == lastMixPercent && ratioIndex == lastRatioIndex)
        return;

    lastAmount = amount;
    lastMakeup = makeup;
    lastScHpfHz = sideChainHz;
    lastMixPercent = mixPercent;
    lastRatioIndex = ratioIndex;

    makeupDb = 0.06f * makeup;
    makeupGain.setTargetValue (decibelsToGain (makeupDb));
    thresholdDb = -10.0f - 0.3f * amount;
    attackMs = 8.0f + 0.22f * amount;
    slowGrWeight = 0.4f + 0.011f * amount;
    colourDrive = 0.1f + 0.009f * amount;
    ratio = ratioForIndex (ratioIndex);
    scHpfHz = sideChainHz;
    scHpfOn = sideChainHz >= 20.0f;
    mixAmount.setTargetValue (juce::jlimit (0.0f, 1.0f, 0.01f * mixPercent));
    coefficientsDirty = true;
}

void CompressorStage::updateCoefficients()
{
    const auto attackSeconds = (double) attackMs * 0.001;
    attackCoeff = attackSeconds > 0.0 ? onePoleCoefficient (attackSeconds, sampleRate) : 1.0f;
    fastReleaseCoeff = onePoleCoefficient (0.1, sampleRate);
    slowReleaseCoeff = onePoleCoefficient (0.7, sampleRate);
    slowFollowCoeff = onePoleCoefficient (0.2, sampleRate);
    expanderRiseCoeff = onePoleCoefficient (0.05, sampleRate);
    expanderFallCoeff = onePoleCoefficient (0.005, sampleRate);
    detectorCoeff = onePoleCoefficient (0.005, sampleRate);
    splitCoeff = (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * 150.0 / sampleRate));

    if (scHpfOn && std::abs (scHpfHz - designedScHpfHz) > 0.5f)
    {
        *scHpf.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighPass (
            sampleRate, clampSideChainFrequency (scHpfHz), sideChainQ);
        designedScHpfHz = scHpfHz;
    }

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
    colourShelf.prepare (spec);
    colourPeak.prepare (spec);

    bypassRamp.reset (sampleRate, 0.008);
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);

    makeupGain.reset (sampleRate, 0.015);
    mixAmount.reset (sampleRate, 0.015);

    coefficientsDirty = true;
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
        dcPrevIn[ch] = 0.0f;
        dcPrevOut[ch] = 0.0f;
    }

    scHpf.reset();
    colourShelf.reset();
    colourPeak.reset();

    makeupGain.setCurrentAndTargetValue (makeupGain.getTargetValue());
    mixAmount.setCurrentAndTargetValue (mixAmount.getTargetValue());
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void CompressorStage::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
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

    copyToDryBuffer (dryBuffer, block, numChannels, numSamples);

    float* x[2] = { nullptr, nullptr };
    for (int ch = 0; ch < numChannels; ++ch)
        x[ch] = block.getChannelPointer ((size_t) ch);

    const auto b = std::tanh (0.15f * colourDrive);
    const auto k = 1.0f + 0.6f * colourDrive;
    const auto q = 1.0f - 1.0f / ratio;
    const auto shaperOffset = 0.15f * colourDrive;
    const auto channelCount = (float) juce::jmax (1, numChannels);
    auto peak = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        auto sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += x[ch][i];

        auto d = sum / channelCount;
        if (scHpfOn)
            d = scHpf.processSample (d);

        meanSquare += (d * d - meanSquare) * detectorCoeff;

        const auto r = std::sqrt (meanSquare) + 1.0e-9f;
        const auto levelDb = r > 0.0f ? juce::jmax (20.0f * std::log10 (r), -100.0f) : -100.0f;

        // Soft knee 6 dB wide; both pieces meet at +-3 dB.
        const auto over = levelDb - thresholdDb;
        float target;
        if (over <= -3.0f)
            target = 0.0f;
        else if (over >= 3.0f)
            target = over * q;
        else
            target = (over + 3.0f) * (over + 3.0f) * q / 12.0f;

        const auto coeff = target > grDb ? attackCoeff
                                         : (grDb > 4.0f ? fastReleaseCoeff : slowReleaseCoeff);
        grDb += (target - grDb) * coeff;
        if (grDb < 0.0f)
            grDb = 0.0f;

        slowGrDb += (grDb - slowGrDb) * slowFollowCoeff;

        const auto e = -55.0f - levelDb;
        const auto expanderTarget = e > 0.0f ? juce::jmin (0.5f * e, 12.0f) : 0.0f;
        expanderDb += (expanderTarget - expanderDb)
                      * (expanderTarget > expanderDb ? expanderRiseCoeff : expanderFallCoeff);
        if (expanderDb < 0.0f)
            expanderDb = 0.0f;

        const auto g = decibelsToGain (slowGrWeight * slowGrDb - grDb - expanderDb);
        const auto w = makeupGain.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto B = g * x[ch][i];
            splitLow[ch] += (B - splitLow[ch]) * splitCoeff;
            const auto H = B - splitLow[ch];
            x[ch][i] = w * (B + colourDrive * ((std::tanh (k * H + shaperOffset) - b) / k - H));
        }

        peak = juce::jmax (peak, grDb);
    }

    auto colourBlock = block.getSubsetChannelBlock (0, (size_t) numChannels);
    juce::dsp::ProcessContextReplacing<float> colourContext (colourBlock);
    colourShelf.process (colourContext);
    colourPeak.process (colourContext);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto prevIn = dcPrevIn[ch];
        auto prevOut = dcPrevOut[ch];
        auto* y = x[ch];

        for (int i = 0; i < numSamples; ++i)
        {
            const auto in = y[i];
            const auto out = in - prevIn + 0.999f * prevOut;
            prevIn = in;
            prevOut = out;
            y[i] = out;
        }

        dcPrevIn[ch] = prevIn;
        dcPrevOut[ch] = prevOut;
    }

    // A target of 0.999 or more counts as fully wet once the ramp has ended.
    if (mixAmount.isSmoothing() || mixAmount.getTargetValue() < 0.999f)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto m = mixAmount.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                x[ch][i] = (1.0f - m) * dryBuffer.getSample (ch, i) + m * x[ch][i];
        }
    }

    if (bypassRamp.isSmoothing())
        applyBypassCrossfade (block, dryBuffer, bypassRamp, numChannels, numSamples);

    // Finite input near the top of the float range overflows the squared level;
    // the gain then reads as silence for ever, so the detector starts afresh.
    if (! std::isfinite (meanSquare + grDb + slowGrDb + expanderDb))
    {
        meanSquare = grDb = slowGrDb = expanderDb = 0.0f;
        scHpf.reset();
        peak = 0.0f;
    }

    gainReductionDb.store (peak);
}
