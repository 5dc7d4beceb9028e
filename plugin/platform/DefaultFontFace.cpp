#include "DefaultFontFace.h"

#include <juce_gui_basics/juce_gui_basics.h>

void applyDefaultFontFace()
{
    // Neither the Linux font code nor the GDI one this framework version uses on
    // Windows falls back per glyph, so the default face has to cover every
    // character the editor shows: the first installed of these does.
#if JUCE_LINUX || JUCE_BSD
    static const juce::StringArray candidates { "VL PGothic" };
#elif JUCE_WINDOWS
    static const juce::StringArray candidates { "Yu Gothic UI", "Meiryo UI", "Meiryo", "MS UI Gothic", "VL PGothic" };
#else
    static const juce::StringArray candidates;
#endif

    if (candidates.isEmpty())
        return;

    const auto installed = juce::Font::findAllTypefaceNames();

    for (const auto& face : candidates)
        if (installed.contains (face))
        {
            // Setting the same name again changes nothing.
            juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (face);
            return;
        }
}
