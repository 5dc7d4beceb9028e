// Restoring a saved state through the built VST3 bundle, as a host does when it opens a
// project, and the save that follows (a host's next autosave): the framework's hosted
// setStateInformation hands the component's bytes to IComponent::setState, and
// getStateInformation asks for them back. Intact and damaged component states come from the
// fuzzer's seeds; crafted ones (tests/common/CraftedStates.h) at about 100 KB and 1 MB, and
// the slowest accepted ones at about 100 KB and at the largest size the bounds accept.

#include <benchmark/benchmark.h>

#include "../../tests/common/CraftedStates.h"
#include "HostedPlugin.h"

#include <functional>
#include <string>
#include <vector>

namespace
{
// The bundle built with this tree, or another one named by MORVELLE_BENCH_VST3 (to compare builds).
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    const auto other = juce::SystemStats::getEnvironmentVariable ("MORVELLE_BENCH_VST3", {});
    return HostedPlugin::load (other.isNotEmpty() ? other : juce::String (MORVELLE_VST3_PATH));
}

// A host's saved state holding the given bytes as the component's state.
juce::MemoryBlock hostStateHolding (const juce::MemoryBlock& component)
{
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (state, result);
    return result;
}

using ComponentMaker = std::function<juce::MemoryBlock()>;

// Times the restore, or with `save` the getStateInformation after one restore.
void run (benchmark::State& state, const ComponentMaker& make, bool save)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto plugin = loadPlugin();
    const auto component = make();

    if (plugin == nullptr || component.isEmpty())
    {
        state.SkipWithError ("could not load the bundle or make the state");
        return;
    }

    const auto hostState = hostStateHolding (component);

    // Whether the state was taken: comp_amount leaves 50 % (every crafted state sets 12).
    auto* compAmount = HostedPlugin::findParameter (*plugin, "comp_amount");
    if (compAmount == nullptr)
    {
        state.SkipWithError ("no comp_amount parameter");
        return;
    }
    compAmount->setValueNotifyingHost (0.5f);
    plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    state.counters["restored"] = compAmount->getValue() != 0.5f ? 1.0 : 0.0;

    if (save)
    {
        juce::MemoryBlock saved;
        for (auto _ : state)
            plugin->getStateInformation (saved);
        state.counters["saved_bytes"] = (double) saved.getSize();
    }
    else
    {
        for (auto _ : state)
            plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
    }

    state.counters["state_bytes"] = (double) component.getSize();
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) component.getSize());
}

ComponentMaker seed (const char* name)
{
    return [name] {
        juce::MemoryBlock component;
        juce::File (MORVELLE_SEED_DIR).getChildFile (name).loadFileAsData (component);
        return component;
    };
}

juce::MemoryBlock memoryOf (const CraftedStates::Bytes& bytes) { return juce::MemoryBlock (bytes.data(), bytes.size()); }

ComponentMaker pluginXml (std::function<std::string()> text)
{
    return [text] { return memoryOf (CraftedStates::componentState (CraftedStates::blobOf (text()), CraftedStates::privateData (false))); };
}

ComponentMaker privateBytes (std::function<CraftedStates::Bytes()> bytes)
{
    return [bytes] {
        const auto intact = CraftedStates::blobOf (CraftedStates::root ("", ""));
        return memoryOf (CraftedStates::componentState (intact, bytes()));
    };
}

// The largest versions of the slowest accepted shapes, found by probing the restore: one
// more piece is refused. Notes meet the bound on the next save (1 MiB), the comment and the
// numbers the bound on the text (8 MiB).
constexpr size_t largestQuotesNote = 174583, largestRawJapanese = 130937, quotesAtEveryCountBound = 167232,
                 largestComment = 8388482, longestNumbers = 8284;

void registerAll()
{
    using namespace CraftedStates;
    struct Sized
    {
        const char* name;
        std::function<ComponentMaker (size_t)> make;
    };
    const Sized sized[] = {
        { "overlong_nesting", [] (size_t n) { return pluginXml ([n] { return overlongNesting (n); }); } },
        { "nesting_inside_an_entity", [] (size_t n) { return pluginXml ([n] { return nestingInsideAnEntity (n); }); } },
        { "one_entity_used_often", [] (size_t n) { return pluginXml ([n] { return oneEntityUsedOften (n); }); } },
        { "many_entities", [] (size_t n) { return pluginXml ([n] { return manyEntities (n); }); } },
        { "unknown_entity_hiding_nesting", [] (size_t n) { return pluginXml ([n] { return unknownEntityHidesNesting (n); }); } },
        { "broken_tag_exposing_nesting", [] (size_t n) { return pluginXml ([n] { return brokenTagExposesQuotedNesting (n); }); } },
        { "references_in_one_value", [] (size_t n) { return pluginXml ([n] { return referencesInOneValue (n); }); } },
        { "root_attributes", [] (size_t n) { return pluginXml ([n] { return manyRootAttributes (n); }); } },
        { "grandchild_attributes", [] (size_t n) { return pluginXml ([n] { return manyGrandchildAttributes (n); }); } },
        { "distinct_names", [] (size_t n) { return pluginXml ([n] { return distinctNames (n); }); } },
        { "deep_tree_of_leaves", [] (size_t n) { return pluginXml ([n] { return deepTreeOfLeaves (n); }); } },
        { "private_properties", [] (size_t n) { return privateBytes ([n] { return privateDataWithManyProperties (n); }); } },
        { "private_children", [] (size_t n) { return privateBytes ([n] { return privateDataWithManyChildren (n); }); } },
    };

    std::vector<std::pair<std::string, ComponentMaker>> cases = {
        { "intact", seed ("component-state-bypassed.bin") },
        { "properties_2pow24", seed ("component-state-2pow24-properties.bin") },
        { "properties_2pow31_minus_1", seed ("component-state-2pow31-properties.bin") },
        { "children_2pow31_minus_1", seed ("component-state-2pow31-children.bin") },
        { "unterminated_name", seed ("component-state-unterminated-name.bin") },
        { "self_referencing_entity", pluginXml (selfReferencingEntity) },
        { "overlong_document_type_and_reference", pluginXml (overlongDocumentTypeAndReference) },
        { "instruction_followed_by_text", pluginXml (instructionFollowedByText) },
        { "lone_trailing_lead_byte", pluginXml (loneTrailingLeadByte) },
        { "base64_claiming_2000000000", pluginXml ([] { return base64ClaimingSize ("2000000000"); }) },
        { "base64_claiming_minus_1", pluginXml ([] { return base64ClaimingSize ("-1"); }) },
        { "japanese_note_5000_as_references", pluginXml ([] { return japaneseNote (5000, true); }) },
        { "note_of_1000_lines", pluginXml ([] { return linesNote (1000); }) },
        // The slowest accepted, at about 100 KB and at the largest.
        { "quotes_note_100k", pluginXml ([] { return quotesNote (100000); }) },
        { "quotes_note_largest", pluginXml ([] { return quotesNote (largestQuotesNote); }) },
        // The largest quotes note as its next save writes it.
        { "quote_references_largest", pluginXml ([] { return quoteReferencesNote (largestQuotesNote); }) },
        { "raw_japanese_note_100k", pluginXml ([] { return japaneseNote (33300, false); }) },
        { "raw_japanese_note_largest", pluginXml ([] { return japaneseNote (largestRawJapanese, false); }) },
        { "every_count_bound_100k", pluginXml ([] { return everyCountBound (55764); }) },
        { "every_count_bound_largest", pluginXml ([] { return everyCountBound (quotesAtEveryCountBound); }) },
        { "one_comment_100k", pluginXml ([] { return oneComment (100000); }) },
        { "one_comment_largest", pluginXml ([] { return oneComment (largestComment); }) },
        { "long_numbers_100k", pluginXml ([] { return longNumbers (1008, 62); }) },
        { "long_numbers_largest", pluginXml ([] { return longNumbers (1008, longestNumbers); }) },
    };
    for (const auto& s : sized)
        for (const auto& [suffix, bytes] : { std::pair { "100k", 100000 }, std::pair { "1M", 1000000 } })
            cases.emplace_back (std::string (s.name) + "_" + suffix, s.make ((size_t) bytes));

    for (const auto& [name, make] : cases)
        for (const auto save : { false, true })
            benchmark::RegisterBenchmark ((std::string (save ? "save_after/" : "restore/") + name).c_str(),
                                          [make = make, save] (benchmark::State& state) { run (state, make, save); })
                ->Unit (benchmark::kMillisecond);
}

const bool registered = (registerAll(), true);
} // namespace
