/*
 * Checks the processor's parameter layout against a table: fifteen parameters in host order, each
 * with its ID, name, label, type, range, default value and default text. Further tests cover the
 * output-gain skew that puts 0 dB at the centre, the two choice lists, and the side-chain filter's
 * text conversions in both directions. The side-chain tests go through the parameter itself, so
 * its range snaps each value before it becomes text.
 */
#include <gtest/gtest.h>

#include "MorvelleAudioProcessor.h"

#include <cmath>

namespace
{
// Each kind is checked against the matching JUCE class: Bool, Choice or Float.
enum class Kind
{
    toggle,
    number,
    choice
};

struct ParameterRow
{
    const char* id;
    const char* name;
    Kind kind;
    // interval is only checked for numbers. For toggles and choices the table just mirrors the
    // range.
    float start, end, interval, defaultValue;
    const char* label;
    // The text getText shows at the default value.
    const char* defaultText;
};

// Index order is the order the host registers the parameters in.
const ParameterRow expectedParameters[] = {
    { "pre_on", "Pre-process", Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, "", "Off" },
    { "comp_on", "Comp On", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, "", "On" },
    { "comp_amount", "Compression", Kind::number, 0.0f, 100.0f, 0.1f, 35.0f, "%", "35.0" },
    { "comp_make", "Loudness", Kind::number, 0.0f, 100.0f, 0.1f, 25.0f, "%", "25.0" },
    { "comp_ratio", "Hardness", Kind::choice, 0.0f, 2.0f, 1.0f, 0.0f, "", "2:1" },
    { "comp_sc_hpf", "SC HPF", Kind::number, 0.0f, 150.0f, 1.0f, 80.0f, "Hz", "80" },
    { "comp_mix", "Mix", Kind::number, 0.0f, 100.0f, 0.1f, 100.0f, "%", "100.0" },
    { "tone_on", "Tone On", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, "", "On" },
    { "tone_tilt", "Tone", Kind::number, 0.0f, 100.0f, 0.1f, 50.0f, "%", "50.0" },
    { "sat_on", "Sat On", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, "", "On" },
    { "sat_warmth", "Warmth", Kind::number, 0.0f, 100.0f, 0.1f, 30.0f, "%", "30.0" },
    { "sat_type", "Type", Kind::choice, 0.0f, 1.0f, 1.0f, 0.0f, "", "Triode" },
    { "out_gain", "Output", Kind::number, -24.0f, 12.0f, 0.1f, 0.0f, "dB", "0.0" },
    { "out_limiter", "Limiter", Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, "", "On" },
    { "out_ceiling", "Ceiling", Kind::number, -3.0f, 0.0f, 0.1f, -1.0f, "dB", "-1.0" },
};

// The side-chain's off text, built from its UTF-8 bytes. The text cases show it for values below
// 20 Hz.
juce::String katakanaOff() { return juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xaa\xe3\x83\x95")); }

juce::RangedAudioParameter& scHpf (MorvelleAudioProcessor& p) { return *p.parameters.getParameter ("comp_sc_hpf"); }
} // namespace

TEST (ParameterLayout, DeclaresTheFifteenParametersInOrder)
{
    MorvelleAudioProcessor processor;
    const auto& params = processor.getParameters();
    // ASSERT rather than EXPECT, so the loop below never indexes past the table.
    ASSERT_EQ (params.size(), 15);

    for (int i = 0; i < 15; ++i)
    {
        const auto& row = expectedParameters[i];
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        // A generous maximum length, so names are compared untruncated.
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());

        switch (row.kind)
        {
            case Kind::toggle: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case Kind::choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr); break;
            case Kind::number: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr); break;
        }

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        if (row.kind == Kind::number)
        {
            EXPECT_EQ (range.interval, row.interval);
            EXPECT_FALSE (range.symmetricSkew);
        }

        // Converts the normalised default back to real units, so it compares with the table's
        // value.
        EXPECT_NEAR (range.convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, 1.0e-4f);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
        EXPECT_EQ (ranged->getText (ranged->getDefaultValue(), 128), row.defaultText);
    }

    // The layout is flat, with no parameter groups.
    EXPECT_TRUE (processor.getParameterTree().getSubgroups (false).isEmpty());
}

TEST (ParameterLayout, OutputGainPutsZeroDecibelsAtTheCentre)
{
    MorvelleAudioProcessor processor;
    const auto& range = processor.parameters.getParameter ("out_gain")->getNormalisableRange();

    // With JUCE's skewed range, the value is start + span × p^(1/skew). Here 0.5^(1/1.70951) =
    // 2/3, giving -24 + 36 × 2/3 = 0 dB. Likewise 0.25 gives (2/3)² = 4/9, and -24 + 16 = -8 dB.
    EXPECT_NEAR (range.skew, 1.7095115f, 1.0e-6f);
    EXPECT_NEAR (range.convertTo0to1 (0.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (range.convertFrom0to1 (0.25f), -8.0f, 1.0e-4f);
    EXPECT_NEAR (range.convertFrom0to1 (1.0f), 12.0f, 1.0e-6f);
    EXPECT_NEAR (range.convertFrom0to1 (0.0f), -24.0f, 1.0e-6f);
    for (float skewOfOthers : { processor.parameters.getParameter ("comp_amount")->getNormalisableRange().skew,
                                processor.parameters.getParameter ("out_ceiling")->getNormalisableRange().skew })
        EXPECT_EQ (skewOfOthers, 1.0f);
}

TEST (ParameterLayout, ChoiceListsAndTheirDefaults)
{
    MorvelleAudioProcessor processor;
    auto* ratio = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("comp_ratio"));
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("sat_type"));
    ASSERT_NE (ratio, nullptr);
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (ratio->choices, juce::StringArray ({ "2:1", "4:1", "10:1" }));
    EXPECT_EQ (type->choices, juce::StringArray ({ "Triode", "Pentode" }));
    EXPECT_EQ (ratio->getCurrentChoiceName(), "2:1");
    EXPECT_EQ (type->getCurrentChoiceName(), "Triode");
}

// The side-chain text is reached as a host reaches it: through the parameter,
// whose own range snaps a value to whole hertz before it is shown.
TEST (ParameterLayout, SideChainValueToText)
{
    struct Case
    {
        float hertz;
        juce::String text;
    };
    // Below 20 Hz shows the off text. The whole-hertz interval rounds first, so 19.4 becomes 19
    // (off), 20.4 becomes 20, and 20.5 becomes 21.
    const Case cases[] = {
        { 0.0f, katakanaOff() },
        { 19.0f, katakanaOff() },
        { 19.4f, katakanaOff() },
        { 20.0f, "20" },
        { 20.4f, "20" },
        { 20.5f, "21" },
        { 80.0f, "80" },
        { 150.0f, "150" },
    };

    MorvelleAudioProcessor processor;
    auto& param = scHpf (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hertz);
        const auto normalised = param.convertTo0to1 (c.hertz);
        EXPECT_EQ (param.getText (normalised, 0), c.text);
        EXPECT_EQ (param.getText (normalised, 1), c.text) << "the maximum length is ignored";
    }

    // The product's own text, as code points: U+30AA U+30D5.
    const auto off = param.getText (0.0f, 0);
    ASSERT_EQ (off.length(), 2);
    EXPECT_EQ (off[0], (juce::juce_wchar) 0x30aa);
    EXPECT_EQ (off[1], (juce::juce_wchar) 0x30d5);
}

TEST (ParameterLayout, SideChainTextToValue)
{
    struct Case
    {
        juce::String text;
        float hertz;
    };
    // Blank text, off in any letter case with surrounding spaces, and the product's off text all
    // map to 0. A number with an optional Hz suffix is read as hertz. Text that does not start
    // with a number, including "offset", also gives 0.
    const Case cases[] = {
        { "", 0.0f },
        { "   ", 0.0f },
        { "off", 0.0f },
        { "OFF", 0.0f },
        { "oFf", 0.0f },
        { "  Off  ", 0.0f },
        { katakanaOff(), 0.0f },
        { " " + katakanaOff() + "\t", 0.0f },
        { "80", 80.0f },
        { " 120 ", 120.0f },
        { "95 Hz", 95.0f },
        { "150Hz", 150.0f },
        { "abc", 0.0f },
        { "Hz 95", 0.0f },
        { "offset", 0.0f },
    };

    MorvelleAudioProcessor processor;
    auto& param = scHpf (processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_FLOAT_EQ (param.convertFrom0to1 (param.getValueForText (c.text)), c.hertz);
    }
}

TEST (ParameterLayout, SideChainTextsRoundTrip)
{
    MorvelleAudioProcessor processor;
    auto& param = scHpf (processor);

    for (int hz = 0; hz <= 150; ++hz)
    {
        SCOPED_TRACE (hz);
        const auto text = param.getText (param.convertTo0to1 ((float) hz), 0);
        const auto back = param.convertFrom0to1 (param.getValueForText (text));
        // 0 to 19 Hz show as off and so come back as 0. From 20 Hz on, every whole value returns
        // exactly.
        EXPECT_FLOAT_EQ (back, hz < 20 ? 0.0f : (float) hz);
    }
}
