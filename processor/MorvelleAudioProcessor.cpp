#include "MorvelleAudioProcessor.h"

#include "MorvelleAudioProcessorEditor.h"
#include "ParameterLayout.h"

#include "../plugin/platform/DefaultFontFace.h"

MorvelleAudioProcessor::MorvelleAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    preOnParameter = parameters.getRawParameterValue ("pre_on");
    toneTiltParameter = parameters.getRawParameterValue ("tone_tilt");
    toneOnParameter = parameters.getRawParameterValue ("tone_on");
    compOnParameter = parameters.getRawParameterValue ("comp_on");
    compAmountParameter = parameters.getRawParameterValue ("comp_amount");
    compMakeParameter = parameters.getRawParameterValue ("comp_make");
    compRatioParameter = parameters.getRawParameterValue ("comp_ratio");
    compScHpfParameter = parameters.getRawParameterValue ("comp_sc_hpf");
    compMixParameter = parameters.getRawParameterValue ("comp_mix");
    satOnParameter = parameters.getRawParameterValue ("sat_on");
    satWarmthParameter = parameters.getRawParameterValue ("sat_warmth");
    satTypeParameter = parameters.getRawParameterValue ("sat_type");
    outGainParameter = parameters.getRawParameterValue ("out_gain");
    outLimiterParameter = parameters.getRawParameterValue ("out_limiter");
    outCeilingParameter = parameters.getRawParameterValue ("out_ceiling");
}

MorvelleAudioProcessor::~MorvelleAudioProcessor() = default;

const juce::String MorvelleAudioProcessor::getName() const { return "Morvelle"; }

void MorvelleAudioProcessor::prepareToPlay (double, int samplesPerBlock)
{
    maxBlockSize = juce::jmax (1, samplesPerBlock);
}

void MorvelleAudioProcessor::releaseResources() {}

void MorvelleAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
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

void MorvelleAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void MorvelleAudioProcessor::setStateInformation (const void*, int) {}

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
