#include "DefaultFontFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

void applyDefaultFontFace()
{
#if JUCE_LINUX || JUCE_BSD
    // The Linux font code takes one default face and has no per-glyph fallback, so the
    // default has to cover every character the editor shows. Setting the same name again
    // changes nothing.
    static const juce::String faceName ("VL PGothic");

    if (juce::Font::findAllTypefaceNames().contains (faceName))
        juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (faceName);
#endif
}
