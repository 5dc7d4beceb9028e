#include <gtest/gtest.h>

#include "../common/CraftedStates.h"
#include "HostedPlugin.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A fresh instance of the built bundle, as a DAW makes one.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin() { return HostedPlugin::load (MORVELLE_VST3_PATH); }

juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    return state;
}

// The host wraps the component's state in XML of its own: <VST3PluginState><IComponent>base64...
juce::MemoryBlock componentStateOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* child = xml->getChildByName ("IComponent"))
            component.fromBase64Encoding (child->getAllSubText());
    return component;
}

juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& hostState, const juce::MemoryBlock& component)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* child = xml->getChildByName ("IComponent");
    child->deleteAllTextElements();
    child->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*xml, result);
    return result;
}

// The plug-in's own values, read from the blob at the front of the component's state.
std::map<juce::String, double> pluginValuesOf (juce::AudioPluginInstance& plugin)
{
    std::map<juce::String, double> values;
    const auto component = componentStateOf (hostStateOf (plugin));
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize()))
        for (auto* child : xml->getChildIterator())
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    return values;
}

std::vector<float> hostValuesOf (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// Normalised values away from every default, roughly on each parameter's grid.
void setDistinctValues (juce::AudioPluginInstance& plugin, float offset)
{
    const float values[] = { 1.0f, 0.0f, 0.625f, 0.713f, 1.0f, 0.8f, 0.4f, 0.0f, 0.75f, 0.0f, 0.9f, 1.0f, 0.25f, 0.0f, 0.2f };
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < 15; ++i)
        parameters[i]->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, values[i] - offset));
}

// The host's values were the unsnapped requests; restoring reads them back snapped to each
// parameter's grid, at most half a step of the finest range (1 of 150) away.
bool hostValuesStay (juce::AudioPluginInstance& plugin, const std::vector<float>& before)
{
    bool same = true;
    const auto hostValues = hostValuesOf (plugin);
    for (size_t i = 0; i < hostValues.size(); ++i)
        if (std::abs (hostValues[i] - before[i]) > 0.5f / 150.0f + 1.0e-6f)
        {
            std::fprintf (stderr, "host parameter %d: %g, expected %g\n", (int) i, hostValues[i], before[i]);
            same = false;
        }
    return same;
}

constexpr size_t markerSize = 15; // "JUCEPrivateData"

juce::MemoryBlock withTrailerSize (const juce::MemoryBlock& component, juce::uint64 size)
{
    auto damaged = component;
    const auto sizeOffset = damaged.getSize() - markerSize - sizeof (juce::uint64);
    for (size_t i = 0; i < sizeof (juce::uint64); ++i)
        damaged[sizeOffset + i] = (char) ((size >> (8 * i)) & 0xff);
    return damaged;
}

// A component state holding crafted plug-in XML and the adapter's intact private data.
juce::MemoryBlock craftedComponent (const std::string& pluginText)
{
    const auto bytes = CraftedStates::componentState (CraftedStates::blobOf (pluginText), CraftedStates::privateData (false));
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

struct DamagedCase
{
    const char* what;
    std::function<juce::MemoryBlock (const juce::MemoryBlock&)> damage;
    bool restores; // the plug-in's blob in front is intact and the trailer lies inside the state
};

const std::vector<DamagedCase>& damagedCases()
{
    using juce::uint64;
    static const std::vector<DamagedCase> cases = {
        { "trailer size 0", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, 0); },
          true },
        { "trailer size 1", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, 1); },
          true },
        { "trailer size = the state's size", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, c.getSize()); },
          false },
        { "trailer size = the state's size + 1", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, c.getSize() + 1); },
          false },
        { "trailer size one past the room", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, c.getSize() - 30); },
          false },
        { "trailer size 2^32 + 16", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, (uint64 (1) << 32) + 16); },
          false },
        { "trailer size 2^40", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, uint64 (1) << 40); },
          false },
        { "trailer size 2^63", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, uint64 (1) << 63); },
          false },
        { "trailer size 2^64 - 1", [] (const juce::MemoryBlock& c) { return withTrailerSize (c, ~uint64 (0)); },
          false },
        { "marker with no room for the size field",
          [] (const juce::MemoryBlock&) { return juce::MemoryBlock ("VC2!\x01\x00\x00JUCEPrivateData", 22); },
          false },
        { "marker alone", [] (const juce::MemoryBlock&) { return juce::MemoryBlock ("JUCEPrivateData", 15); },
          false },
        // Plug-in XML that crashed the host inside the framework's reader, or that made every
        // later save take minutes.
        { "a self-referencing entity",
          [] (const juce::MemoryBlock&) { return craftedComponent (CraftedStates::selfReferencingEntity()); }, false },
        { "nesting inside an entity",
          [] (const juce::MemoryBlock&) { return craftedComponent (CraftedStates::nestingInsideAnEntity (1 << 20)); }, false },
        { "an unknown entity hiding nesting",
          [] (const juce::MemoryBlock&) { return craftedComponent (CraftedStates::unknownEntityHidesNesting (1 << 20)); }, false },
        { "a broken tag exposing quoted nesting",
          [] (const juce::MemoryBlock&) { return craftedComponent (CraftedStates::brokenTagExposesQuotedNesting (1 << 20)); }, false },
        { "65,536 attributes on the root",
          [] (const juce::MemoryBlock&) { return craftedComponent (CraftedStates::rootAttributes (65536)); }, false },
        { "40,000 attributes on a grandchild",
          [] (const juce::MemoryBlock&) { return craftedComponent (CraftedStates::grandchildAttributes (40000)); }, false },
    };
    return cases;
}

// Runs in a child process: a crash shows as this case's failure, not as a lost test run.
// Exit code 0: as expected; 1: a value differs; 2: set-up failed.
[[noreturn]] void applyDamagedState (const DamagedCase& c)
{
    auto source = loadPlugin(); // its state carries the defaults
    auto plugin = loadPlugin();
    if (source == nullptr || plugin == nullptr)
        std::_Exit (2);

    setDistinctValues (*plugin, 0.0f);
    const auto restoredValues = pluginValuesOf (*source);
    const auto currentValues = pluginValuesOf (*plugin);
    const auto currentHostValues = hostValuesOf (*plugin);
    if (restoredValues.size() != 15 || currentValues == restoredValues)
        std::_Exit (2);

    const auto sourceState = hostStateOf (*source);
    const auto damaged = hostStateWithComponent (sourceState, c.damage (componentStateOf (sourceState)));
    plugin->setStateInformation (damaged.getData(), (int) damaged.getSize());

    const auto after = pluginValuesOf (*plugin);
    const auto expected = c.restores ? restoredValues : currentValues;
    bool ok = after == expected;

    if (! c.restores)
        ok = hostValuesStay (*plugin, currentHostValues) && ok;

    for (const auto& [id, value] : after)
        if (expected.count (id) == 0 || expected.at (id) != value)
            std::fprintf (stderr, "%s: %g, expected %g\n", id.toRawUTF8(), value, expected.count (id) ? expected.at (id) : -1.0);

    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}

//==============================================================================
// The component's state with other private data: the plug-in's blob, the 8 bytes in front
// of the private data, the given bytes, their size and the marker.
juce::MemoryBlock withPrivateData (const juce::MemoryBlock& component, const std::string& privateData)
{
    const auto* bytes = static_cast<const unsigned char*> (component.getData());
    const auto sizeOffset = component.getSize() - markerSize - sizeof (juce::uint64);
    juce::uint64 oldSize = 0;
    for (size_t i = 0; i < sizeof (juce::uint64); ++i)
        oldSize |= (juce::uint64) bytes[sizeOffset + i] << (8 * i);

    juce::MemoryOutputStream out;
    out.write (bytes, sizeOffset - (size_t) oldSize);
    out.write (privateData.data(), privateData.size());
    out.writeInt64 ((juce::int64) privateData.size());
    out.write (bytes + component.getSize() - markerSize, markerSize);
    return out.getMemoryBlock();
}

// A string literal with every byte up to its own terminator, zeros included.
template <size_t N>
std::string raw (const char (&text)[N])
{
    return std::string (text, N - 1);
}

struct PrivateDataCase
{
    const char* what;
    std::string bytes;
    bool read; // intact, so its bypass value (off) is taken
};

// The adapter's private data is a value tree: its type, a count of properties, each one's
// name and value, a count of children. Counts are compressed ints (a byte giving how many
// little-endian bytes follow). Every damaged tree would read as "bypass off".
const std::vector<PrivateDataCase>& privateDataCases()
{
    const auto type = raw ("JUCEPrivateData\0");
    const auto bypassOff = raw ("Bypass\0") + raw ("\x01\x01\x03");
    const auto noChildren = raw ("\0");
    static const std::vector<PrivateDataCase> cases = {
        { "intact, bypass off", type + raw ("\x01\x01") + bypassOff + noChildren, true },
        { "2^24 properties", type + raw ("\x04\x00\x00\x00\x01") + bypassOff + noChildren, false },
        { "2^31-1 properties", type + raw ("\x04\xff\xff\xff\x7f") + bypassOff + noChildren, false },
        { "2^31-1 children", type + raw ("\x01\x01") + bypassOff + raw ("\x04\xff\xff\xff\x7f"), false },
        { "property name without its terminator", type + raw ("\x01\x01") + raw ("Bypass"), false },
        { "string value running past the end", type + raw ("\x01\x01") + raw ("Bypass\0") + raw ("\x01\x09\x05") + "no", false },
        { "one byte after the tree", type + raw ("\x01\x01") + bypassOff + noChildren + noChildren, false },
    };
    return cases;
}

// In a child process: a restore that loops for minutes fails its case after two of them
// instead of holding up the whole run. Exit code 3.
void exitAfterTwoMinutes()
{
    std::thread ([] {
        std::this_thread::sleep_for (std::chrono::minutes (2));
        std::fputs ("the restore still runs after two minutes\n", stderr);
        std::fflush (stderr);
        std::_Exit (3); })
        .detach();
}

// Runs in a child process, like applyDamagedState.
[[noreturn]] void applyPrivateData (const PrivateDataCase& c)
{
    exitAfterTwoMinutes();

    auto source = loadPlugin(); // its state carries the defaults
    auto plugin = loadPlugin();
    if (source == nullptr || plugin == nullptr)
        std::_Exit (2);

    setDistinctValues (*plugin, 0.0f);
    plugin->getParameters()[15]->setValueNotifyingHost (1.0f);
    const auto hostState = hostStateOf (*plugin);
    const auto sourceState = hostStateOf (*source);
    const auto values = pluginValuesOf (*plugin);
    const auto hostValues = hostValuesOf (*plugin);
    if (hostValues.size() != 16 || hostValues[15] != 1.0f || values == pluginValuesOf (*source))
        std::_Exit (2);

    const auto expectedBypass = c.read ? 0.0f : 1.0f;
    bool ok = true;
    const auto restore = [&] (const juce::MemoryBlock& state, const std::map<juce::String, double>& expected, const char* what) {
        const auto damaged = hostStateWithComponent (state, withPrivateData (componentStateOf (state), c.bytes));
        plugin->setStateInformation (damaged.getData(), (int) damaged.getSize());

        if (pluginValuesOf (*plugin) != expected)
        {
            std::fprintf (stderr, "%s: the plug-in's values are not the blob's\n", what);
            ok = false;
        }
        if (plugin->getParameters()[15]->getValue() != expectedBypass)
        {
            std::fprintf (stderr, "%s: bypass %g, expected %g\n", what, plugin->getParameters()[15]->getValue(), expectedBypass);
            ok = false;
        }
    };

    // Its own state back: every value stays (the host's read back snapped to each grid).
    restore (hostState, values, "own state");
    const auto after = hostValuesOf (*plugin);
    for (size_t i = 0; i < 15; ++i)
        if (std::abs (after[i] - hostValues[i]) > 0.5f / 150.0f + 1.0e-6f)
        {
            std::fprintf (stderr, "host parameter %d: %g, expected %g\n", (int) i, after[i], hostValues[i]);
            ok = false;
        }

    // Another state: the plug-in's blob in front restores as it does with intact private data.
    restore (sourceState, pluginValuesOf (*source), "the defaults' state");

    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}

//==============================================================================
// Plug-in XML that no version writes, on which the framework's reader crashed or never
// returned; and states with additions the restore keeps, as a later version may write them.
struct CraftedCase
{
    const char* what;
    std::function<std::string()> text; // the plug-in's XML, with comp_amount at 12
    bool accepted;
    const char* attribute = nullptr; // on the root, which every later save must hold
    std::string value = {}; // as UTF-8
};

// The value of name="..." in text, where the value holds no references.
std::string plainAttribute (const std::string& text, const std::string& name)
{
    const auto start = text.find (" " + name + "=\"") + name.size() + 3;
    return text.substr (start, text.find ('"', start) - start);
}

const std::vector<CraftedCase>& craftedCases()
{
    using namespace CraftedStates;
    const auto lines = [] (size_t count) { return juce::String (plainAttribute (linesNote (count), "note")).replace ("&#10;", "\n").toStdString(); };
    const auto japanese = [] (size_t characters) { return plainAttribute (japaneseNote (characters, false), "note"); };

    static const std::vector<CraftedCase> cases = {
        { "a processing instruction followed by text", instructionFollowedByText, false },
        { "overlong '<' hiding 150 KB of nesting", [] { return overlongNesting (150000); }, false },
        { "a self-referencing entity behind overlong '<' and '&'", overlongDocumentTypeAndReference, false },
        { "a lone lead byte at the end of the text", loneTrailingLeadByte, false },
        // The framework would allocate the size such a value claims; it stays text.
        { "base64: attribute claiming 2,000,000,000 bytes", [] { return base64ClaimingSize ("2000000000"); }, true,
          "base64:blob", "2000000000.AAAA" },
        { "base64: attribute claiming -1 bytes", [] { return base64ClaimingSize ("-1"); }, true,
          "base64:blob", "-1.AAAA" },
        { "5,000 Japanese characters as references", [] { return japaneseNote (5000, true); }, true,
          "note", japanese (5000) },
        { "a note of 1,000 lines", [] { return linesNote (1000); }, true,
          "note", lines (1000) },
        { "3,000 Japanese characters as raw UTF-8", [] { return japaneseNote (3000, false); }, true,
          "note", japanese (3000) },
        { "a byte-order mark before the declaration", [] { return byteOrderMark + linesNote (3); }, true,
          "note", lines (3) },
    };
    return cases;
}

// Runs in a child process: a crash or a restore that never returns fails the case alone.
// Exit code 0: as expected; 1: a value or the kept attribute differs; 2: set-up failed;
// 3: still running after two minutes.
[[noreturn]] void applyCraftedState (const CraftedCase& c)
{
    exitAfterTwoMinutes();

    auto plugin = loadPlugin();
    if (plugin == nullptr)
        std::_Exit (2);

    setDistinctValues (*plugin, 0.0f);
    const auto current = pluginValuesOf (*plugin);
    const auto currentHostValues = hostValuesOf (*plugin);
    if (current.size() != 15 || current.at ("comp_amount") == 12.0)
        std::_Exit (2);

    auto expected = current;
    if (c.accepted)
        expected["comp_amount"] = 12.0;

    bool ok = true;
    const auto check = [&] (juce::AudioPluginInstance& instance, const char* what) {
        const auto values = pluginValuesOf (instance);
        for (const auto& [id, value] : values)
            if (expected.count (id) == 0 || expected.at (id) != value)
                std::fprintf (stderr, "%s: %s is %g, expected %g\n", what, id.toRawUTF8(), value, expected.count (id) ? expected.at (id) : -1.0);
        if (values != expected)
            ok = false;
    };

    const auto crafted = hostStateWithComponent (hostStateOf (*plugin), craftedComponent (c.text()));
    plugin->setStateInformation (crafted.getData(), (int) crafted.getSize());
    check (*plugin, "restored");

    if (! c.accepted)
    {
        ok = hostValuesStay (*plugin, currentHostValues) && ok;
        std::fflush (stderr);
        std::_Exit (ok ? 0 : 1);
    }

    // The next save holds the addition, and restores into a fresh instance as it was.
    const auto save = hostStateOf (*plugin);
    const auto component = componentStateOf (save);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    if (xml == nullptr || xml->getStringAttribute (c.attribute) != juce::String::fromUTF8 (c.value.data(), (int) c.value.size()))
    {
        std::fprintf (stderr, "the next save does not hold %s as it was\n", c.attribute);
        ok = false;
    }

    auto fresh = loadPlugin();
    if (fresh == nullptr)
        std::_Exit (2);
    fresh->setStateInformation (save.getData(), (int) save.getSize());
    check (*fresh, "its next save restored");
    if (componentStateOf (hostStateOf (*fresh)) != component)
    {
        std::fputs ("the save after restoring the next save differs from it\n", stderr);
        ok = false;
    }

    std::fflush (stderr);
    std::_Exit (ok ? 0 : 1);
}
} // namespace

TEST (HostedVST3State, RestoresIntoAFreshInstance)
{
    auto first = loadPlugin();
    ASSERT_NE (first, nullptr) << "could not load " << MORVELLE_VST3_PATH;

    const auto defaults = pluginValuesOf (*first);
    setDistinctValues (*first, 0.0f);
    const auto state = hostStateOf (*first);
    const auto values = pluginValuesOf (*first);
    ASSERT_EQ (values.size(), 15u);

    int differing = 0;
    for (const auto& [id, value] : values)
        differing += defaults.at (id) != value ? 1 : 0;
    EXPECT_EQ (differing, 15) << "every parameter left its default";

    // The component's state is the plug-in's blob followed by the adapter's trailer.
    const auto component = componentStateOf (state);
    ASSERT_GT (component.getSize(), 47u);
    EXPECT_EQ (juce::String (static_cast<const char*> (component.getData()), 4), "VC2!");
    EXPECT_EQ (juce::String (static_cast<const char*> (component.getData()) + component.getSize() - markerSize, markerSize),
               "JUCEPrivateData");

    auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (pluginValuesOf (*second), values);

    const auto firstHost = hostValuesOf (*first);
    const auto secondHost = hostValuesOf (*second);
    ASSERT_EQ (secondHost.size(), 16u);
    // The first instance's host values are what was asked for; the plug-in snaps them to its
    // grid, at most half a step of the finest range (1 of 150) away.
    for (size_t i = 0; i < 15; ++i)
        EXPECT_NEAR (secondHost[i], firstHost[i], 0.5 / 150.0 + 1.0e-6) << i;
    EXPECT_EQ (secondHost[15], 0.0f) << "bypass off";
}

TEST (HostedVST3State, DamagedTrailerNeitherCrashesNorChangesAnything)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const auto& c : damagedCases())
    {
        SCOPED_TRACE (c.what);
        EXPECT_EXIT (applyDamagedState (c), ::testing::ExitedWithCode (0), "");
    }
}

TEST (HostedVST3State, DamagedPrivateDataIsIgnoredAsAWholeAndQuickly)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const auto& c : privateDataCases())
    {
        SCOPED_TRACE (c.what);
        EXPECT_EXIT (applyPrivateData (c), ::testing::ExitedWithCode (0), "");
    }
}

TEST (HostedVST3State, CraftedMarkupIsRefusedQuicklyAndChangesNothing)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const auto& c : craftedCases())
        if (! c.accepted)
        {
            SCOPED_TRACE (c.what);
            EXPECT_EXIT (applyCraftedState (c), ::testing::ExitedWithCode (0), "");
        }
}

TEST (HostedVST3State, UnknownAdditionsRestoreAndSaveAgainUnchanged)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (const auto& c : craftedCases())
        if (c.accepted)
        {
            SCOPED_TRACE (c.what);
            EXPECT_EXIT (applyCraftedState (c), ::testing::ExitedWithCode (0), "");
        }
}

TEST (HostedVST3State, BypassSavedByTheAdapterRestores)
{
    auto first = loadPlugin();
    auto second = loadPlugin();
    ASSERT_NE (first, nullptr) << "could not load " << MORVELLE_VST3_PATH;
    ASSERT_NE (second, nullptr);

    first->getParameters()[15]->setValueNotifyingHost (1.0f);
    const auto state = hostStateOf (*first);
    second->setStateInformation (state.getData(), (int) state.getSize());

    EXPECT_EQ (second->getParameters()[15]->getValue(), 1.0f);
}
