#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets each live value that differs from its parameter's own value to that value, in the
    tree's entry as well. Call once, right after the parameter tree is built.

    The tree starts a live value at the unsnapped range round trip of the default (80.0000076
    for 80 over 0..150). JUCE 7.0.5 replaces it at once with the parameter's snapped value;
    from 7.0.6 on the tree compares approximately and keeps it, which would put the round trip
    into saved states and into what the audio thread reads. Values that already agree (all of
    them on 7.0.5) are left alone. */
void startLiveValuesAtParameterValues (juce::AudioProcessorValueTreeState& parameters);
