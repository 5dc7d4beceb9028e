#include <gtest/gtest.h>

#include "MorvelleAudioProcessor.h"

#include <string>

namespace
{
std::string repeated (const std::string& piece, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += piece;
    return result;
}

/** A saved state whose one parameter change sits next to elements nested to the given level
    (the root is level 1); open and close are one level's markup around the next. */
juce::MemoryBlock nestedState (int deepestLevel, const std::string& open, const std::string& close)
{
    const auto levels = deepestLevel - 2;
    const auto text = "<PARAMETERS stateVersion=\"1\"><PARAM id=\"comp_amount\" value=\"12\"/>"
                    + repeated (open, levels) + "<x/>" + repeated (close, levels) + "</PARAMETERS>";

    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.c_str(), text.size() + 1);
    return out.getMemoryBlock();
}
} // namespace

// More than 64 levels is refused before parsing, however the markup between the tags tries
// to make the nesting look shallower.
TEST (StateNesting, MoreThanSixtyFourLevelsAreRefusedWhateverHidesThem)
{
    struct Case
    {
        const char* what;
        int deepestLevel;
        std::string open, close;
        bool restores;
    };
    const Case cases[] = {
        { "64 plain levels", 64, "<n>", "</n>", true },
        { "65 plain levels", 65, "<n>", "</n>", false },
        { "64 levels with quoted markup in values", 64, "<n a=\"/>\" b='</n>'>", "</n>", true },
        { "65 levels behind quoted \"/>\"", 65, "<n a=\"/>\">", "</n>", false },
        { "65 levels behind quoted '</n>'", 65, "<n b='</n>'>", "</n>", false },
        { "65 levels behind comments", 65, "<n><!--</n>-->", "</n>", false },
        { "65 levels behind CDATA", 65, "<n><![CDATA[</n>]]>", "</n>", false },
        { "65 levels behind processing instructions", 65, "<n><?pi </n>?>", "</n>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvelleAudioProcessor processor;
        const auto state = nestedState (c.deepestLevel, c.open, c.close);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FLOAT_EQ (processor.compAmountParameter->load(), c.restores ? 12.0f : 35.0f);
    }
}
