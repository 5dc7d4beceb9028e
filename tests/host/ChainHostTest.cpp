#include <gtest/gtest.h>

#include "HostedPlugin.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

TEST (HostedChain, ReportsTheOversamplersRoundedLatency)
{
    // The same oversampler, built here, tells what the host should be told.
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    reference.initProcessing (512);
    const auto expected = (int) std::lround (reference.getLatencyInSamples());
    ASSERT_GT (expected, 0);

    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto plugin = HostedPlugin::load (MORVELLE_VST3_PATH, rate, 512);
        ASSERT_NE (plugin, nullptr);
        plugin->prepareToPlay (rate, 512);
        // The plug-in reports its latency while being activated; the host learns
        // of it through a restart request handled on the message thread, later the
        // busier the machine. The bound only ends a run that never learns it.
        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (plugin->getLatencySamples() == 0 && juce::Time::getMillisecondCounterHiRes() < giveUp)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_EQ (plugin->getLatencySamples(), expected) << rate;
        plugin->releaseResources();
    }
}

// Random automation, random block sizes and injected NaN / infinities: whatever
// the host does, only finite samples come back.
TEST (HostedChain, StressRunGivesOnlyFiniteOutput)
{
    constexpr double rate = 48000.0;
    constexpr int prepared = 512;
    auto plugin = HostedPlugin::load (MORVELLE_VST3_PATH, rate, prepared);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (rate, prepared);

    juce::Random random (2026);
    juce::AudioBuffer<float> buffer (2, prepared);
    juce::MidiBuffer midi;
    const auto& params = plugin->getParameters();
    double phase = 0.0;
    int nonFiniteOut = 0;

    for (int block = 0; block < 3000; ++block)
    {
        if (random.nextInt (4) == 0)
            for (int k = 0; k < 3; ++k)
                params[random.nextInt (15)]->setValueNotifyingHost (random.nextFloat());

        const auto size = 1 + random.nextInt (prepared);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, 0, size);
        const auto level = std::pow (10.0f, (random.nextFloat() * 60.0f - 50.0f) / 20.0f);
        for (int i = 0; i < size; ++i, phase += 0.031)
            for (int c = 0; c < 2; ++c)
                view.setSample (c, i, level * (float) std::sin (phase + c) + 0.05f * (random.nextFloat() - 0.5f));

        if (random.nextInt (25) == 0)
        {
            const float poison[] = { std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 1.0e30f };
            view.setSample (random.nextInt (2), random.nextInt (size), poison[random.nextInt (4)]);
        }

        plugin->processBlock (view, midi);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                if (! std::isfinite (view.getSample (c, i)))
                    ++nonFiniteOut;
    }

    EXPECT_EQ (nonFiniteOut, 0);
    plugin->releaseResources();
}
