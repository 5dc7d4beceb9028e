#pragma once

#include <juce_graphics/juce_graphics.h>

// Font construction and measuring moved to FontOptions / GlyphArrangement in JUCE 8;
// these two keep the editor compiling on both 7 and 8.

/** The default sans-serif typeface, plain, at the given height. */
inline juce::Font makeFont (float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height));
#else
    return juce::Font (height);
#endif
}

/** The width of the text laid out on one line in the font, in pixels. */
inline float stringWidth (const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth (font, text);
#else
    return font.getStringWidthFloat (text);
#endif
}
