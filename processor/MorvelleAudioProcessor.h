/*
 * Declares the plug-in processor that owns the parameter tree, the signal chain and the live
 * parameter pointers the audio thread reads. The constructor fills the pointers from the tree.
 * prepareToPlay prepares every stage and sets maxBlockSize. processBlock loads the pointers,
 * passes their values to the chain, and runs the chain in chunks of at most maxBlockSize samples.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "SignalChain.h"

#include <atomic>

/** The channel strip: buses, parameters, state and the per-block signal chain. */
class MorvelleAudioProcessor : public juce::AudioProcessor
{
public:
    MorvelleAudioProcessor();
    ~MorvelleAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Largest gain reduction (dB) of the last processed chunk; safe from any thread. */
    float getGainReductionDb() const { return chain.compressor.gainReductionDb.load(); }

    /* Built in the constructor's initializer list, before the pointers below are filled from it.
       Saving and restoring state both go through it. */
    juce::AudioProcessorValueTreeState parameters;

    SignalChain chain;
    /* Stays 0 until prepareToPlay sets it to at least 1, and processBlock skips the chain while it
       is 0. */
    int maxBlockSize = 0;

    /* Each pointer is the tree's raw value for one parameter. It is set once in the constructor
       and loaded on every block, and on/off switches count as on above 0.5. */
    std::atomic<float>* preOnParameter = nullptr;
    std::atomic<float>* toneTiltParameter = nullptr;
    std::atomic<float>* toneOnParameter = nullptr;
    std::atomic<float>* compOnParameter = nullptr;
    std::atomic<float>* compAmountParameter = nullptr;
    std::atomic<float>* compMakeParameter = nullptr;
    std::atomic<float>* compRatioParameter = nullptr;
    std::atomic<float>* compScHpfParameter = nullptr;
    std::atomic<float>* compMixParameter = nullptr;
    std::atomic<float>* satOnParameter = nullptr;
    std::atomic<float>* satWarmthParameter = nullptr;
    std::atomic<float>* satTypeParameter = nullptr;
    std::atomic<float>* outGainParameter = nullptr;
    std::atomic<float>* outLimiterParameter = nullptr;
    std::atomic<float>* outCeilingParameter = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelleAudioProcessor)
};
