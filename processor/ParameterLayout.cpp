/*
 * Builds the fifteen parameters: five switches, eight continuous controls and two choices. Each
 * one uses an ID from ParameterIDs with version 1, and the order they are added in is their host
 * index. Most continuous controls are linear. The sidechain filter has its own text conversion in
 * both directions, and the output gain has a skewed range.
 */
#include "ParameterLayout.h"

#include <cmath>

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using juce::AudioParameterBool;
    using juce::AudioParameterChoice;
    using juce::AudioParameterFloat;
    using juce::NormalisableRange;
    using juce::ParameterID;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // Below 20 Hz the compressor runs its detector unfiltered, so the text says so.
    auto scHpfStringFromValue = [] (float value, int /*maximumStringLength*/) -> juce::String {
        // Any value under 20 shows the off text, including 1 to 19 typed in by hand. Otherwise the
        // value is rounded to a whole number: 80.6 shows as "81".
        if (value < 20.0f)
            return juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xaa\xe3\x83\x95"));

        return juce::String (std::lroundf (value));
    };

    auto scHpfValueFromString = [] (const juce::String& text) -> float {
        const auto t = text.trim();

        // Empty text, "off" in any case, and the exact string the display function produces all
        // parse back to 0, so the off text the field shows round-trips. Other text goes through
        // getFloatValue, which gives 0 when it finds no number.
        if (t.isEmpty() || t.equalsIgnoreCase ("off")
            || t == juce::String (juce::CharPointer_UTF8 ("\xe3\x82\xaa\xe3\x83\x95")))
            return 0.0f;

        return t.getFloatValue();
    };

    const auto percent = juce::AudioParameterFloatAttributes().withLabel ("%");
    const auto decibels = juce::AudioParameterFloatAttributes().withLabel ("dB");
    const auto hertz = juce::AudioParameterFloatAttributes().withLabel ("Hz").withStringFromValueFunction (scHpfStringFromValue).withValueFromStringFunction (scHpfValueFromString);

    // Skew that puts 0 dB in the middle of the travel.
    const auto outGainSkew = std::log (0.5f) / std::log ((0.0f - (-24.0f)) / (12.0f - (-24.0f)));
    // The final false keeps the skew one-sided, measured from the bottom of the range.
    const NormalisableRange<float> outGainRange (-24.0f, 12.0f, 0.1f, outGainSkew, false);

    const auto linear = [] (float start, float end, float interval) {
        return NormalisableRange<float> (start, end, interval, 1.0f);
    };

    layout.add (std::make_unique<AudioParameterBool> (ParameterID { ParameterIDs::preOn, 1 }, "Pre-process", false));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { ParameterIDs::compOn, 1 }, "Comp On", true));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { ParameterIDs::compAmount, 1 }, "Compression",
                                                       linear (0.0f, 100.0f, 0.1f), 35.0f, percent));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { ParameterIDs::compMake, 1 }, "Loudness",
                                                       linear (0.0f, 100.0f, 0.1f), 25.0f, percent));
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { ParameterIDs::compRatio, 1 }, "Hardness",
                                                        juce::StringArray { "2:1", "4:1", "10:1" }, 0));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { ParameterIDs::compScHpf, 1 }, "SC HPF",
                                                       linear (0.0f, 150.0f, 1.0f), 80.0f, hertz));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { ParameterIDs::compMix, 1 }, "Mix",
                                                       linear (0.0f, 100.0f, 0.1f), 100.0f, percent));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { ParameterIDs::toneOn, 1 }, "Tone On", true));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { ParameterIDs::toneTilt, 1 }, "Tone",
                                                       linear (0.0f, 100.0f, 0.1f), 50.0f, percent));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { ParameterIDs::satOn, 1 }, "Sat On", true));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { ParameterIDs::satWarmth, 1 }, "Warmth",
                                                       linear (0.0f, 100.0f, 0.1f), 30.0f, percent));
    // Choice indices are what the stages read: SaturationStage treats index 1 as the pentode
    // curve. Reordering this list therefore changes the sound, not only the labels.
    layout.add (std::make_unique<AudioParameterChoice> (ParameterID { ParameterIDs::satType, 1 }, "Type",
                                                        juce::StringArray { "Triode", "Pentode" }, 0));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { ParameterIDs::outGain, 1 }, "Output",
                                                       outGainRange, 0.0f, decibels));
    layout.add (std::make_unique<AudioParameterBool> (ParameterID { ParameterIDs::outLimiter, 1 }, "Limiter", true));
    layout.add (std::make_unique<AudioParameterFloat> (ParameterID { ParameterIDs::outCeiling, 1 }, "Ceiling",
                                                       linear (-3.0f, 0.0f, 0.1f), -1.0f, decibels));

    return layout;
}
