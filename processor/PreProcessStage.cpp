/*
 * Measures the mean of the channels through a low-pass detector, a high-pass detector and a
 * full-band mean square. When the lows or highs sit well under the full level, it sets targets for
 * a low-shelf boost and an exciter amount. Each block runs measure, then decide, then steps both
 * glides once, redesigns the shelf if it has moved, and filters in shelveAndExcite. The filter
 * objects only hold coefficients; the BiquadPairState memories carry the filter state between
 * blocks. prepare must run first.
 */
#include "PreProcessStage.h"

namespace
{
constexpr float maxShelfDb = 4.0f;
constexpr float maxExciterAmount = 0.7f;
constexpr float levelFloor = 1.0e-12f;
constexpr float gateDb = -45.0f;
constexpr float shelfRedesignDb = 0.1f;

float levelDb (float meanSquare)
{
    // The floor keeps silence finite: a mean square of 0 gives −120 dB rather than minus infinity.
    return 10.0f * std::log10 (meanSquare + levelFloor);
}
} // namespace

void PreProcessStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Set first, because setLowShelfGain below designs its filter from it.
    sampleRate = spec.sampleRate;

    lowDetector.coefficients = Coefficients::makeLowPass (sampleRate, capFrequencyAt (sampleRate, 250.0), 0.707f);
    highDetector.coefficients = Coefficients::makeHighPass (sampleRate, capFrequencyAt (sampleRate, 6000.0), 0.707f);
    lowDetector.reset();
    highDetector.reset();

    *exciterBandPass.state = Maker::makeBandPass (sampleRate, capFrequencyAt (sampleRate, 2500.0), 0.8f);
    *exciterHighPass.state = Maker::makeHighPass (sampleRate, capFrequencyAt (sampleRate, 5500.0), 0.707f);
    *exciterLowPass.state = Maker::makeLowPass (sampleRate, capFrequencyAt (sampleRate, 13000.0), 0.707f);

    // Gives the shelf a 0 dB design and sets appliedShelfDb to 0 before any block runs.
    setLowShelfGain (0.0f);

    lowShelf.prepare (spec);
    exciterBandPass.prepare (spec);
    exciterHighPass.prepare (spec);
    exciterLowPass.prepare (spec);
    resetMemories();

    detectorCoeff = onePoleCoefficient (0.03, sampleRate);

    const auto glideSteps = samplesForDuration (1.2, sampleRate);
    shelfGainDb.reset (glideSteps);
    shelfGainDb.setCurrentAndTargetValue (0.0f);
    exciterAmount.reset (glideSteps);
    exciterAmount.setCurrentAndTargetValue (0.0f);

    // A block size of 0 (or one wrapped from a negative value) still gets room for one-sample chunks.
    const auto blockSize = juce::jmax (1, (int) spec.maximumBlockSize);
    exciterBuffer.setSize ((int) spec.numChannels, blockSize, false, false, true);
    dryBuffer.setSize ((int) spec.numChannels, blockSize, false, false, true);

    bypassRamp.reset (samplesForDuration (switchFadeSeconds, sampleRate));
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);

    reset();
}

void PreProcessStage::reset()
{
    lowDetector.reset();
    highDetector.reset();
    lowShelf.reset();
    exciterBandPass.reset();
    exciterHighPass.reset();
    exciterLowPass.reset();
    resetMemories();

    // Starting at 1e-9, about −90 dB, keeps decide under its −45 dB gate until real signal has
    // built up the averages.
    lowMeanSquare = 1.0e-9f;
    highMeanSquare = 1.0e-9f;
    fullMeanSquare = 1.0e-9f;

    shelfGainDb.setCurrentAndTargetValue (0.0f);
    exciterAmount.setCurrentAndTargetValue (0.0f);
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void PreProcessStage::resetMemories()
{
    detectorMemory.reset();
    shelfMemory.reset();
    for (auto& memory : exciterMemories)
        memory.reset();
}

void PreProcessStage::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    bypassRamp.setTargetValue (enabled ? 1.0f : 0.0f);
}

void PreProcessStage::setLowShelfGain (float gainDb)
{
    // Negative requests become 0 dB and anything above 4 dB is capped, so the shelf only ever
    // boosts. appliedShelfDb records the clamped value that process compares against.
    const auto g = gainDb < 0.0f ? 0.0f : juce::jmin (gainDb, maxShelfDb);
    *lowShelf.state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (
        sampleRate, capFrequencyAt (sampleRate, 120.0), 0.707f, decibelsToGain (g));
    appliedShelfDb = g;
}

void PreProcessStage::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    // While disabled with the fade finished, the block passes untouched and the averages stop
    // updating. Decisions resume from the held state once the stage is re-enabled.
    if (! enabled && ! bypassRamp.isSmoothing())
        return;

    auto block = context.getOutputBlock();
    const auto numChannels = juce::jmin (dryBuffer.getNumChannels(), (int) block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();

    copyToDryBuffer (dryBuffer, block, numChannels, numSamples);
    // The exciter reads this second copy of the input and writes its output back over it, which
    // leaves dryBuffer intact for the crossfade.
    copyToDryBuffer (exciterBuffer, block, numChannels, numSamples);

    measure (block, numChannels, numSamples);
    decide();

    // Whole-block steps: the shelf is redesigned at most once per block.
    const auto shelfDb = shelfGainDb.skip (numSamples);
    const auto amount = exciterAmount.skip (numSamples);

    // The glide's small steps are held back until they differ from the current design by more than
    // 0.1 dB, which limits how often coefficients are recalculated.
    if (std::abs (shelfDb - appliedShelfDb) > shelfRedesignDb)
        setLowShelfGain (shelfDb);

    shelveAndExcite (block, numChannels, numSamples, amount);

    if (bypassRamp.isSmoothing())
        mixWithDryAlongRamp (block, dryBuffer, bypassRamp, numChannels, numSamples);
}

void PreProcessStage::measure (const juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples)
{
    // One measurement on the channel mean, so both channels always get the same decision.
    const auto divisor = (float) juce::jmax (1, numChannels);
    const auto c = detectorCoeff;
    const auto pairC = bothChannels (c);
    const BiquadPairCoefficients detectors (*lowDetector.coefficients, *highDetector.coefficients);
    auto memory = detectorMemory;
    auto full = fullMeanSquare;
    auto lowHigh = ChannelPair { lowMeanSquare, highMeanSquare };

    for (int i = 0; i < numSamples; ++i)
    {
        auto sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += block.getChannelPointer ((size_t) ch)[i];

        // Both detectors run sample by sample and are never snapped to zero.
        const auto d = sum / divisor;
        const auto bands = memory.process (bothChannels (d), detectors);

        // One-pole averages of the squared mean and of each detector band all use the same
        // coefficient, so the three levels compare directly in decibels.
        full += (d * d - full) * c;
        lowHigh += (bands * bands - lowHigh) * pairC;
    }

    detectorMemory = memory;
    fullMeanSquare = full;
    lowMeanSquare = lowHigh[0];
    highMeanSquare = lowHigh[1];
}

void PreProcessStage::decide()
{
    // Quiet material says little about the balance: keep the last decisions.
    const auto fullDb = levelDb (fullMeanSquare);
    // The comparison is negated so that a NaN level also counts as quiet.
    if (! (fullDb > gateDb))
        return;

    const auto lowRel = levelDb (lowMeanSquare) - fullDb;
    const auto highRel = levelDb (highMeanSquare) - fullDb;

    // Lows 14 dB under the full level give −10 − (−14) = 4 dB, which is the cap. Lows 12 dB under
    // give 2 dB, and lows 10 dB or less under give 0.
    shelfGainDb.setTargetValue (juce::jlimit (0.0f, maxShelfDb, -10.0f - lowRel));
    // Highs map the same way onto 0 to 12 dB, then scale to 0 to 0.7. Highs 16 dB under give 6 /
    // 12 × 0.7 = 0.35.
    exciterAmount.setTargetValue (juce::jlimit (0.0f, 12.0f, -10.0f - highRel) / 12.0f * maxExciterAmount);
}

void PreProcessStage::shelveAndExcite (juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples, float amount)
{
    // The exciter runs on every channel of its buffer, the shelf on the block's,
    // which are never more.
    const auto exciterChannels = juce::jmin (exciterBuffer.getNumChannels(), 2);
    // channels can be 0 while exciterChannels is not. In that case the exciter memories still
    // advance, but nothing is written to the block.
    const auto channels = juce::jmin (numChannels, exciterChannels);
    if (exciterChannels <= 0)
        return;

    float* x[2] = { nullptr, nullptr };
    for (int ch = 0; ch < channels; ++ch)
        x[ch] = block.getChannelPointer ((size_t) ch);
    auto* const* e = exciterBuffer.getArrayOfWritePointers();

    const BiquadPairCoefficients shelf (*lowShelf.state), bandPass (*exciterBandPass.state),
        highPass (*exciterHighPass.state), lowPass (*exciterLowPass.state);
    const auto gain = bothChannels (amount);
    auto shelfState = shelfMemory, bandState = exciterMemories[0], highState = exciterMemories[1],
         lowState = exciterMemories[2];

    for (int i = 0; i < numSamples; ++i)
    {
        // Full-wave rectifying the 2.5 kHz band creates the harmonics that the next two filters keep.
        const auto band = absPair (bandState.process (loadPair (e, exciterChannels, i), bandPass));
        const auto excitement = lowState.process (highState.process (band, highPass), lowPass);
        storePair (e, exciterChannels, i, excitement);

        if (channels > 0)
            storePair (x, channels, i, shelfState.process (loadPair (x, channels, i), shelf) + excitement * gain);
    }

    for (auto* state : { &shelfState, &bandState, &highState, &lowState })
        state->snapToZero();
    shelfMemory = shelfState;
    exciterMemories[0] = bandState;
    exciterMemories[1] = highState;
    exciterMemories[2] = lowState;
}
