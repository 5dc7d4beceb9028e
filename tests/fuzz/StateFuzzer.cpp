// Feeds arbitrary bytes to both ways a saved state comes back: straight into the
// processor's setStateInformation, and as the state a host hands the VST3 component
// (IComponent::setState), which first strips the adapter's private-data trailer.
// Aborts on anything a host must never see: a crash or out-of-bounds access (the
// sanitizer's job), a parameter outside its range, or a change from a refused state.

// The dsp module comes before the X11 declarations, whose None macro would
// break its delay-line types; the adapter's message-thread helpers need them.
#include <juce_dsp/juce_dsp.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "MorvelleAudioProcessor.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

namespace
{
using Bytes = std::vector<unsigned char>;

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

void check (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

//==============================================================================
// Acceptance as the saved format defines it, written from the format's rules rather
// than from the processor's code.

// Element levels as an XML reader sees them (the root is level 1): comments, CDATA
// sections, processing instructions and declarations open none, and a quoted attribute
// value hides whatever it holds.
bool nestsDeeperThan (const std::string& text, int limit)
{
    int depth = 0;
    size_t i = 0;

    const auto skipPast = [&text, &i] (const std::string& end) {
        const auto at = text.find (end, i);
        i = at == std::string::npos ? text.size() : at + end.size();
    };

    const auto startsWith = [&text, &i] (const std::string& prefix) { return text.compare (i, prefix.size(), prefix) == 0; };

    while (i < text.size())
    {
        if (text[i] != '<')
        {
            ++i;
        }
        else if (startsWith ("<!--"))
        {
            i += 4;
            skipPast ("-->");
        }
        else if (startsWith ("<![CDATA["))
        {
            i += 9;
            skipPast ("]]>");
        }
        else if (startsWith ("<?"))
        {
            i += 2;
            skipPast ("?>");
        }
        else if (startsWith ("<!"))
        {
            i += 2;
            skipPast (">");
        }
        else if (startsWith ("</"))
        {
            --depth;
            i += 2;
            skipPast (">");
        }
        else
        {
            if (++depth > limit)
                return true;

            char quote = 0;
            for (++i; i < text.size(); ++i)
            {
                const auto ch = text[i];

                if (quote != 0)
                {
                    if (ch == quote)
                        quote = 0;
                }
                else if (ch == '"' || ch == '\'')
                {
                    quote = ch;
                }
                else if (ch == '>')
                {
                    if (text[i - 1] == '/')
                        --depth;
                    ++i;
                    break;
                }
            }
        }
    }

    return false;
}

bool blobIsAccepted (const unsigned char* data, size_t size, const juce::String& treeType)
{
    if (size <= 8 || size > (size_t) std::numeric_limits<int>::max())
        return false;

    const auto le32 = [data] (size_t at) { return (juce::uint32) data[at] | (juce::uint32) data[at + 1] << 8 | (juce::uint32) data[at + 2] << 16 | (juce::uint32) data[at + 3] << 24; };

    if (le32 (0) != 0x21324356u)
        return false;

    const auto length = (juce::int32) le32 (4);
    if (length <= 0)
        return false;

    std::string text;
    for (size_t i = 0; i < std::min (size - 8, (size_t) length) && data[8 + i] != 0; ++i)
        text.push_back ((char) data[8 + i]);

    if (text.empty() || ! juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size()))
        return false;

    // A real state is two levels deep; more than 64 is refused before any parsing.
    if (nestsDeeperThan (text, 64))
        return false;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.c_str(), (int) text.size()));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (treeType))
        return false;

    // A real state's children carry two attributes; one with more than 64 is refused.
    for (auto* child : xml->getChildIterator())
        if (child->getNumAttributes() > 64)
            return false;

    return true;
}

// What the VST3 adapter hands the processor: the state without its trailer, or nothing at
// all when the trailer's size field claims more than the state holds.
bool pluginPartOfComponentState (const unsigned char* data, size_t size, Bytes& pluginPart)
{
    static const std::string marker = "JUCEPrivateData";

    if (size >= marker.size() + 8 && std::memcmp (data + size - marker.size(), marker.data(), marker.size()) == 0)
    {
        juce::uint64 privateSize = 0;
        for (size_t i = 0; i < 8; ++i)
            privateSize |= (juce::uint64) data[size - marker.size() - 8 + i] << (8 * i);

        const auto room = size - marker.size() - 8;
        if (room < 8 || privateSize > room - 8)
            return false;

        size = room - 8 - (size_t) privateSize;
    }

    pluginPart.assign (data, data + size);
    return ! pluginPart.empty();
}

//==============================================================================
struct Snapshot
{
    std::vector<float> values;
    Bytes state;
};

Bytes savedState (MorvelleAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    const auto* begin = static_cast<const unsigned char*> (block.getData());
    return Bytes (begin, begin + block.getSize());
}

Snapshot snapshotOf (MorvelleAudioProcessor& processor)
{
    Snapshot s;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        s.values.push_back (processor.parameters.getRawParameterValue (ranged->paramID)->load());
    }
    s.state = savedState (processor);
    return s;
}

void checkRanges (MorvelleAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto& range = ranged->getNormalisableRange();
        const auto live = processor.parameters.getRawParameterValue (ranged->paramID)->load();
        const auto normalised = ranged->getValue();

        if (! (live >= range.start && live <= range.end) || ! (normalised >= 0.0f && normalised <= 1.0f))
        {
            std::fprintf (stderr, "%s: live %g, normalised %g\n", ranged->paramID.toRawUTF8(), live, normalised);
            fail ("parameter outside its range");
        }
    }
}

// A processor away from every default, so that any change shows.
std::unique_ptr<MorvelleAudioProcessor> makeProcessor()
{
    auto processor = std::make_unique<MorvelleAudioProcessor>();
    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.8f : 0.2f);
    return processor;
}

void checkProcessorPath (const unsigned char* data, size_t size)
{
    auto processor = makeProcessor();
    const auto before = snapshotOf (*processor);
    const auto accepted = blobIsAccepted (data, size, processor->parameters.state.getType().toString());

    processor->setStateInformation (data, (int) size);
    checkRanges (*processor);

    const auto after = snapshotOf (*processor);

    if (! accepted)
    {
        check (std::memcmp (after.values.data(), before.values.data(), after.values.size() * sizeof (float)) == 0,
               "a refused blob changed a parameter");
        check (after.state == before.state, "a refused blob changed the saved state");
        return;
    }

    // What an accepted blob left behind must itself be a state that restores the same values.
    auto second = makeProcessor();
    second->setStateInformation (after.state.data(), (int) after.state.size());
    checkRanges (*second);
    const auto again = snapshotOf (*second);
    for (size_t i = 0; i < after.values.size(); ++i)
        if (! (std::abs (again.values[i] - after.values[i]) <= 1.0e-4f * std::max (1.0f, std::abs (after.values[i]))))
        {
            std::fprintf (stderr, "parameter %d: restored %g, saved and restored again %g\n", (int) i,
                          after.values[i], again.values[i]);
            fail ("a saved state does not restore its own values");
        }
}

//==============================================================================
// The component exactly as the bundle builds it, from the guarded adapter compiled in.
class Component
{
public:
    Component()
    {
        factory = GetPluginFactory();
        check (factory != nullptr, "no factory");

        for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
        {
            Steinberg::PClassInfo info;
            if (factory->getClassInfo (i, &info) == Steinberg::kResultOk
                && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                void* object = nullptr;
                if (factory->createInstance (info.cid, Steinberg::Vst::IComponent::iid, &object) == Steinberg::kResultOk)
                    component = static_cast<Steinberg::Vst::IComponent*> (object);
            }
        }

        check (component != nullptr, "no component");
        check (component->initialize (nullptr) == Steinberg::kResultOk, "component did not initialise");

        // The reference state every input starts from: away from the defaults, bypass on.
        auto source = makeProcessor();
        const auto blob = savedState (*source);
        baseline.assign (blob.begin(), blob.end());
        const unsigned char trailer[] = { 0, 0, 0, 0, 0, 0, 0, 0,
                                          'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a', 0,
                                          1, 1, 'B', 'y', 'p', 'a', 's', 's', 0, 1, 1, 2, 0,
                                          29, 0, 0, 0, 0, 0, 0, 0,
                                          'J', 'U', 'C', 'E', 'P', 'r', 'i', 'v', 'a', 't', 'e', 'D', 'a', 't', 'a' };
        baseline.insert (baseline.end(), std::begin (trailer), std::end (trailer));
    }

    void setState (const unsigned char* data, size_t size)
    {
        Steinberg::MemoryStream stream (const_cast<unsigned char*> (data), (Steinberg::TSize) size);
        component->setState (&stream);
    }

    Bytes pluginState()
    {
        Steinberg::MemoryStream stream;
        check (component->getState (&stream) == Steinberg::kResultOk, "getState failed");
        const auto* begin = reinterpret_cast<const unsigned char*> (stream.getData());
        const Bytes all (begin, begin + stream.getSize());

        // The processor's own blob, without the adapter's trailer.
        check (all.size() > 9, "state too short");
        const auto length = (size_t) all[4] | (size_t) all[5] << 8 | (size_t) all[6] << 16 | (size_t) all[7] << 24;
        check (length + 9 <= all.size(), "state shorter than its length field");
        return Bytes (all.begin(), all.begin() + (std::ptrdiff_t) (length + 9));
    }

    Bytes baseline;

private:
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
};

void checkComponentPath (const unsigned char* data, size_t size)
{
    static Component component;

    component.setState (component.baseline.data(), component.baseline.size());
    const auto before = component.pluginState();

    component.setState (data, size);
    const auto after = component.pluginState();

    Bytes pluginPart;
    const auto reachesPlugin = pluginPartOfComponentState (data, size, pluginPart);
    const auto accepted = reachesPlugin && blobIsAccepted (pluginPart.data(), pluginPart.size(), "PARAMETERS");

    if (! accepted)
        check (after == before, "a refused component state changed the plug-in's state");

    // Whatever was restored, the state the component now reports is sound for the processor.
    auto processor = makeProcessor();
    processor->setStateInformation (after.data(), (int) after.size());
    checkRanges (*processor);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI framework;

    // This thread is the message thread, as in a host that drives the plug-in's event loop:
    // the adapter's own message thread stays stopped, so no timer callback runs while
    // processors are made and destroyed here. Never destroyed, as it would restart it.
    static auto* eventLoop = new juce::HostDrivenEventLoop();

    checkProcessorPath (data, size);
    checkComponentPath (data, size);

    eventLoop->processPendingEvents();
    return 0;
}
