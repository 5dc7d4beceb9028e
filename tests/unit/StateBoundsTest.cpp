#include <gtest/gtest.h>

#include "../common/CraftedStates.h"
#include "MorvelleAudioProcessor.h"

#include <algorithm>
#include <string>

namespace
{
using namespace CraftedStates;

/** A state's XML whose one parameter change sits next to elements nested to the given level
    (the root is level 1); open and close are one level's markup around the next. */
std::string nested (int deepestLevel, const std::string& open, const std::string& close)
{
    const auto levels = (size_t) (deepestLevel - 2);
    return root ("", repeated (open, levels) + "<x/>" + repeated (close, levels));
}

struct RestoreCase
{
    const char* what;
    std::string text;
    bool restores; // its one parameter change (comp_amount to 12) is taken
};

template <size_t N>
void expectEach (const RestoreCase (&cases)[N])
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorvelleAudioProcessor processor;
        const auto state = blobOf (c.text);
        processor.setStateInformation (state.data(), (int) state.size());
        EXPECT_FLOAT_EQ (processor.compAmountParameter->load(), c.restores ? 12.0f : 35.0f);
    }
}
} // namespace

// More than 64 levels is refused before parsing, however the markup between the tags tries
// to make the nesting look shallower.
TEST (StateNesting, MoreThanSixtyFourLevelsAreRefusedWhateverHidesThem)
{
    const RestoreCase cases[] = {
        { "64 plain levels", nested (64, "<n>", "</n>"), true },
        { "65 plain levels", nested (65, "<n>", "</n>"), false },
        { "64 levels with quoted markup in values", nested (64, "<n a=\"/>\" b='</n>'>", "</n>"), true },
        { "65 levels behind quoted \"/>\"", nested (65, "<n a=\"/>\">", "</n>"), false },
        { "65 levels behind quoted '</n>'", nested (65, "<n b='</n>'>", "</n>"), false },
        { "65 levels behind comments", nested (65, "<n><!--</n>-->", "</n>"), false },
        { "65 levels behind CDATA", nested (65, "<n><![CDATA[</n>]]>", "</n>"), false },
        { "65 levels behind processing instructions", nested (65, "<n><?pi </n>?>", "</n>"), false },
    };

    expectEach (cases);
}

// Each bound with the last accepted and the first refused text: far above what any version
// writes, and below what would make the framework's reader slow.
TEST (StateBounds, EachBoundAcceptsItsLimitAndRefusesOneMore)
{
    const auto elements = [] (size_t count) { return root ("", repeated ("<x/>", count - 2)); };
    // Besides the root's and the parameter's three: children of 64, then one with the rest.
    const auto attributesInAll = [] (size_t count) {
        std::string children;
        for (size_t left = count - 3, i = 0; left > 0; ++i)
        {
            const auto here = std::min<size_t> (left, 64);
            children += "<c" + attributes (here, "n" + std::to_string (i) + "_") + "/>";
            left -= here;
        }
        return root ("", children);
    };
    const auto ofBytes = [] (size_t bytes) {
        const auto text = root (" pad=\"\"", "");
        return root (" pad=\"" + std::string (bytes - text.size(), 'x') + "\"", "");
    };
    // n "&lt;" in one value of 4n bytes cost 4n² of copying: 2896 fit into 2^25, 2897 do not.
    const auto references = [] (size_t n) { return root (" a=\"" + repeated ("&lt;", n) + "\"", ""); };

    const RestoreCase cases[] = {
        { "root: 63 attributes besides stateVersion", rootAttributes (63), true },
        { "root: 64 attributes besides stateVersion", rootAttributes (64), false },
        { "grandchild: 64 attributes", grandchildAttributes (64), true },
        { "grandchild: 65 attributes", grandchildAttributes (65), false },
        { "1024 elements", elements (1024), true },
        { "1025 elements", elements (1025), false },
        { "4096 attributes in all", attributesInAll (4096), true },
        { "4097 attributes in all", attributesInAll (4097), false },
        { "text of 1 MiB", ofBytes (1 << 20), true },
        { "text of 1 MiB and one byte", ofBytes ((1 << 20) + 1), false },
        { "2896 references in a value", references (2896), true },
        { "2897 references in a value", references (2897), false },
    };

    expectEach (cases);
}

// Nothing the framework writes needs a declaration or a reference beyond the predefined and
// numeric ones; the reader would expand the others without limit or take them as markup.
TEST (StateBounds, DeclarationsAndNamedEntitiesAreRefused)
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
        { "a name outside ASCII", root ("", "<\xc3\xa9/>"), false },
        { "a reference to character 0", root (" a=\"&#0;\"", ""), false },
        { "a reference to a surrogate", root (" a=\"&#xD800;\"", ""), false },
        { "a reference past Unicode", root (" a=\"&#x110000;\"", ""), false },
        { "the predefined ones in any case", root (" a=\"&amp;&QUOT;&Apos;&lt;&GT;\"", "text &amp; more"), true },
        { "numeric references", root (" a=\"&#12354;&#x3042;&#X1F600;&#10;\"", "&#65;"), true },
        { "comments, CDATA and processing instructions",
          root (" <!-- a comment --> b=\"1\"", "<!-- x --><![CDATA[ <a> ]]><?pi ?>"), true },
    };

    expectEach (cases);
}
