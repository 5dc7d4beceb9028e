/*
 * Checks the editor's geometry: the exact bounds of every control with the details panel closed
 * and open, how the layout reacts to odd, narrow and short window sizes, how the details content
 * and its viewport size and scroll, and where the header's logo and title land in a rendered
 * image. Each test gets a fresh processor and open editor from OpenEditorFixture and reaches
 * private members through its access object, which finds components by member name. Expected
 * rectangles are compared as strings, so a failure prints both rectangles. Pixel tests render the
 * editor and look for known colours against the background colour.
 */
#include "EditorTestSupport.h"

#include "FontCompat.h"

#include <cmath>

using namespace editortest;

namespace
{
// One expected row: a component's member name as the access object's find knows it, and its bounds
// in its parent's coordinates.
struct Bounds
{
    const char* component;
    juce::Rectangle<int> bounds;
};

// The editor's fill colour; the pixel scans below count anything far enough from it as drawn ink.
const juce::Colour background { 0xff16140f };

class EditorLayout : public OpenEditorFixture
{
protected:
    // Checks the rows in order. A missing name makes the ASSERT return from this helper only, so
    // the rest of that table goes unchecked while the calling test carries on.
    void expectBounds (std::initializer_list<Bounds> table)
    {
        for (const auto& row : table)
        {
            auto* c = access->find (row.component);
            ASSERT_NE (c, nullptr) << row.component;
            EXPECT_EQ (toString (c->getBounds()), toString (row.bounds)) << row.component;
        }
    }
};

// 440 x 540, details closed.
const std::initializer_list<Bounds> closedLayout = {
    { "eqGroup", { 14, 70, 412, 116 } },
    { "toneOnButton", { 32, 122, 64, 24 } },
    { "toneLabel", { 102, 94, 312, 16 } },
    { "toneKnob", { 199, 110, 118, 64 } },
    { "compGroup", { 14, 196, 412, 158 } },
    { "grLabel", { 26, 322, 28, 20 } },
    { "grMeter", { 54, 322, 360, 20 } },
    { "compOnButton", { 28, 255, 56, 24 } },
    { "compAmountLabel", { 86, 220, 164, 16 } },
    { "compAmountKnob", { 118, 238, 100, 74 } },
    { "compMakeLabel", { 250, 220, 164, 16 } },
    { "compMakeKnob", { 282, 238, 100, 74 } },
    { "satGroup", { 14, 364, 412, 116 } },
    { "satOnButton", { 32, 416, 64, 24 } },
    { "warmthLabel", { 102, 388, 312, 16 } },
    { "warmthKnob", { 199, 404, 118, 64 } },
    { "detailsButton", { 14, 490, 412, 26 } },
};

// 440 x 940, details open; the panel's children relative to the panel.
const std::initializer_list<Bounds> openDetailsLayout = {
    { "detailsViewport", { 14, 524, 412, 402 } },
    { "detailsInGroup", { 0, 0, 404, 64 } },
    { "preOnButton", { 12, 26, 380, 24 } },
    { "detailsCompGroup", { 0, 72, 404, 120 } },
    { "ratioLabel", { 10, 96, 96, 28 } },
    { "ratioBox", { 108, 99, 284, 22 } },
    { "scHpfLabel", { 10, 124, 96, 28 } },
    { "scHpfSlider", { 108, 127, 284, 22 } },
    { "mixLabel", { 10, 152, 96, 28 } },
    { "mixSlider", { 108, 155, 284, 22 } },
    { "detailsSatGroup", { 0, 200, 404, 64 } },
    { "satTypeLabel", { 10, 224, 96, 28 } },
    { "satTypeBox", { 108, 227, 284, 22 } },
    { "detailsOutGroup", { 0, 272, 404, 120 } },
    { "outGainLabel", { 10, 296, 96, 28 } },
    { "outGainSlider", { 108, 299, 284, 22 } },
    { "limiterButton", { 12, 326, 380, 24 } },
    { "ceilingLabel", { 10, 352, 96, 28 } },
    { "ceilingSlider", { 108, 355, 284, 22 } },
};
} // namespace

// The default size gives 14-pixel margins and a 412-wide inner column. The 44-high header at y 14
// and a 12-pixel gap put the Equalizer at 70 (14 + 44 + 12). Each later band follows a 10-pixel
// gap: 70 + 116 + 10 = 196, 196 + 158 + 10 = 364, and 364 + 116 + 10 = 490 for the details button.
TEST_F (EditorLayout, ClosedWindowPlacesEveryControl)
{
    EXPECT_EQ (editor->getWidth(), 440);
    EXPECT_EQ (editor->getHeight(), 540);
    EXPECT_EQ (toString (access->headerArea()), toString ({ 14, 14, 412, 44 }));
    expectBounds (closedLayout);
}

TEST_F (EditorLayout, OpenWindowKeepsTheMainViewAndPlacesTheDetailsPanel)
{
    // openDetails clicks the details button, runs the message loop and asserts that the panel
    // opened.
    openDetails();

    EXPECT_EQ (editor->getWidth(), 440);
    EXPECT_EQ (editor->getHeight(), 940);
    EXPECT_EQ (toString (access->headerArea()), toString ({ 14, 14, 412, 44 }));
    // Opening must not move anything in the main view, so the closed table is checked again
    // unchanged.
    expectBounds (closedLayout);
    // The viewport sits 8 below the button's bottom (490 + 26 + 8 = 524) and stops 14 above the
    // new window bottom (524 + 402 + 14 = 940).
    expectBounds (openDetailsLayout);

    // Content 400 high fits the 402-high viewport: no scroll bar, and its room stays free.
    EXPECT_EQ (toString (access->detailsContent().getBounds()), toString ({ 0, 0, 404, 400 }));
    EXPECT_FALSE (access->detailsViewport().getVerticalScrollBar().isVisible());
}

TEST_F (EditorLayout, ClosingLeavesTheHiddenPanelWhereItWas)
{
    openDetails();
    // click toggles the panel again, here closing it.
    click();

    ASSERT_FALSE (access->detailsOpen());
    EXPECT_EQ (editor->getHeight(), 540);
    expectBounds (closedLayout);
    // The hidden viewport keeps its 524 top and 402 height although the window is 540 high again,
    // so it lies mostly below the window; its children keep their places too.
    expectBounds (openDetailsLayout);
}

TEST_F (EditorLayout, OddCompressorWidthGivesTheRightHalfTheSparePixel)
{
    // Inner width of the Compressor section: 441 - 2*14 - 2*12 - 60 = 329 = 164 + 165.
    editor->setSize (441, 540);

    // The left column keeps 164, so the right label still starts at 86 + 164 = 250, and the right
    // column takes 165. The group and the meter each grow by the one extra pixel.
    expectBounds ({
        { "compGroup", { 14, 196, 413, 158 } },
        { "grMeter", { 54, 322, 361, 20 } },
        { "compAmountLabel", { 86, 220, 164, 16 } },
        { "compAmountKnob", { 118, 238, 100, 74 } },
        { "compMakeLabel", { 250, 220, 165, 16 } },
        { "compMakeKnob", { 282, 238, 100, 74 } },
    });
}

TEST_F (EditorLayout, ToggleWiderThanItsColumnIsCentredOnIt)
{
    // Width 58: each section's inner area is 6 wide, so the 64-wide toggle starts at
    // 26 + (6 - 64) / 2 = -3, and the 56-wide one at 26 + (6 - 56) / 2 = 1.
    editor->setSize (58, 540);

    // Columns that do not fit end at the inner area's right edge (26 + 6 = 32) with width 0
    // instead of going negative, and the meter label is cut to the 6 pixels there are. Only the
    // toggles keep their full size and overhang both sides.
    expectBounds ({
        { "eqGroup", { 14, 70, 30, 116 } },
        { "toneOnButton", { -3, 122, 64, 24 } },
        { "toneLabel", { 32, 94, 0, 16 } },
        { "toneKnob", { 32, 110, 0, 64 } },
        { "compOnButton", { 1, 255, 56, 24 } },
        { "grLabel", { 26, 322, 6, 20 } },
        { "grMeter", { 32, 322, 0, 20 } },
        { "compAmountLabel", { 32, 220, 0, 16 } },
        { "compMakeLabel", { 32, 220, 0, 16 } },
        { "satOnButton", { -3, 416, 64, 24 } },
        { "detailsButton", { 14, 490, 30, 26 } },
    });
}

TEST_F (EditorLayout, ShortWindowLetsLaterBandsCollapseAtTheBottom)
{
    // 300 high: 272 inside the margins; header, gap and Equalizer leave 90 for the
    // 158-high Compressor band, and nothing for the Saturation band or the button.
    editor->setSize (440, 300);

    // The Compressor band shrinks to the 90 left and its knobs to 10 pixels high. The meter stays
    // 32 above the band's bottom (286 - 32 = 254), and the toggle moves up by 34, half the 68 the
    // band lost. Later bands and the button get zero height at 286, while the Saturation toggle
    // keeps its size and hangs below.
    expectBounds ({
        { "eqGroup", { 14, 70, 412, 116 } },
        { "compGroup", { 14, 196, 412, 90 } },
        { "grLabel", { 26, 254, 28, 20 } },
        { "grMeter", { 54, 254, 360, 20 } },
        { "compOnButton", { 28, 221, 56, 24 } },
        { "compAmountLabel", { 86, 220, 164, 16 } },
        { "compAmountKnob", { 118, 236, 100, 10 } },
        { "compMakeKnob", { 282, 236, 100, 10 } },
        { "satGroup", { 14, 286, 412, 0 } },
        { "satOnButton", { 32, 298, 64, 24 } },
        { "warmthLabel", { 102, 310, 312, 0 } },
        { "warmthKnob", { 199, 310, 118, 0 } },
        { "detailsButton", { 14, 286, 412, 0 } },
    });
}

TEST_F (EditorLayout, DetailsContentIsAtLeast200Wide)
{
    openDetails();

    struct Case
    {
        int editorWidth;
        int contentWidth;
    };
    // Viewport width = editor width - 28; content = max(200, viewport - 8).
    const Case cases[] = { { 440, 404 }, { 237, 201 }, { 236, 200 }, { 235, 200 }, { 120, 200 } };

    for (const auto& c : cases)
    {
        // A height of 940 leaves the viewport its default 402 rows, so the 400-high content fits
        // and only the width varies.
        editor->setSize (c.editorWidth, 940);
        EXPECT_EQ (access->detailsViewport().getWidth(), c.editorWidth - 28) << c.editorWidth;
        EXPECT_EQ (access->detailsContent().getWidth(), c.contentWidth) << c.editorWidth;
        EXPECT_EQ (access->detailsContent().getHeight(), 400) << c.editorWidth;

        // The rows follow the content's width.
        auto* ratioBox = access->find ("ratioBox");
        // A row spends 120 pixels on its 96-wide caption plus fixed padding, and the control takes
        // the rest: 404 - 120 = 284, the ratio box's default width.
        EXPECT_EQ (ratioBox->getWidth(), c.contentWidth - 20 - 96 - 4) << c.editorWidth;
    }
}

TEST_F (EditorLayout, ViewportScrollsWhenTheContentIsTaller)
{
    openDetails();
    editor->setSize (440, 700); // viewport 162 high, content 400

    // The viewport starts at 524 and keeps a 14-pixel bottom margin: 700 - 14 - 524 = 162, well
    // under the content's 400.
    EXPECT_EQ (access->detailsViewport().getHeight(), 700 - 14 - 524);
    // The vertical bar uses the 8 pixels the content already leaves free, so the content stays 404
    // wide and no horizontal bar appears.
    EXPECT_EQ (access->detailsContent().getWidth(), 404);
    EXPECT_TRUE (access->detailsViewport().getVerticalScrollBar().isVisible());
    EXPECT_FALSE (access->detailsViewport().getHorizontalScrollBar().isVisible());
}

namespace
{
/** Horizontal extent of the pixels in a band that differ from the background. */
juce::Range<int> inkColumns (const juce::Image& image, juce::Rectangle<int> band)
{
    // Columns are scanned left to right, and each scan stops at its first pixel more than 24 off
    // the background. So first and last are the leftmost and rightmost columns with any ink. The
    // result is half-open, and an empty range means no ink at all.
    int first = -1, last = -1;
    for (int x = band.getX(); x < band.getRight(); ++x)
        for (int y = band.getY(); y < band.getBottom(); ++y)
            if (colourDistance (image.getPixelAt (x, y), background) > 24)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }

    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// Width of the header's title string in the 22-point font, rounded up to whole pixels for the
// position sums below.
int titleWidth()
{
    return (int) std::ceil (stringWidth (makeFont (22.0f), "Morvelle"));
}
} // namespace

TEST_F (EditorLayout, HeaderCentresLogoGapAndTitleAsOneGroup)
{
    // A solid square stands in for the logo, so its square can be found to the pixel.
    const juce::Colour marker (0xff00ff00);
    // The editor must scale this 16 x 16 image up; it is cleared to one opaque colour so it can be
    // counted exactly.
    juce::Image square (juce::Image::ARGB, 16, 16, true);
    square.clear (square.getBounds(), marker);
    access->setLogoImage (square);

    const auto tw = titleWidth();
    // The logo (44), the gap (10) and the title are centred as one group in the 412-wide header.
    // For example, a title 100 wide gives a group of 154 and x0 = 14 + 206 - 77 = 143.
    const auto x0 = 14 + 412 / 2 - (44 + tw + 10) / 2;
    const auto image = render (*editor);

    // With tolerance 0, every one of the 44 x 44 pixels in the square must be exactly the marker.
    EXPECT_EQ (countPixelsNear (image, { x0, 14, 44, 44 }, marker, 0), 44 * 44);
    // Together with the line above, this shows that no marker pixel lies outside the square
    // anywhere in the top 70 rows.
    EXPECT_EQ (countPixelsNear (image, { 0, 0, 440, 70 }, marker, 0), 44 * 44) << "nothing else is the marker";

    // The search runs from the square's right edge to the window's right edge.
    const auto title = inkColumns (image, { x0 + 44, 14, 440 - x0 - 44, 44 });
    ASSERT_FALSE (title.isEmpty());
    // The title's first ink may start up to 3 pixels after the 10-pixel gap. Its last ink may fall
    // up to 3 short of the measured width or up to 8 beyond it.
    EXPECT_GE (title.getStart(), x0 + 44 + 10);
    EXPECT_LE (title.getStart(), x0 + 44 + 10 + 3) << "left-aligned after the gap";
    EXPECT_LE (title.getEnd(), x0 + 44 + 10 + tw + 8);
    EXPECT_GE (title.getEnd(), x0 + 44 + 10 + tw - 3) << "the whole title is drawn";
}

TEST_F (EditorLayout, LogoKeepsItsProportionsInItsSquare)
{
    const juce::Colour marker (0xff0000ff);
    // A 2:1 image, so any scaling that filled the whole square would break the checks below.
    juce::Image wide (juce::Image::ARGB, 40, 20, true);
    wide.clear (wide.getBounds(), marker);
    access->setLogoImage (wide);

    const auto x0 = 14 + 412 / 2 - (44 + titleWidth() + 10) / 2;
    const auto image = render (*editor);

    // 40 x 20 fitted into 44 x 44: 44 x 22, centred vertically.
    EXPECT_EQ (countPixelsNear (image, { x0, 14 + 11, 44, 22 }, marker, 0), 44 * 22);
    // The 11 rows above and the 11 below the scaled image stay background, so the image is neither
    // stretched nor shifted.
    EXPECT_EQ (countPixelsNear (image, { x0, 14, 44, 11 }, background, 0), 44 * 11);
    EXPECT_EQ (countPixelsNear (image, { x0, 14 + 33, 44, 11 }, background, 0), 44 * 11);
}

TEST_F (EditorLayout, TitleStaysInPlaceWithoutALogo)
{
    // Uses the editor's built-in logo image, which must be valid for the comparison to mean
    // anything.
    ASSERT_TRUE (access->logoImage().isValid()) << "the compiled-in logo decodes";

    const auto x0 = 14 + 412 / 2 - (44 + titleWidth() + 10) / 2;
    const auto withLogo = render (*editor);

    access->setLogoImage ({});
    const auto withoutLogo = render (*editor);

    // The title area starts after the square and the 10-pixel gap and runs to the right margin.
    const juce::Rectangle<int> titleArea (x0 + 54, 14, 440 - x0 - 54 - 14, 44);
    // Zero differing pixels shows that clearing the logo leaves the title exactly where it was.
    EXPECT_EQ (countDifferentPixels (withLogo.getClippedImage (titleArea), withoutLogo.getClippedImage (titleArea)), 0);
    EXPECT_FALSE (inkColumns (withLogo, titleArea).isEmpty()) << "the title is drawn";

    const juce::Rectangle<int> logoSquare (x0, 14, 44, 44);
    // More than 100 non-background pixels in the square show that the built-in logo is drawn.
    EXPECT_GT (logoSquare.getWidth() * logoSquare.getHeight() - countPixelsNear (withLogo, logoSquare, background, 0), 100)
        << "the logo is drawn in its square";
    EXPECT_EQ (countPixelsNear (withoutLogo, logoSquare, background, 0), 44 * 44) << "the square stays empty";
}

TEST_F (EditorLayout, HeaderWithoutWidthDrawsOnlyTheBackground)
{
    // A width of 28 leaves 0 between the two 14-pixel margins, so the header area is empty.
    editor->setSize (28, 200);
    ASSERT_TRUE (access->headerArea().isEmpty());

    // Only the header band is checked: the toggles keep their size and still show below.
    const auto image = render (*editor);
    // The top 70 rows cover the margin, the header and the gap before the Equalizer.
    EXPECT_EQ (countPixelsNear (image, { 0, 0, 28, 70 }, background, 0), 28 * 70);
}
