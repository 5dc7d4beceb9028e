#include <gtest/gtest.h>

#include "../common/CraftedStates.h"
#include "MorvelleAudioProcessor.h"
#include "SavedXmlShape.h"

#include <algorithm>
#include <functional>
#include <string>

namespace
{
using namespace CraftedStates;

Bytes savedState (MorvelleAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* begin = static_cast<const unsigned char*> (block.getData());
    return Bytes (begin, begin + block.getSize());
}

/** Whether the restore took its one parameter change. */
bool tookTheChange (MorvelleAudioProcessor& processor) { return std::equal_to<float> {}(processor.compAmountParameter->load(), 12.0f); }

/** Whether the restore took the text (its one parameter change, comp_amount to 12). If it
    did, the plug-in's next save must restore in turn, to the same state byte for byte. */
bool restoresWithItsNextSave (const std::string& text)
{
    MorvelleAudioProcessor first;
    const auto state = blobOf (text);
    first.setStateInformation (state.data(), (int) state.size());

    if (! tookTheChange (first))
    {
        EXPECT_EQ (first.compAmountParameter->load(), 35.0f) << "refused, so unchanged";
        return false;
    }

    const auto next = savedState (first);
    MorvelleAudioProcessor second;
    second.setStateInformation (next.data(), (int) next.size());
    EXPECT_EQ (second.compAmountParameter->load(), 12.0f) << "the next save (" << next.size() << " bytes) is refused";
    EXPECT_TRUE (savedState (second) == next) << "the next save changes again";
    return true;
}

struct RestoreCase
{
    const char* what;
    std::string text;
    bool restores;
};

template <size_t N>
void expectEach (const RestoreCase (&cases)[N])
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (restoresWithItsNextSave (c.text), c.restores);
    }
}

/** A state with all 15 parameters at their defaults but comp_amount at 12: nothing is added
    to it on the way to the next save but for stateVersion, when missing. */
std::string complete (const std::string& rootAttributes, const std::string& content, bool withStateVersion = true)
{
    std::string children;
    for (const auto* id : { "comp_make\" value=\"25.0", "comp_mix\" value=\"100.0", "comp_on\" value=\"1.0",
                            "comp_ratio\" value=\"0.0", "comp_sc_hpf\" value=\"80.0", "out_ceiling\" value=\"-1.0",
                            "out_gain\" value=\"0.0", "out_limiter\" value=\"1.0", "pre_on\" value=\"0.0",
                            "sat_on\" value=\"1.0", "sat_type\" value=\"0.0", "sat_warmth\" value=\"30.0",
                            "tone_on\" value=\"1.0", "tone_tilt\" value=\"50.0" })
        children += std::string ("<PARAM id=\"") + id + "\"/>";

    return declaration + "<PARAMETERS" + (withStateVersion ? " stateVersion=\"1\"" : "") + rootAttributes + ">"
         + oneParameter + children + content + "</PARAMETERS>";
}

constexpr size_t savedElements = 16, savedAttributes = 31; // a complete state's

/** The largest size that `make` turns into a state the restore takes, by bisection. */
template <typename Make>
size_t largestAccepted (Make&& make, size_t below)
{
    const auto accepted = [&] (size_t size) {
        MorvelleAudioProcessor processor;
        const auto state = blobOf (make (size));
        processor.setStateInformation (state.data(), (int) state.size());
        return tookTheChange (processor);
    };

    size_t yes = 0, no = below;
    EXPECT_TRUE (accepted (yes));
    EXPECT_FALSE (accepted (no));
    while (no - yes > 1)
        (accepted ((yes + no) / 2) ? yes : no) = (yes + no) / 2;
    return yes;
}
} // namespace

// The bounds hold for the tree the next save writes: the parameters the state lacks are
// added and so is stateVersion, so a state at a bound has its next save at it too.
TEST (StateBounds, EachBoundAcceptsItsLimitAndRefusesOneMore)
{
    const auto elements = [] (size_t count) { return complete ("", repeated ("<x/>", count - savedElements)); };
    const auto attributesInAll = [] (size_t count) {
        std::string children;
        for (size_t left = count - savedAttributes, i = 0; left > 0; ++i)
        {
            const auto here = std::min<size_t> (left, 64);
            children += "<c" + attributes (here, "n" + std::to_string (i) + "_") + "/>";
            left -= here;
        }
        return complete ("", children);
    };
    const auto levels = [] (size_t deepest) { return complete ("", repeated ("<n>", deepest - 1) + repeated ("</n>", deepest - 1)); };

    const RestoreCase cases[] = {
        { "root: 63 attributes and stateVersion", complete (attributes (63), ""), true },
        { "root: 64 attributes and stateVersion", complete (attributes (64), ""), false },
        { "root: 64 attributes, the save adds stateVersion", complete (attributes (64), "", false), false },
        { "root: 63 attributes, the save adds stateVersion", complete (attributes (63), "", false), true },
        { "grandchild: 64 attributes", grandchildAttributes (64), true },
        { "grandchild: 65 attributes", grandchildAttributes (65), false },
        { "1024 elements", elements (1024), true },
        { "1025 elements", elements (1025), false },
        { "1010 elements, the save adds 14 parameters", root ("", repeated ("<x/>", 1008)), true },
        { "1011 elements, the save adds 14 parameters", root ("", repeated ("<x/>", 1009)), false },
        { "4096 attributes in all", attributesInAll (4096), true },
        { "4097 attributes in all", attributesInAll (4097), false },
        { "64 levels", levels (64), true },
        { "65 levels", levels (65), false },
        { "200,000 levels", levels (200000), false },
    };

    expectEach (cases);
}

// The text may be long (white space, comments, long spellings of numbers), but the next
// save writes at most 1 MiB, however long the framework's writer makes its characters.
TEST (StateBounds, TheNextSaveStaysWithinItsBoundWhateverTheTextHolds)
{
    constexpr size_t maxText = 8 << 20, maxSaved = 1 << 20;
    const auto withComment = [] (size_t bytes) {
        const auto text = complete ("", "<!---->");
        return complete ("", "<!--" + std::string (bytes - text.size(), 'c') + "-->");
    };
    EXPECT_TRUE (restoresWithItsNextSave (withComment (maxText)));
    EXPECT_FALSE (restoresWithItsNextSave (withComment (maxText + 1)));

    const struct
    {
        const char* what;
        std::string quote, piece;
    } notes[] = {
        { "ASCII", "\"", "x" },
        { "quotation marks, saved as &quot;", "'", "\"" },
        { "Japanese in UTF-8, saved as numeric references", "\"", "\xE9\x9F\xB3" },
        { "Japanese as numeric references", "\"", "&#38899;" },
        { "tabs as references", "\"", "&#9;" },
    };

    for (const auto& note : notes)
    {
        SCOPED_TRACE (note.what);
        const auto make = [&note] (size_t pieces) {
            return complete (" note=" + note.quote + repeated (note.piece, pieces) + note.quote, "");
        };
        const auto largest = largestAccepted (make, 2 * maxSaved / note.piece.size());

        MorvelleAudioProcessor processor;
        const auto state = blobOf (make (largest));
        processor.setStateInformation (state.data(), (int) state.size());
        const auto savedText = savedState (processor).size() - 9;
        EXPECT_LE (savedText, maxSaved);
        // Each of the numbers the save writes counts as its longest spelling.
        EXPECT_GT (savedText, maxSaved - 16 * SavedXmlShape::numberBytes) << "the bound counts the save's bytes as they are";

        EXPECT_TRUE (restoresWithItsNextSave (make (largest)));
        EXPECT_FALSE (restoresWithItsNextSave (make (largest + 1)));
    }
}

// What no version writes and what the framework's reader crashed or stalled on is refused;
// what a later version might write is taken, and saved again as it was.
TEST (StateBounds, CraftedShapesAreRefusedAndLaterVersionsAdditionsKept)
{
    const RestoreCase cases[] = {
        { "a harmless document type declaration", declaration + "<!DOCTYPE PARAMETERS>" + root ("", "").substr (declaration.size()), false },
        { "a self-referencing entity", selfReferencingEntity(), false },
        { "nesting inside an entity", nestingInsideAnEntity (1000), false },
        { "one entity used often", oneEntityUsedOften (1000), false },
        { "many entities", manyEntities (1000), false },
        { "an unknown name hiding nesting", unknownEntityHidesNesting (1000), false },
        { "an unknown name in a value", root (" a=\"&nbsp;\"", ""), false },
        { "a broken tag hiding nesting in quotes", brokenTagExposesQuotedNesting (1000), false },
        { "a declaration between elements", root ("", "<!ELEMENT x ANY>"), false },
        { "a processing instruction followed by text", instructionFollowedByText(), false },
        { "a processing instruction between elements", root ("", "<?pi ?><x/>"), false },
        { "overlong '<' hiding nesting", overlongNesting (1000), false },
        { "overlong '<' hiding a document type declaration", overlongDocumentType(), false },
        { "a lone lead byte at the end", loneTrailingLeadByte(), false },
        { "a repeated attribute", root ("", "<x a=\"1\" a=\"2\"/>"), false },
        { "the predefined entities in capitals", root (" a=\"&QUOT;\"", ""), false },
        { "a reference to character 0", root (" a=\"&#0;\"", ""), false },
        { "a reference to a surrogate", root (" a=\"&#xD800;\"", ""), false },
        { "a reference past Unicode", root (" a=\"&#x110000;\"", ""), false },

        { "the predefined entities and numeric references",
          root (" a=\"&amp;&quot;&apos;&lt;&gt;&#12354;&#x3042;&#x1F600;&#10;\"", "text &amp; &#65;"), true },
        { "comments and CDATA sections", root ("", "<!-- x --><![CDATA[ <a> ]]>"), true },
        { "names outside ASCII", root (" \xE9\x9F\xB3=\"\"", "<\xE8\x89\xB2/>"), true },
        { "a byte-order mark", byteOrderMark + root ("", ""), true },
        { "a byte-order mark without a declaration", byteOrderMark + root ("", "").substr (declaration.size()), true },
        { "a 5,000-character Japanese note, as the framework writes it", japaneseNote (5000, true), true },
        { "a 3,000-character Japanese note in raw UTF-8", japaneseNote (3000, false), true },
        { "a 1,000-line note", linesNote (1000), true },
        { "2,000 emoji", root (" note=\"" + repeated ("&#128512;", 2000) + "\"", ""), true },
        { "base64 data claiming 2 GB", base64ClaimingSize ("2000000000"), true },
        { "base64 data claiming a negative size", base64ClaimingSize ("-1"), true },
        { "62,500 references in one value", referencesInOneValue (250000), true },
    };

    expectEach (cases);
}

// The framework's reader would decode "base64:" attributes into memory of the claimed size;
// they stay text, saved again as they came.
TEST (StateBounds, Base64AttributesStayAsTheyCame)
{
    MorvelleAudioProcessor processor;
    const auto state = blobOf (base64ClaimingSize ("2000000000"));
    processor.setStateInformation (state.data(), (int) state.size());

    EXPECT_EQ (processor.parameters.state["base64:blob"].toString(), "2000000000.AAAA");
    const auto saved = savedState (processor);
    EXPECT_NE (std::string (saved.begin(), saved.end()).find (" base64:blob=\"2000000000.AAAA\""), std::string::npos);
}
