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
    return 10.0f * std::log10 (meanSquare + levelFloor);
}
} // namespace

void PreProcessStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    sampleRate = spec.sampleRate;

    lowDetector.coefficients = Coefficients::makeLowPass (sampleRate, capFrequencyAt (sampleRate, 250.0), 0.707f);
    highDetector.coefficients = Coefficients::makeHighPass (sampleRate, capFrequencyAt (sampleRate, 6000.0), 0.707f);
    lowDetector.reset();
    highDetector.reset();

    *exciterBandPass.state = Maker::makeBandPass (sampleRate, capFrequencyAt (sampleRate, 2500.0), 0.8f);
    *exciterHighPass.state = Maker::makeHighPass (sampleRate, capFrequencyAt (sampleRate, 5500.0), 0.707f);
    *exciterLowPass.state = Maker::makeLowPass (sampleRate, capFrequencyAt (sampleRate, 13000.0), 0.707f);

    setLowShelfGain (0.0f);

    lowShelf.prepare (spec);
    exciterBandPass.prepare (spec);
    exciterHighPass.prepare (spec);
    exciterLowPass.prepare (spec);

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

    bypassRamp.reset (samplesForDuration (0.008, sampleRate));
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

    lowMeanSquare = 1.0e-9f;
    highMeanSquare = 1.0e-9f;
    fullMeanSquare = 1.0e-9f;

    shelfGainDb.setCurrentAndTargetValue (0.0f);
    exciterAmount.setCurrentAndTargetValue (0.0f);
    bypassRamp.setCurrentAndTargetValue (enabled ? 1.0f : 0.0f);
}

void PreProcessStage::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    bypassRamp.setTargetValue (enabled ? 1.0f : 0.0f);
}

void PreProcessStage::setLowShelfGain (float gainDb)
{
    const auto g = gainDb < 0.0f ? 0.0f : juce::jmin (gainDb, maxShelfDb);
    *lowShelf.state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowShelf (
        sampleRate, capFrequencyAt (sampleRate, 120.0), 0.707f, decibelsToGain (g));
    appliedShelfDb = g;
}

void PreProcessStage::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    if (! enabled && ! bypassRamp.isSmoothing())
        return;

    auto block = context.getOutputBlock();
    const auto numChannels = juce::jmin (dryBuffer.getNumChannels(), (int) block.getNumChannels());
    const auto numSamples = (int) block.getNumSamples();

    copyToDryBuffer (dryBuffer, block, numChannels, numSamples);
    copyToDryBuffer (exciterBuffer, block, numChannels, numSamples);

    measure (block, numChannels, numSamples);
    decide();

    // Whole-block steps: the shelf is redesigned at most once per block.
    const auto shelfDb = shelfGainDb.skip (numSamples);
    const auto amount = exciterAmount.skip (numSamples);

    if (std::abs (shelfDb - appliedShelfDb) > shelfRedesignDb)
        setLowShelfGain (shelfDb);

    auto channels = numChannels == (int) block.getNumChannels()
                        ? block
                        : block.getSubsetChannelBlock (0, (size_t) numChannels);
    lowShelf.process (juce::dsp::ProcessContextReplacing<float> (channels));

    addExciter (block, numChannels, numSamples, amount);

    if (bypassRamp.isSmoothing())
        applyBypassCrossfade (block, dryBuffer, bypassRamp, numChannels, numSamples);
}

void PreProcessStage::measure (const juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples)
{
    // One measurement on the channel mean, so both channels always get the same decision.
    const auto divisor = (float) juce::jmax (1, numChannels);
    const auto c = detectorCoeff;
    auto full = fullMeanSquare;
    auto low = lowMeanSquare;
    auto high = highMeanSquare;

    for (int i = 0; i < numSamples; ++i)
    {
        auto sum = 0.0f;
        for (int ch = 0; ch < numChannels; ++ch)
            sum += block.getChannelPointer ((size_t) ch)[i];

        const auto d = sum / divisor;
        const auto lo = lowDetector.processSample (d);
        const auto hi = highDetector.processSample (d);

        full += (d * d - full) * c;
        low += (lo * lo - low) * c;
        high += (hi * hi - high) * c;
    }

    fullMeanSquare = full;
    lowMeanSquare = low;
    highMeanSquare = high;
}

void PreProcessStage::decide()
{
    // Quiet material says little about the balance: keep the last decisions.
    const auto fullDb = levelDb (fullMeanSquare);
    if (! (fullDb > gateDb))
        return;

    const auto lowRel = levelDb (lowMeanSquare) - fullDb;
    const auto highRel = levelDb (highMeanSquare) - fullDb;

    shelfGainDb.setTargetValue (juce::jlimit (0.0f, maxShelfDb, -10.0f - lowRel));
    exciterAmount.setTargetValue (juce::jlimit (0.0f, 12.0f, -10.0f - highRel) / 12.0f * maxExciterAmount);
}

void PreProcessStage::addExciter (juce::dsp::AudioBlock<float>& block, int numChannels, int numSamples, float amount)
{
    juce::dsp::AudioBlock<float> exciter (exciterBuffer.getArrayOfWritePointers(),
                                          (size_t) exciterBuffer.getNumChannels(), 0, (size_t) numSamples);
    const juce::dsp::ProcessContextReplacing<float> exciterContext (exciter);

    exciterBandPass.process (exciterContext);

    // Full-wave rectifying the 2.5 kHz band creates the harmonics that the next two filters keep.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = exciter.getChannelPointer ((size_t) ch);
        juce::FloatVectorOperations::abs (samples, samples, numSamples);
    }

    exciterHighPass.process (exciterContext);
    exciterLowPass.process (exciterContext);

    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::addWithMultiply (block.getChannelPointer ((size_t) ch),
                                                      exciter.getChannelPointer ((size_t) ch), amount, numSamples);
}
