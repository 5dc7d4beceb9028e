/*
 * Tests the gain-reduction meter component on its own, outside the editor. A meter is built at the
 * 360 x 20 size the editor gives it, given a value through setGainReduction or by writing
 * gainReductionDb directly, and then rendered. The bar's extent is checked pixel by pixel, and the
 * value text is compared with a reference image drawn in the same font, colour and alignment. The
 * tests expect a full scale of 12 dB, no bar below a thousandth of it, and a setter that ignores
 * changes of 0.05 or less from the stored value and never takes NaN.
 */
#include "EditorTestSupport.h"

#include "FontCompat.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace editortest;

namespace
{
// The box fill when no bar covers it, and the flat fill behind reference text.
const juce::Colour outline { 0xff342f26 };
const juce::Colour accent { 0xffee6b54 };
const juce::Colour mutedText { 0xffb0a795 };

using GrMeter = MorvelleAudioProcessorEditor::GrMeter;

// A fresh meter for each call, so an earlier value cannot hold this one back through the setter's
// threshold.
juce::Image renderMeter (float gainReductionDb)
{
    GrMeter meter;
    meter.setBounds (0, 0, 360, 20);
    meter.setGainReduction (gainReductionDb);
    return render (meter);
}

/** The text alone, as the framework draws it right-aligned in 6..354 over a flat fill. */
juce::Image referenceText (const juce::String& text, juce::Colour fill)
{
    // The same size as the meter, so the areas clipped in textAreaDifference line up pixel for
    // pixel.
    juce::Image image (juce::Image::ARGB, 360, 20, true);
    juce::Graphics g (image);
    g.fillAll (fill);
    g.setColour (mutedText);
    g.setFont (makeFont (11.0f));
    // With the last argument set, text too wide for the box is shortened with an ellipsis, as in
    // the meter.
    g.drawText (text, juce::Rectangle<float> (6.0f, 0.0f, 348.0f, 20.0f), juce::Justification::centredRight, true);
    return image;
}

/** Pixels that differ in the text area from column `left` on (clear of a bar's end). */
int textAreaDifference (const juce::Image& a, const juce::Image& b, int left = 6)
{
    // The right edge is fixed at 354, the end of the text box. Callers pass 100 as the left edge
    // when a bar ends inside the box, because the reference has no bar.
    const juce::Rectangle<int> area (left, 0, 354 - left, 20);
    return countDifferentPixels (a.getClippedImage (area), b.getClippedImage (area));
}

/** First and one-past-last column between 100 and the rounded end holding text. */
juce::Range<int> textColumns (const juce::Image& image, juce::Colour fill)
{
    // The same scan as the layout test's ink search, but against the given fill with threshold 30,
    // over columns 100 to 356.
    int first = -1, last = -1;
    for (int x = 100; x < 357; ++x)
        for (int y = 0; y < image.getHeight(); ++y)
            if (colourDistance (image.getPixelAt (x, y), fill) > 30)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}
} // namespace

TEST (GrMeter, NewMeterShowsZeroAndNoBar)
{
    GrMeter meter;
    // Exact float comparison with the default of 0.
    EXPECT_EQ (meter.gainReductionDb, 0.0f);
    // Not opaque: its rounded corners leave what lies behind visible.
    EXPECT_FALSE (meter.isOpaque());
    EXPECT_EQ (meter.getNumChildComponents(), 0);

    meter.setBounds (0, 0, 360, 20);
    const auto image = render (meter);
    // With tolerance 60, not even antialiased bar edges may show.
    EXPECT_EQ (countPixelsNear (image, image.getBounds(), accent, 60), 0);
    EXPECT_EQ (textAreaDifference (image, referenceText ("0.0 dB", outline)), 0);
}

TEST (GrMeter, ThreeDecibelsFillAQuarter)
{
    const auto image = renderMeter (3.0f);

    // 3 / 12 of 360 = 90: the bar covers columns 0..89 over the full height.
    for (int y = 0; y < 20; ++y)
    {
        // Column 45 is inside the bar, column 90 is the first one past it and column 200 is well
        // beyond.
        EXPECT_EQ (image.getPixelAt (45, y), accent) << "y " << y;
        EXPECT_EQ (image.getPixelAt (90, y), outline) << "y " << y;
        EXPECT_EQ (image.getPixelAt (200, y), outline) << "y " << y;
    }
    for (int x = 4; x < 86; ++x)
        EXPECT_EQ (image.getPixelAt (x, 10), accent) << "x " << x;
    // Column 89 is the bar's last and column 90 is pure outline, so the edge falls on a whole
    // pixel with no blended column.
    EXPECT_EQ (image.getPixelAt (89, 10), accent);
    EXPECT_EQ (image.getPixelAt (90, 10), outline);

    // The box's corners are rounded (radius 3) and show what lies behind, transparent here.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 64);
    EXPECT_LT (image.getPixelAt (359, 19).getAlpha(), 64);
    // Three pixels in along the top edge, the corner radius has ended and the box is fully opaque.
    EXPECT_EQ (image.getPixelAt (3, 0).getAlpha(), 255);

    // The comparison starts at column 100, so the bar over 0..89 is not counted against the
    // bar-less reference.
    EXPECT_EQ (textAreaDifference (image, referenceText ("3.0 dB", outline), 100), 0);
    const auto text = textColumns (image, outline);
    ASSERT_FALSE (text.isEmpty());
    EXPECT_LE (text.getEnd(), 354) << "the text keeps 6 pixels to the right edge";
    EXPECT_GE (text.getEnd(), 350) << "and is right-aligned";
}

TEST (GrMeter, TwelveDecibelsOrMoreFillTheWholeWidth)
{
    // 20 dB checks that values above full scale are clamped for the bar.
    for (const float value : { 12.0f, 20.0f })
    {
        const auto image = renderMeter (value);
        for (const int x : { 4, 100, 180, 300 })
            EXPECT_EQ (image.getPixelAt (x, 3), accent) << value << " dB, x " << x;
        for (int y = 3; y < 17; ++y)
        {
            // Column 358 must be exactly accent, while column 359, the box's right edge, only
            // needs to come close.
            EXPECT_EQ (image.getPixelAt (358, y), accent) << value << " dB, y " << y;
            // The edge column is covered to within the rasteriser's rounding.
            EXPECT_LE (colourDistance (image.getPixelAt (359, y), accent), 3) << value << " dB, y " << y;
        }

        // The text is not clamped: 20 dB still reads "20.0 dB". The reference is drawn over the
        // accent fill because the text lies on the bar.
        const auto expected = juce::String (std::equal_to<float> {}(value, 12.0f) ? "12.0 dB" : "20.0 dB");
        EXPECT_EQ (textAreaDifference (image, referenceText (expected, accent)), 0) << value;
    }
}

TEST (GrMeter, TinyOrNegativeValuesDrawNoBar)
{
    struct Case
    {
        float value;
        const char* text;
        const char* notText;
    };
    const Case cases[] = {
        { 0.01f, "0.0 dB", "0.1 dB" }, // 0.01 / 12 is below 0.001
        { -1.0f, "-1.0 dB", "1.0 dB" }, // the text is not clamped
        { -20.0f, "-20.0 dB", "20.0 dB" },
    };

    for (const auto& c : cases)
    {
        GrMeter meter;
        meter.setBounds (0, 0, 360, 20);
        // Writes the field directly, because the setter would reject 0.01 against the starting 0.
        meter.gainReductionDb = c.value; // 0.01 is within the setter's threshold of 0
        const auto image = render (meter);

        // Columns 3 to 249 avoid the left corner's rounding and the right-aligned text, so each of
        // those pixels must be plain outline.
        for (int x = 3; x < 250; ++x)
            for (int y = 0; y < 20; ++y)
                ASSERT_EQ (image.getPixelAt (x, y), outline) << c.value << " at " << x << ", " << y;

        EXPECT_EQ (textAreaDifference (image, referenceText (c.text, outline)), 0) << c.value;
        // The wrong text must differ, which shows the comparison can tell these texts apart; for
        // -1 and -20 it shows that the sign is drawn.
        EXPECT_GT (textAreaDifference (image, referenceText (c.notText, outline)), 0) << c.value;
    }
}

TEST (GrMeter, BarStartsJustAboveTheSmallestFraction)
{
    // 0.0132 dB -> fraction 0.0011: a bar of 0.4 pixels, just visible as a faint column.
    GrMeter meter;
    meter.setBounds (0, 0, 360, 20);
    meter.gainReductionDb = 0.0132f;
    const auto image = render (meter);
    // The partial column at 0 shows up as a blend, and column 1 is untouched.
    EXPECT_NE (image.getPixelAt (0, 10), outline);
    EXPECT_EQ (image.getPixelAt (1, 10), outline);

    // 0.0108 / 12 = 0.0009 is below the 0.001 cut-off, so even the partial column is gone.
    meter.gainReductionDb = 0.0108f; // fraction 0.0009
    const auto none = render (meter);
    EXPECT_EQ (none.getPixelAt (0, 10), outline);
}

TEST (GrMeter, SetterTakesOnlyChangesAboveFiveHundredths)
{
    struct Case
    {
        const char* what;
        std::vector<float> sequence;
        float expected;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // In the fall case, 1 is taken, then 0.04 is 0.96 away and taken, then 0 is only 0.04 from the
    // stored 0.04 and ignored. Each value is compared with the stored value, not with the last
    // input.
    const Case cases[] = {
        { "0.04 from 0 is ignored", { 0.04f }, 0.0f },
        { "0.05 from 0 is ignored", { 0.05f }, 0.0f },
        { "0.06 from 0 is taken", { 0.06f }, 0.06f },
        { "NaN is never taken", { 2.0f, nan }, 2.0f },
        { "NaN from 0 is never taken", { nan }, 0.0f },
        { "infinity is a change", { std::numeric_limits<float>::infinity() }, std::numeric_limits<float>::infinity() },
        { "0.04 after a fall from 1 stays against 0", { 1.0f, 0.04f, 0.0f }, 0.04f },
        { "and moves once further away", { 1.0f, 0.04f, 0.0f, 0.1f }, 0.1f },
        { "downward steps count as well", { 3.0f, 2.96f }, 3.0f },
        { "negative values are stored", { -1.0f }, -1.0f },
    };

    for (const auto& c : cases)
    {
        GrMeter meter;
        // Each case starts from a new meter at 0 and applies its whole sequence in order.
        for (const auto v : c.sequence)
            meter.setGainReduction (v);
        // Exact float equality: a value that is taken is stored as given, not rounded.
        EXPECT_EQ (meter.gainReductionDb, c.expected) << c.what;
    }
}

TEST (GrMeter, TakenValueShowsRoundedToOneDecimal)
{
    GrMeter meter;
    meter.setBounds (0, 0, 360, 20);
    // 0.06 is just over the threshold from 0, so it is stored.
    meter.setGainReduction (0.06f);
    ASSERT_EQ (meter.gainReductionDb, 0.06f);
    const auto image = render (meter);
    // 0.06 shown with one decimal reads "0.1 dB".
    EXPECT_EQ (textAreaDifference (image, referenceText ("0.1 dB", outline)), 0);
}
