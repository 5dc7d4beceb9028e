#include "MorvelleAudioProcessor.h"

#include "MorvelleAudioProcessorEditor.h"
#include "ParameterLayout.h"
#include "../plugin/platform/DefaultFontFace.h"

#include <cmath>

namespace
{
/** True when every sample's magnitude is at most limit (false for NaN). */
bool allWithin (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float limit)
{
    unsigned outside = 0;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        for (int i = 0; i < numSamples; ++i)
            outside |= (unsigned) ! (std::abs (samples[i]) <= limit);
    }
    return outside == 0;
}

bool sumIsFinite (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // Samples no larger than 1e38 / count cannot take the running sum out of the
    // float range (rounding adds far less than the factor 3 left to spare), so
    // only other blocks need the sum itself, added in order.
    const auto count = juce::jmax (1, numChannels * numSamples);
    if (count <= (1 << 20) && allWithin (buffer, numChannels, numSamples, 1.0e38f / (float) count))
        return true;

    auto sum = 0.0f;
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        for (int i = 0; i < numSamples; ++i)
            sum = sum + samples[i];
    }
    return std::isfinite (sum);
}

void zeroNonFiniteSamples (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
}
} // namespace

MorvelleAudioProcessor::MorvelleAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    preOnParameter = parameters.getRawParameterValue (ParameterIDs::preOn);
    toneTiltParameter = parameters.getRawParameterValue (ParameterIDs::toneTilt);
    toneOnParameter = parameters.getRawParameterValue (ParameterIDs::toneOn);
    compOnParameter = parameters.getRawParameterValue (ParameterIDs::compOn);
    compAmountParameter = parameters.getRawParameterValue (ParameterIDs::compAmount);
    compMakeParameter = parameters.getRawParameterValue (ParameterIDs::compMake);
    compRatioParameter = parameters.getRawParameterValue (ParameterIDs::compRatio);
    compScHpfParameter = parameters.getRawParameterValue (ParameterIDs::compScHpf);
    compMixParameter = parameters.getRawParameterValue (ParameterIDs::compMix);
    satOnParameter = parameters.getRawParameterValue (ParameterIDs::satOn);
    satWarmthParameter = parameters.getRawParameterValue (ParameterIDs::satWarmth);
    satTypeParameter = parameters.getRawParameterValue (ParameterIDs::satType);
    outGainParameter = parameters.getRawParameterValue (ParameterIDs::outGain);
    outLimiterParameter = parameters.getRawParameterValue (ParameterIDs::outLimiter);
    outCeilingParameter = parameters.getRawParameterValue (ParameterIDs::outCeiling);
}

MorvelleAudioProcessor::~MorvelleAudioProcessor() = default;

const juce::String MorvelleAudioProcessor::getName() const { return "Morvelle"; }

void MorvelleAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const auto channels = juce::jmax (1, getTotalNumInputChannels());
    maxBlockSize = juce::jmax (1, samplesPerBlock);

    // A host never announces less than one sample; if one did, size the stages
    // for the one-sample chunks they will then receive.
    const auto stageBlockSize = samplesPerBlock >= 1 ? samplesPerBlock : maxBlockSize;

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) stageBlockSize, (juce::uint32) channels };

    chain.preProcess.prepare (spec);
    chain.compressor.prepare (spec);
    chain.tone.prepare (spec);
    chain.saturation.prepare (spec);
    chain.output.prepare (spec);
    chain.reset();

    setLatencySamples (chain.saturation.latencySamples);
}

void MorvelleAudioProcessor::releaseResources() {}

void MorvelleAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();
    const auto numInputChannels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels());

    for (auto channel = getTotalNumInputChannels(); channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels()); ++channel)
        buffer.clear (channel, 0, numSamples);

    // The plain signed sum is finite unless a sample is NaN or infinite, or the
    // block is loud enough to overflow; either way the filters must start clean.
    if (! sumIsFinite (buffer, numInputChannels, numSamples))
    {
        zeroNonFiniteSamples (buffer, numInputChannels, numSamples);
        chain.reset();
    }

    chain.preProcess.setEnabled (preOnParameter->load() > 0.5f);
    chain.compressor.setParameters (compOnParameter->load() > 0.5f,
                                    compAmountParameter->load(),
                                    compMakeParameter->load(),
                                    (int) compRatioParameter->load(),
                                    compScHpfParameter->load(),
                                    compMixParameter->load());
    chain.tone.setParameters (toneTiltParameter->load(), toneOnParameter->load() > 0.5f);
    chain.saturation.setParameters (satOnParameter->load() > 0.5f,
                                    satWarmthParameter->load(),
                                    (int) satTypeParameter->load());
    chain.output.setParameters (outGainParameter->load(),
                                outLimiterParameter->load() > 0.5f,
                                outCeilingParameter->load());

    // Before the first prepare there is nothing to run; with fewer channels than
    // prepared the per-channel filters would read past the buffer.
    const auto preparedChannels = chain.compressor.dryBuffer.getNumChannels();
    if (maxBlockSize == 0 || buffer.getNumChannels() < preparedChannels)
        return;

    auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) preparedChannels);
    const auto chunkLength = juce::jmax (1, maxBlockSize);

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto length = juce::jmin (chunkLength, numSamples - start);
        auto chunk = block.getSubBlock ((size_t) start, (size_t) length);
        const juce::dsp::ProcessContextReplacing<float> context (chunk);

        chain.preProcess.process (context);
        chain.compressor.process (context);
        chain.tone.process (context);
        chain.saturation.process (context);
        chain.output.process (context);
    }

    // Finite input at the edge of the float range can still overflow inside the
    // filters; never hand such samples to the host, and let the next block start
    // from a clean chain rather than from poisoned filter memories.
    if (! sumIsFinite (buffer, preparedChannels, numSamples))
    {
        zeroNonFiniteSamples (buffer, preparedChannels, numSamples);
        chain.reset();
    }
}

double MorvelleAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool MorvelleAudioProcessor::acceptsMidi() const { return false; }
bool MorvelleAudioProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* MorvelleAudioProcessor::createEditor()
{
    applyDefaultFontFace();
    return new MorvelleAudioProcessorEditor (*this);
}

bool MorvelleAudioProcessor::hasEditor() const { return true; }

int MorvelleAudioProcessor::getNumPrograms() { return 1; }
int MorvelleAudioProcessor::getCurrentProgram() { return 0; }
void MorvelleAudioProcessor::setCurrentProgram (int) {}
const juce::String MorvelleAudioProcessor::getProgramName (int) { return {}; }
void MorvelleAudioProcessor::changeProgramName (int, const juce::String&) {}

bool MorvelleAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in != out)
        return false;

    if (in == juce::AudioChannelSet::mono())
        return true;

    return in == juce::AudioChannelSet::stereo();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorvelleAudioProcessor();
}
