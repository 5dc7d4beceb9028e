/*
 * Checks the processor's fixed answers to the host: which bus layouts it accepts, that a refused
 * layout leaves the current one in place, its bus names and program and MIDI replies before any
 * prepare, and that each cached parameter pointer is the tree's own atomic holding the default.
 * Most cases are tables run against one processor, with the failing case named in the message or
 * trace.
 */
#include <gtest/gtest.h>

#include "MorvelleAudioProcessor.h"

namespace
{
using Set = juce::AudioChannelSet;

// Buses are added in the order given, the first of each list being the main bus; empty lists give
// a layout with no buses at all.
juce::AudioProcessor::BusesLayout layoutOf (std::initializer_list<Set> ins, std::initializer_list<Set> outs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (const auto& s : ins)
        layout.inputBuses.add (s);
    for (const auto& s : outs)
        layout.outputBuses.add (s);
    return layout;
}
} // namespace

// The table expects both main buses present, equal, and mono or stereo; the last case shows that
// an extra input bus beside a stereo main pair is still accepted. isBusesLayoutSupported only
// answers, so one processor serves every case.
TEST (Processor, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    struct Case
    {
        const char* what;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    const Case cases[] = {
        { "stereo / stereo", layoutOf ({ Set::stereo() }, { Set::stereo() }), true },
        { "mono / mono", layoutOf ({ Set::mono() }, { Set::mono() }), true },
        { "stereo / mono", layoutOf ({ Set::stereo() }, { Set::mono() }), false },
        { "mono / stereo", layoutOf ({ Set::mono() }, { Set::stereo() }), false },
        { "disabled input / stereo", layoutOf ({ Set::disabled() }, { Set::stereo() }), false },
        { "both disabled", layoutOf ({ Set::disabled() }, { Set::disabled() }), false },
        { "no buses at all", layoutOf ({}, {}), false },
        { "two discrete channels", layoutOf ({ Set::discreteChannels (2) }, { Set::discreteChannels (2) }), false },
        { "LCR", layoutOf ({ Set::createLCR() }, { Set::createLCR() }), false },
        { "5.1", layoutOf ({ Set::create5point1() }, { Set::create5point1() }), false },
        { "stereo plus a stereo side bus", layoutOf ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), true },
    };

    MorvelleAudioProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.isBusesLayoutSupported (c.layout), c.accepted) << c.what;
}

TEST (Processor, RefusedLayoutChangesNothing)
{
    MorvelleAudioProcessor processor;
    // The default is stereo on both sides; after the refused stereo-to-mono request both still
    // report 2 channels, and the mono pair that follows is accepted, so the refusal does not block
    // later changes.
    EXPECT_FALSE (processor.setBusesLayout (layoutOf ({ Set::stereo() }, { Set::mono() })));
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);

    EXPECT_TRUE (processor.setBusesLayout (layoutOf ({ Set::mono() }, { Set::mono() })));
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 1);
}

TEST (Processor, BusesAndConstantAnswers)
{
    MorvelleAudioProcessor processor;

    // ASSERT rather than EXPECT stops the test before getBus (…, 0) could be used on a missing
    // bus.
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getDefaultLayout(), Set::stereo());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabledByDefault());

    EXPECT_EQ (processor.getName(), "Morvelle");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Out-of-range indices such as -1 and 7 must also give an empty name; the single program can
    // be neither switched away from nor renamed.
    for (int index : { -1, 0, 1, 7 })
        EXPECT_TRUE (processor.getProgramName (index).isEmpty());
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());

    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());
    // Latency and maxBlockSize stay 0 until prepareToPlay runs; the block-processing tests check
    // both after preparing.
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_EQ (processor.maxBlockSize, 0);
}

TEST (Processor, LiveValuePointersStartAtTheDefaults)
{
    MorvelleAudioProcessor processor;
    struct Case
    {
        std::atomic<float>* pointer;
        const char* id;
    };
    const Case cases[] = {
        { processor.preOnParameter, "pre_on" },
        { processor.toneTiltParameter, "tone_tilt" },
        { processor.toneOnParameter, "tone_on" },
        { processor.compOnParameter, "comp_on" },
        { processor.compAmountParameter, "comp_amount" },
        { processor.compMakeParameter, "comp_make" },
        { processor.compRatioParameter, "comp_ratio" },
        { processor.compScHpfParameter, "comp_sc_hpf" },
        { processor.compMixParameter, "comp_mix" },
        { processor.satOnParameter, "sat_on" },
        { processor.satWarmthParameter, "sat_warmth" },
        { processor.satTypeParameter, "sat_type" },
        { processor.outGainParameter, "out_gain" },
        { processor.outLimiterParameter, "out_limiter" },
        { processor.outCeilingParameter, "out_ceiling" },
    };

    // Which value each default is, the layout's test checks against the published table.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        ASSERT_NE (c.pointer, nullptr);
        // Equal pointers, not just equal values, show the processor keeps the tree's own atomic
        // rather than a separate one.
        EXPECT_EQ (c.pointer, processor.parameters.getRawParameterValue (c.id));
        const auto* parameter = processor.parameters.getParameter (c.id);
        // The default is compared within 1e-4 because it returns through the normalised form; the
        // next check is exact against the parameter's current value.
        EXPECT_NEAR (c.pointer->load(), parameter->convertFrom0to1 (parameter->getDefaultValue()), 1.0e-4f);
        EXPECT_EQ (c.pointer->load(), parameter->convertFrom0to1 (parameter->getValue())) << "the parameter's own value, on every framework version";
    }
}
