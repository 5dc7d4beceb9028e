/*
 * Walks every ranged parameter that has a live value and compares that value with the parameter's
 * own value converted to its range. Where the two differ, it writes the parameter's value into the
 * live atomic and into the tree child whose id matches.
 */
#include "LiveValueStart.h"

#include <functional>

void startLiveValuesAtParameterValues (juce::AudioProcessorValueTreeState& parameters)
{
    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        auto* live = ranged != nullptr ? parameters.getRawParameterValue (ranged->paramID) : nullptr;

        if (live == nullptr)
            continue;

        const auto value = ranged->convertFrom0to1 (ranged->getValue());

        // The comparison is exact, so any difference at all triggers the write.
        if (std::equal_to<float> {}(live->load(), value))
            continue;

        // The tree's listener then finds the entry equal to the live value and does nothing.
        live->store (value);

        if (auto entry = parameters.state.getChildWithProperty ("id", ranged->paramID); entry.isValid())
            entry.setProperty ("value", value, nullptr);
    }
}
