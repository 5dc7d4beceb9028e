#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterIDs.h"

/** Declares the 15 parameters of the channel strip, in host index order. */
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
