/*
 * Renders the editor and checks colours and glyphs in the image. Opening the details panel must
 * change nothing above the panel except the details button, each palette colour must appear on the
 * parts that use it, and the default look-and-feel must pick the expected typeface. Every
 * non-ASCII caption character must also draw a real glyph rather than the missing-glyph box.
 * Components are found by member name through the fixture's access object, and areaOf maps them
 * into editor coordinates, so parts inside the details viewport can be sampled in the whole-window
 * image. Two renders are also saved as PNG files to the test output directory.
 */
#include "EditorTestSupport.h"

#include "FontCompat.h"

using namespace editortest;

namespace
{
// The palette the tests expect, as exact ARGB values; most checks below use tolerance 0 or a small
// one.
const juce::Colour background { 0xff16140f };
const juce::Colour lightText { 0xfff1ead8 };
const juce::Colour mutedText { 0xffb0a795 };
const juce::Colour outline { 0xff342f26 };
const juce::Colour accent { 0xffee6b54 };

class EditorRender : public OpenEditorFixture
{
protected:
    /** A child's area in the editor's coordinates, wherever it sits in the tree. */
    juce::Rectangle<int> areaOf (const char* name)
    {
        // An unknown name throws, so the test fails with that name instead of using a null
        // pointer.
        auto* c = access->find (name);
        if (c == nullptr)
            throw std::runtime_error (std::string ("no component ") + name);
        // getLocalArea converts through every parent in between, such as the viewport and its
        // content.
        return editor->getLocalArea (c, c->getLocalBounds());
    }
};
} // namespace

// Both heights are also saved into the artefacts, for looking at.
TEST_F (EditorRender, OpeningTheDetailsChangesOnlyTheButtonAboveThem)
{
    const auto closed = render (*editor);
    EXPECT_EQ (closed.getWidth(), 440);
    EXPECT_EQ (closed.getHeight(), 540);
    // savePng deletes any earlier file of that name before writing.
    EXPECT_TRUE (savePng (closed, "editor-440x540.png"));
    // Taken while closed, to compare with the button's place after opening.
    const auto button = areaOf ("detailsButton");

    openDetails();
    const auto open = render (*editor);
    EXPECT_EQ (open.getWidth(), 440);
    EXPECT_EQ (open.getHeight(), 940);
    EXPECT_TRUE (savePng (open, "editor-440x940.png"));
    EXPECT_EQ (areaOf ("detailsButton"), button);

    // Only rows above the viewport's top are compared; both images are 440 wide and the open one
    // is taller.
    const auto detailsTop = access->detailsViewport().getY();
    ASSERT_LT (detailsTop, closed.getHeight());
    // Each differing pixel adds to one of the two totals, depending on whether it lies on the
    // button.
    int changedOutsideTheButton = 0, changedOnTheButton = 0;
    for (int y = 0; y < detailsTop; ++y)
        for (int x = 0; x < closed.getWidth(); ++x)
            if (closed.getPixelAt (x, y) != open.getPixelAt (x, y))
                ++(button.contains (x, y) ? changedOnTheButton : changedOutsideTheButton);

    EXPECT_EQ (changedOutsideTheButton, 0);
    EXPECT_GT (changedOnTheButton, 0) << "the triangle turns";
    // More than 1000 exact outline pixels show that the area below is actually painted.
    EXPECT_GT (countPixelsNear (open, { 0, detailsTop, 440, 940 - detailsTop }, outline, 0), 1000) << "the details panel";
}

TEST_F (EditorRender, PaletteColoursAppearWhereTheyAreUsed)
{
    const auto image = render (*editor);

    // Background in the margins and between sections.
    for (const auto& p : { juce::Point<int> (5, 5), juce::Point<int> (434, 534), juce::Point<int> (220, 191),
                           juce::Point<int> (7, 300) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), background) << p.toString();

    // Group frames: a 2-pixel outline 3 pixels inside the left edge, at mid-height.
    for (const auto* group : { "eqGroup", "compGroup", "satGroup" })
    {
        const auto r = areaOf (group);
        const auto y = r.getCentreY();
        // Columns x+2 and x+3 are the frame's two outline pixels, with background at x+1 outside
        // the frame and at x+5 inside it.
        EXPECT_EQ (image.getPixelAt (r.getX() + 2, y), outline) << group;
        EXPECT_EQ (image.getPixelAt (r.getX() + 3, y), outline) << group;
        EXPECT_EQ (image.getPixelAt (r.getRight() - 3, y), outline) << group;
        EXPECT_EQ (image.getPixelAt (r.getX() + 1, y), background) << group;
        EXPECT_EQ (image.getPixelAt (r.getX() + 5, y), background) << group;

        // The title sits in the top-left of the frame in the accent colour.
        const juce::Rectangle<int> title (r.getX() + 8, r.getY(), 120, 16);
        // The title box is 120 x 16, starting 8 pixels in; more than 3 accent pixels within
        // tolerance 16 count as a drawn title.
        EXPECT_GT (countPixelsNear (image, title, accent, 16), 3) << group;
    }

    // Knob value arcs in the accent (every default is above its minimum).
    for (const auto* knob : { "toneKnob", "compAmountKnob", "compMakeKnob", "warmthKnob" })
    {
        // The value arc is exact accent, the rest of the arc is exact outline, and the thumb and
        // value text are within 16 of the light text colour.
        EXPECT_GT (countPixelsNear (image, areaOf (knob), accent, 0), 20) << knob;
        EXPECT_GT (countPixelsNear (image, areaOf (knob), outline, 0), 20) << knob << " outline arc";
        EXPECT_GT (countPixelsNear (image, areaOf (knob), lightText, 16), 3) << knob << " thumb and value text";
    }

    // Meter box at 0 dB: the outline colour, no bar.
    const auto meter = areaOf ("grMeter");
    EXPECT_EQ (toString (meter), toString ({ 54, 322, 360, 20 }));
    // Three columns by three rows, left of the right-aligned value text.
    for (const int x : { 60, 150, 250 })
        for (const int y : { 323, 332, 340 })
            EXPECT_EQ (image.getPixelAt (x, y), outline) << x << ", " << y;
    // Tolerance 60, as in the meter test: no bar at all at 0 dB.
    EXPECT_EQ (countPixelsNear (image, meter, accent, 60), 0);
    EXPECT_GT (countPixelsNear (image, meter, mutedText, 24), 0) << "0.0 dB";
    EXPECT_GT (countPixelsNear (image, areaOf ("grLabel"), mutedText, 24), 0) << "GR";

    // The details button: outline-coloured face (the look-and-feel takes a tenth off its
    // saturation), light text while closed.
    EXPECT_LE (colourDistance (image.getPixelAt (30, 503), outline.withMultipliedSaturation (0.9f)), 1);
    EXPECT_GT (countPixelsNear (image, areaOf ("detailsButton"), lightText, 12), 0);
}

TEST_F (EditorRender, DetailsPanelUsesThePalette)
{
    openDetails();
    const auto image = render (*editor);

    for (const auto* group : { "detailsInGroup", "detailsCompGroup", "detailsSatGroup", "detailsOutGroup" })
    {
        const auto r = areaOf (group);
        EXPECT_EQ (image.getPixelAt (r.getX() + 2, r.getCentreY()), outline) << group;
        EXPECT_GT (countPixelsNear (image, { r.getX() + 8, r.getY(), 120, 16 }, accent, 16), 3) << group;
    }

    // Choice boxes: filled with the outline colour, accent arrow, light text.
    for (const auto* box : { "ratioBox", "satTypeBox" })
    {
        const auto r = areaOf (box);
        // Four pixels in at mid-height must be the box's outline-coloured fill.
        EXPECT_EQ (image.getPixelAt (r.getX() + 4, r.getCentreY()), outline) << box;
        // The look-and-feel draws the arrow at 0.9 opacity.
        EXPECT_GT (countPixelsNear (image, r, outline.overlaidWith (accent.withAlpha (0.9f)), 4), 3) << box << " arrow";
        EXPECT_GT (countPixelsNear (image, r, lightText, 16), 3) << box << " text";
    }

    // Linear sliders: accent thumb, outline track background and text-box outline.
    for (const auto* slider : { "scHpfSlider", "mixSlider", "outGainSlider", "ceilingSlider" })
    {
        const auto r = areaOf (slider);
        EXPECT_GT (countPixelsNear (image, r, accent, 0), 10) << slider << " thumb";
        EXPECT_GT (countPixelsNear (image, r, outline, 0), 30) << slider;
        EXPECT_GT (countPixelsNear (image, r, lightText, 16), 3) << slider << " value text";
    }

    // Slider and box captions are muted.
    for (const auto* caption : { "ratioLabel", "scHpfLabel", "mixLabel", "satTypeLabel", "outGainLabel", "ceilingLabel" })
        EXPECT_GT (countPixelsNear (image, areaOf (caption), mutedText, 16), 0) << caption;
}

namespace
{
// Replaces the one character at index and keeps the rest, so the length does not change.
juce::String withCharacterReplaced (const juce::String& text, int index, juce::juce_wchar replacement)
{
    return text.substring (0, index) + juce::String::charToString (replacement) + text.substring (index + 1);
}

// Unassigned code points: every face draws its missing-glyph shape for them.
constexpr juce::juce_wchar missingA = 0x0378;
// Two distinct missing code points: if both render the same, what is drawn is the face's fixed
// missing-glyph shape.
constexpr juce::juce_wchar missingB = 0x0379;

// One caption under test: its member name, and whether it is a button, which decides how its text
// is read and written.
struct Caption
{
    const char* component;
    bool isButton;
};

juce::String textOf (juce::Component& c, bool isButton)
{
    // A reference dynamic_cast throws std::bad_cast if the flag does not match the component's
    // real type.
    return isButton ? dynamic_cast<juce::Button&> (c).getButtonText() : dynamic_cast<juce::Label&> (c).getText();
}

void setTextOf (juce::Component& c, bool isButton, const juce::String& text)
{
    // Labels are set without notification, so swapping their text wakes no listener.
    if (isButton)
        dynamic_cast<juce::Button&> (c).setButtonText (text);
    else
        dynamic_cast<juce::Label&> (c).setText (text, juce::dontSendNotification);
}
} // namespace

TEST_F (EditorRender, DefaultFaceCoversJapanese)
{
    // Requires the named face among the installed typefaces before asking which face the default
    // look-and-feel picks for a 15-point font.
    ASSERT_TRUE (juce::Font::findAllTypefaceNames().contains ("VL PGothic")) << "fonts-vlgothic is installed";
    auto face = juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (makeFont (15.0f));
    ASSERT_NE (face, nullptr);
    EXPECT_EQ (face->getName(), juce::String ("VL PGothic"));
}

TEST_F (EditorRender, EveryNonAsciiCharacterDrawsAGlyphNotABox)
{
    openDetails();

    // Each non-ASCII character in turn is swapped for one that no face has. A character
    // that already drew the missing-glyph box looks the same after the swap.
    const Caption captions[] = {
        { "toneLabel", false },
        { "compAmountLabel", false },
        { "compMakeLabel", false },
        { "warmthLabel", false },
        { "ratioLabel", false },
        { "outGainLabel", false },
        { "ceilingLabel", false },
        { "preOnButton", true },
        { "limiterButton", true },
        { "detailsButton", true },
    };

    // The unmodified render, taken once; each caption's area is clipped from it as the real-glyph
    // reference.
    const auto real = render (*editor);
    int checked = 0;

    for (const auto& caption : captions)
    {
        auto& c = *access->find (caption.component);
        const auto area = areaOf (caption.component);
        const auto text = textOf (c, caption.isButton);
        const auto realCaption = real.getClippedImage (area);

        for (int i = 0; i < text.length(); ++i)
        {
            // ASCII characters are skipped; text[i] is a whole code point, not a UTF-8 byte.
            if (text[i] < 128)
                continue;

            setTextOf (c, caption.isButton, withCharacterReplaced (text, i, missingA));
            const auto boxA = render (*editor).getClippedImage (area);
            setTextOf (c, caption.isButton, withCharacterReplaced (text, i, missingB));
            const auto boxB = render (*editor).getClippedImage (area);
            // The original text goes back before the next character, so each swap differs from the
            // reference in exactly one character.
            setTextOf (c, caption.isButton, text);

            const auto what = std::string (caption.component) + " character U+"
                            + juce::String::toHexString ((int) text[i]).toUpperCase().toStdString();

            EXPECT_EQ (countDifferentPixels (boxA, boxB), 0) << what << ": two missing characters draw the same box";
            // More than 8 pixels differing by over 24 show that the real character drew something
            // other than the box.
            EXPECT_GT (countDifferentPixels (realCaption, boxA, 24), 8) << what << " draws a real glyph";
            ++checked;
        }
    }

    // The sum of each caption's non-ASCII characters in table order, so a caption that gains or
    // loses such characters fails here even if every check above passed.
    EXPECT_EQ (checked, 2 + 2 + 2 + 3 + 2 + 2 + 2 + 3 + 6 + 3);
}

TEST_F (EditorRender, OpenButtonTriangleIsAGlyph)
{
    openDetails();

    auto& button = access->detailsButton();
    const auto area = areaOf ("detailsButton");
    const auto text = button.getButtonText();
    // While the panel is open, the button's text must be four characters ending in this one code
    // point.
    ASSERT_EQ (text.length(), 4);
    ASSERT_EQ (text[3], (juce::juce_wchar) 0x25b4);

    const auto real = render (*editor).getClippedImage (area);
    button.setButtonText (withCharacterReplaced (text, 3, missingA));
    const auto boxed = render (*editor).getClippedImage (area);
    button.setButtonText (text);

    // Same test as for the captions: the real character must differ from the missing-glyph box by
    // more than 8 pixels.
    EXPECT_GT (countDifferentPixels (real, boxed, 24), 8);
}
