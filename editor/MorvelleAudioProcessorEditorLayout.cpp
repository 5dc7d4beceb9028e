/*
 * Places every control of the editor by carving rectangles off the local bounds from the top down,
 * and draws the background and the centred header. resized lays out the fixed sections in order
 * and records headerArea for paint. Only when the details panel is open does it size the viewport
 * and its content and call layoutDetailsContent, which stacks four groups inside that content.
 * paint reads headerArea as resized last left it, so before the first resize it draws the
 * background alone.
 */
#include "MorvelleAudioProcessorEditor.h"

#include "EditorStyling.h"
#include "FontCompat.h"

#include <cmath>

namespace
{
// Fixed sizes in pixels; the main and comp section heights decide how tall the knobs inside them
// can grow.
constexpr int margin = 14;
constexpr int headerHeight = 44;
constexpr int headerGap = 12;
constexpr int mainSectionHeight = 116;
constexpr int compSectionHeight = 158;
constexpr int sectionGap = 10;
constexpr int sectionInset = 12;
constexpr int mainColumnWidth = 76;
constexpr int compColumnWidth = 60;
constexpr int captionHeight = 16;
constexpr int meterRowHeight = 20;
constexpr int meterCaptionWidth = 28;
constexpr int meterGap = 8;
constexpr int detailsButtonHeight = 26;
constexpr int detailsButtonGap = 8;

constexpr int minimumContentWidth = 200;
// The four detail groups of 1, 3, 1 and 3 rows take 64 + 120 + 64 + 120 pixels plus four 8-pixel
// gaps, exactly 400.
constexpr int contentHeight = 400;
constexpr int detailsRowHeight = 28;
constexpr int detailsGroupGap = 8;
constexpr int detailsGroupInset = 10;
constexpr int rowCaptionWidth = 96;

constexpr int logoTitleGap = 10;
constexpr int titleExtraWidth = 8;
} // namespace

void MorvelleAudioProcessorEditor::resized()
{
    auto area = getLocalBounds().reduced (margin);

    headerArea = area.removeFromTop (headerHeight);
    area.removeFromTop (headerGap);

    // In a 116-pixel section, reducing by 12 and trimming 12 more leaves 80 pixels; the caption
    // takes 16, so the knob is min(78, 64) = 64 high.
    auto placeMainSection = [&area] (juce::GroupComponent& group, juce::ToggleButton& toggle,
                                     juce::Slider& knob, juce::Label& caption) {
        auto section = area.removeFromTop (mainSectionHeight);
        group.setBounds (section);

        auto inner = section.reduced (sectionInset).withTrimmedTop (sectionInset);
        auto column = inner.removeFromLeft (mainColumnWidth);
        toggle.setBounds (column.withSizeKeepingCentre (64, 24));
        caption.setBounds (inner.removeFromTop (captionHeight));
        knob.setBounds (inner.withSizeKeepingCentre (juce::jmin (118, inner.getWidth()),
                                                     juce::jmin (78, inner.getHeight())));
        // The gap is taken after each section, so the next removeFromTop starts below it.
        area.removeFromTop (sectionGap);
    };

    auto placeKnobWithLabel = [] (juce::Rectangle<int> r, juce::Label& caption, juce::Slider& knob) {
        caption.setBounds (r.removeFromTop (captionHeight));
        knob.setBounds (r.withSizeKeepingCentre (juce::jmin (100, r.getWidth()), juce::jmin (74, r.getHeight())));
    };

    placeMainSection (eqGroup, toneOnButton, toneKnob, toneLabel);

    {
        auto section = area.removeFromTop (compSectionHeight);
        compGroup.setBounds (section);

        auto inner = section.reduced (sectionInset).withTrimmedTop (sectionInset);
        // The meter row is taken from the bottom first, so the knobs get the rest: 158 - 24 - 12 -
        // 20 - 8 = 94, less the 16-pixel caption leaves 78, and each knob is min(74, 78) = 74
        // high.
        auto row = inner.removeFromBottom (meterRowHeight);
        grLabel.setBounds (row.removeFromLeft (meterCaptionWidth));
        grMeter.setBounds (row);
        inner.removeFromBottom (meterGap);

        auto column = inner.removeFromLeft (compColumnWidth);
        compOnButton.setBounds (column.withSizeKeepingCentre (56, 24));

        // The right half takes the odd pixel.
        auto leftHalf = inner.removeFromLeft (inner.getWidth() / 2);
        placeKnobWithLabel (leftHalf, compAmountLabel, compAmountKnob);
        placeKnobWithLabel (inner, compMakeLabel, compMakeKnob);
        area.removeFromTop (sectionGap);
    }

    placeMainSection (satGroup, satOnButton, warmthKnob, warmthLabel);

    detailsButton.setBounds (area.removeFromTop (detailsButtonHeight));
    area.removeFromTop (detailsButtonGap);

    // A closed panel keeps its last layout while hidden.
    if (! detailsOpen)
        return;

    // The viewport gets everything left below the button, so its height follows the window's
    // height.
    detailsViewport.setBounds (area);
    // The scroll bar's room is kept whether or not it shows, so the rows never jump.
    detailsContent.setSize (juce::jmax (minimumContentWidth,
                                        detailsViewport.getWidth() - detailsViewport.getScrollBarThickness()),
                            contentHeight);
    // Runs only after the content has its size, since it lays out from the content's local bounds.
    layoutDetailsContent();
}

void MorvelleAudioProcessorEditor::layoutDetailsContent()
{
    auto c = detailsContent.getLocalBounds();

    // Each group is 36 pixels taller than its rows: reduced by 10 on every side and trimmed 14
    // more at the top, a three-row group of 120 leaves 86 pixels for its 84 of rows.
    auto placeDetailsGroup = [&c] (juce::GroupComponent& group, int rows) {
        auto g = c.removeFromTop (rows * detailsRowHeight + 36);
        group.setBounds (g);
        c.removeFromTop (detailsGroupGap);
        return g.reduced (detailsGroupInset).withTrimmedTop (14);
    };

    auto placeToggleRow = [] (juce::Rectangle<int>& inner, juce::ToggleButton& toggle) {
        toggle.setBounds (inner.removeFromTop (detailsRowHeight).reduced (2));
    };

    auto placeLabelledRow = [] (juce::Rectangle<int>& inner, juce::Label& caption, juce::Component& control) {
        auto row = inner.removeFromTop (detailsRowHeight);
        caption.setBounds (row.removeFromLeft (rowCaptionWidth));
        control.setBounds (row.reduced (2, 3));
    };

    auto inner = placeDetailsGroup (detailsInGroup, 1);
    placeToggleRow (inner, preOnButton);

    inner = placeDetailsGroup (detailsCompGroup, 3);
    placeLabelledRow (inner, ratioLabel, ratioBox);
    placeLabelledRow (inner, scHpfLabel, scHpfSlider);
    placeLabelledRow (inner, mixLabel, mixSlider);

    inner = placeDetailsGroup (detailsSatGroup, 1);
    placeLabelledRow (inner, satTypeLabel, satTypeBox);

    inner = placeDetailsGroup (detailsOutGroup, 3);
    placeLabelledRow (inner, outGainLabel, outGainSlider);
    placeToggleRow (inner, limiterButton);
    placeLabelledRow (inner, ceilingLabel, ceilingSlider);
}

void MorvelleAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    // headerArea stays empty until the first resized call, and then only the background is drawn.
    if (headerArea.isEmpty())
        return;

    const auto h = headerArea.getHeight();
    const auto font = makeFont ((float) h * 0.5f);
    const juce::String title ("Morvelle");
    const auto tw = (int) std::ceil (stringWidth (font, title));

    // Logo, gap and title are centred together.
    const auto x0 = headerArea.getX() + headerArea.getWidth() / 2 - (h + tw + logoTitleGap) / 2;

    // With the header at x 14, 400 wide and 44 high, and a 100-pixel title, x0 = 14 + 200 - 154 /
    // 2 = 137, so the logo fills 137 to 181 and the title starts at 191.
    if (logoImage.isValid())
        g.drawImageWithin (logoImage, x0, headerArea.getY(), h, h, juce::RectanglePlacement::centred, false);

    g.setColour (lightTextColour);
    g.setFont (font);
    // The text box is the rounded-up measured width plus titleExtraWidth, left-justified right
    // after the logo and its gap.
    g.drawText (title,
                juce::Rectangle<float> ((float) (x0 + h + logoTitleGap), (float) headerArea.getY(),
                                        (float) (tw + titleExtraWidth), (float) h),
                juce::Justification::centredLeft,
                true);
}
