// Feeds arbitrary bytes to both ways a saved state comes back: straight into the
// processor's setStateInformation, and as the state a host hands the VST3 component
// (IComponent::setState), which first strips the adapter's private-data trailer.
// Aborts on anything a host must never see: a crash or out-of-bounds access (the
// sanitizer's job), a parameter outside its range, a change from a state the format
// refuses, a restored tree beyond the bounds, or a restore or the save after it that takes
// far longer than its size explains.

// The dsp module comes before the X11 declarations, whose None macro would
// break its delay-line types; the adapter's message-thread helpers need them.
#include <juce_dsp/juce_dsp.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "MorvelleAudioProcessor.h"

#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

#include <cctype>
#include <chrono>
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
// What the oracle expects, from the saved format's rules and from what the framework's own
// reader builds, never from the processor's code.

// Inputs are bounded so that the framework's reader, which recurses once per level, can
// parse any of them here without running out of stack: the oracle measures what it built.
constexpr size_t maxInputBytes = 8192;

// A restore never takes a state beyond these: deeper, larger or with more attributes than
// any version writes (the root is level 1).
constexpr int maxDepth = 64;
constexpr int maxElements = 1024;
constexpr int maxAttributes = 4096;
constexpr int maxAttributesOnOneElement = 64;

// Far above what a restore and a save of maxInputBytes take even under the sanitizer on a
// busy machine (a few milliseconds), far below what a reader working in the square or the
// exponent of the size takes.
constexpr double maxSeconds = 2.0;

struct Prediction
{
    bool refused = false;
    const char* why = "";
};

// Walks what the framework built, without recursion.
bool parsedTreeExceedsBounds (const juce::XmlElement& rootElement)
{
    std::vector<std::pair<const juce::XmlElement*, int>> open { { &rootElement, 1 } };
    int elements = 0, attributes = 0;

    while (! open.empty())
    {
        const auto [element, level] = open.back();
        open.pop_back();

        if (element->isTextElement())
            continue;

        ++elements;
        attributes += element->getNumAttributes();

        if (level > maxDepth || element->getNumAttributes() > maxAttributesOnOneElement)
            return true;

        for (auto* child : element->getChildIterator())
            open.emplace_back (child, level + 1);
    }

    return elements > maxElements || attributes > maxAttributes;
}

// A declaration stands before the root element, after white space, comments and processing
// instructions (the XML declaration is one); the framework's reader takes it only in this
// spelling.
bool hasDocumentTypeDeclaration (const std::string& text)
{
    size_t i = 0;

    for (;;)
    {
        while (i < text.size() && std::isspace ((unsigned char) text[i]))
            ++i;

        const auto skipPast = [&text, &i] (const char* opener, const char* closer) {
            const std::string open (opener), close (closer);
            if (text.compare (i, open.size(), open) != 0)
                return false;
            const auto at = text.find (close, i + open.size());
            i = at == std::string::npos ? text.size() : at + close.size();
            return true;
        };

        if (! skipPast ("<!--", "-->") && ! skipPast ("<?", "?>"))
            break;
    }

    return text.compare (i, 9, "<!DOCTYPE") == 0;
}

// Refusals the format's rules decide from the bytes alone; when none applies, `text` is the
// XML they select.
Prediction predict (const unsigned char* data, size_t size, std::string& text)
{
    if (size <= 8)
        return { true, "8 bytes or fewer" };

    const auto le32 = [data] (size_t at) { return (juce::uint32) data[at] | (juce::uint32) data[at + 1] << 8 | (juce::uint32) data[at + 2] << 16 | (juce::uint32) data[at + 3] << 24; };

    if (le32 (0) != 0x21324356u)
        return { true, "wrong magic number" };

    const auto length = (juce::int32) le32 (4);
    if (length <= 0)
        return { true, "length field 0 or negative" };

    for (size_t i = 0; i < std::min (size - 8, (size_t) length) && data[8 + i] != 0; ++i)
        text.push_back ((char) data[8 + i]);

    if (text.empty())
        return { true, "empty text" };

    if (! juce::CharPointer_UTF8::isValidString (text.c_str(), (int) text.size()))
        return { true, "text that is not UTF-8" };

    if (hasDocumentTypeDeclaration (text))
        return { true, "a document type declaration" };

    return {};
}

// Refusals that need what the framework's reader builds. Asked only of a text the processor
// accepted: the reader can take very long over texts that the processor refuses unread.
Prediction predictFromTree (const std::string& text, const juce::String& treeType)
{
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.c_str(), (int) text.size()));
    if (xml == nullptr)
        return { true, "text that does not parse" };

    if (! xml->getTagName().equalsIgnoreCase (treeType))
        return { true, "another root element" };

    if (parsedTreeExceedsBounds (*xml))
        return { true, "a tree beyond the bounds" };

    return {};
}

template <typename Function>
double secondsFor (Function&& function)
{
    const auto start = std::chrono::steady_clock::now();
    function();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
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

    const auto restoreSeconds = secondsFor ([&] { processor->setStateInformation (data, (int) size); });
    check (restoreSeconds < maxSeconds, "a restore took too long");
    checkRanges (*processor);

    Snapshot after;
    const auto saveSeconds = secondsFor ([&] { after = snapshotOf (*processor); });
    check (saveSeconds < maxSeconds, "the save after a restore took too long");

    const auto changed = after.state != before.state
                      || std::memcmp (after.values.data(), before.values.data(), after.values.size() * sizeof (float)) != 0;

    if (! changed)
        return;

    std::string text;
    auto prediction = predict (data, size, text);
    if (! prediction.refused)
        prediction = predictFromTree (text, processor->parameters.state.getType().toString());

    if (prediction.refused)
    {
        std::fprintf (stderr, "restored from %s\n", prediction.why);
        fail ("a blob the format refuses changed the state");
    }

    // Escaping can make the text longer (a raw byte below 32 becomes four characters), and
    // the parameters the blob lacks are added; nothing may grow beyond that.
    check (after.state.size() <= 8 * size + 4096, "a restore made the saved state grow out of proportion");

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

    const auto restoreSeconds = secondsFor ([&] { component.setState (data, size); });
    check (restoreSeconds < maxSeconds, "a component restore took too long");

    Bytes after;
    const auto saveSeconds = secondsFor ([&] { after = component.pluginState(); });
    check (saveSeconds < maxSeconds, "the component's save after a restore took too long");

    if (after != before)
    {
        Bytes pluginPart;
        std::string text;
        auto prediction = pluginPartOfComponentState (data, size, pluginPart)
                            ? predict (pluginPart.data(), pluginPart.size(), text)
                            : Prediction { true, "a trailer whose size field claims more than the state" };
        if (! prediction.refused)
            prediction = predictFromTree (text, "PARAMETERS");

        if (prediction.refused)
        {
            std::fprintf (stderr, "restored from %s\n", prediction.why);
            fail ("a component state the format refuses changed the plug-in's state");
        }
    }

    check (after.size() <= 8 * size + 4096, "a component restore made the saved state grow out of proportion");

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

    if (size > maxInputBytes)
        return 0;

    checkProcessorPath (data, size);
    checkComponentPath (data, size);

    eventLoop->processPendingEvents();
    return 0;
}
