#pragma once

#include "LimiterPair.h"
#include "StageConventions.h"

/** Last stage: output gain on every block, then the switchable protective
    limiter followed by a hard clip at the ceiling. Only the limiter part fades
    in and out; the dry copy is taken after the gain. */
class OutputStage
{
public:
    void setParameters (float gainDb, bool limiterOn, float ceilingDb);
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::ProcessContextReplacing<float>& context);

    juce::dsp::Gain<float> gain;
    LimiterPair limiter; // the framework limiter's arithmetic, both channels at once
    bool limiterEnabled = true;
    float ceilingGain = 0.891f; // replaced by the first setParameters
    LinearRamp bypassRamp { 1.0f };
    juce::AudioBuffer<float> dryBuffer;
};
