/*
 * Draws the gain-reduction meter as a rounded bar whose filled width grows with the reduction up
 * to 12 dB, with the value printed in decibels at the right. setGainReduction stores a new value
 * and repaints only when it moves by more than 0.05 dB, so small jitter causes no redraw.
 */
#include "MorvelleAudioProcessorEditor.h"

#include "EditorStyling.h"
#include "FontCompat.h"

#include <cmath>

namespace
{
constexpr float fullScaleDb = 12.0f;
constexpr float smallestVisibleFraction = 0.001f;
constexpr float cornerSize = 3.0f;
constexpr float textHeight = 11.0f;
constexpr int textInset = 6;
constexpr float changeThresholdDb = 0.05f;
} // namespace

void MorvelleAudioProcessorEditor::GrMeter::setGainReduction (float newGainReductionDb)
{
    // A NaN fails this comparison, so it is never stored.
    if (std::abs (newGainReductionDb - gainReductionDb) > changeThresholdDb)
    {
        gainReductionDb = newGainReductionDb;
        repaint();
    }
}

void MorvelleAudioProcessorEditor::GrMeter::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (outlineColour);
    g.fillRoundedRectangle (bounds, cornerSize);

    // For example, 3 dB fills 0.25 of the width, 15 dB is capped at full width, and a negative
    // value draws no bar.
    auto fraction = gainReductionDb / fullScaleDb;

    if (fraction >= 0.0f)
    {
        fraction = juce::jmin (fraction, 1.0f);

        // Below 0.001, which is 0.012 dB, no bar is drawn at all.
        if (fraction > smallestVisibleFraction)
        {
            g.setColour (accentColour);
            g.fillRoundedRectangle (bounds.withWidth (juce::jmax (0.0f, bounds.getWidth() * fraction)), cornerSize);
        }
    }

    g.setColour (mutedTextColour);
    g.setFont (makeFont (textHeight));
    // Printed with one decimal place, such as "2.5 dB", over the bar and inset 6 pixels from each
    // side.
    g.drawText (juce::String ((double) gainReductionDb, 1, false) + " dB",
                getLocalBounds().reduced (textInset, 0).toFloat(),
                juce::Justification::centredRight,
                true);
}
