// Restoring a saved state through the built VST3 bundle, as a host does when it opens a
// project, and the save that follows (a host's next autosave): the framework's hosted
// setStateInformation hands the component's bytes to IComponent::setState, and
// getStateInformation asks for them back. Intact and damaged component states come from the
// fuzzer's seeds; crafted ones (tests/common/CraftedStates.h) at about 100 KB and 1 MB.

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

    if (save)
    {
        plugin->setStateInformation (hostState.getData(), (int) hostState.getSize());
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

// The largest state a restore takes: every bound of the plug-in's reading met at once.
std::string atTheBounds()
{
    using namespace CraftedStates;
    std::string children;
    for (int i = 0; i < 1022; ++i)
        children += "<c" + attributes (4, "n" + std::to_string (i) + "_") + "/>";
    const auto references = " r=\"" + repeated ("&lt;", 2896) + "\"";
    const auto unpadded = root (references + " pad=\"\"", children);
    return root (references + " pad=\"" + std::string ((1 << 20) - unpadded.size(), 'x') + "\"", children);
}

void registerAll()
{
    using namespace CraftedStates;
    struct Sized
    {
        const char* name;
        std::function<ComponentMaker (size_t)> make;
    };
    const Sized sized[] = {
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
        { "at_the_bounds", pluginXml (atTheBounds) },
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
