#pragma once

// Adapter plumbing, compiled into the guarded copy of the framework's standalone program
// (see GuardedStandaloneApp.cmake): it depends on nothing but the standard library and
// BoundedXmlReader, which is part of the shared code.

#include "../processor/BoundedXmlReader.h"

#include <cstddef>
#include <string_view>

namespace morvelle
{
/** Whether the framework's properties file can read a settings file safely.

    The program reads its settings file with the framework's XML reader before anything of
    its own runs, and that reader crashes, loops for ever or works in the square of the
    size on text that the framework's writer never writes. So a file passes only when it is
    well-formed XML, read by BoundedXmlReader within its bounds, and holds nothing but what
    that writer writes: elements, attributes, text and character references no longer than
    the writer's (no declaration, processing instruction, comment or CDATA section, and
    none of the framework's binary property formats). The reader copies an attribute value
    at each reference in it, so references times their tag's length are bounded too. And the
    plug-in's state is decoded into memory of the size its base-64 text claims: it must
    claim the size its characters hold, as the framework's writer writes it.

    The program writes a root, a dozen entries and the audio device's settings nested a few
    levels, with the plug-in's state as one base-64 value (up to some 11 MiB for the
    largest state a restore accepts); these bounds are far above that.
*/
class SettingsFileCheck final : private BoundedXmlReader::Handler
{
public:
    static constexpr BoundedXmlReader::Limits limits {
        16 << 20, // bytes
        1024, // elements
        64, // levels
        4096, // attributes in all
        64, // attributes on one element
    };

    static constexpr size_t maxReferenceCopying = 1 << 25;
    static constexpr size_t longestReference = 10; // "&#1114111;"

    static bool isReadable (const void* data, size_t size) noexcept
    {
        if (data == nullptr)
            return false;

        const std::string_view text (static_cast<const char*> (data), size);
        SettingsFileCheck check;
        return BoundedXmlReader::read (text, limits, check) == BoundedXmlReader::Result::read
            && referencesAreShort (text);
    }

private:
    bool startElement (const char* name, const char** attributes, std::string_view markup) override
    {
        size_t references = 0;
        for (const auto c : markup)
            references += c == '&' ? 1 : 0;

        referenceCopying += references * markup.size();
        if (referenceCopying > maxReferenceCopying)
            return false;

        const auto* entry = attribute (attributes, "name");
        if (std::string_view (name) != "VALUE" || entry == nullptr || std::string_view (entry) != "filterState")
            return true;

        const auto* state = attribute (attributes, "val");
        return state != nullptr && isBase64AsWritten (state);
    }

    static const char* attribute (const char** attributes, std::string_view name) noexcept
    {
        for (auto** a = attributes; *a != nullptr; a += 2)
            if (name == a[0])
                return a[1];
        return nullptr;
    }

    /** "<size>.<characters>": the size in decimal, then (size * 8 + 5) / 6 characters of the
        framework's base-64 alphabet (letters, digits, '+' and '.'). */
    static bool isBase64AsWritten (std::string_view text) noexcept
    {
        const auto dot = text.find ('.');
        if (dot == std::string_view::npos || dot == 0 || dot > 8 || (text[0] == '0' && dot > 1))
            return false;

        size_t size = 0;
        for (size_t i = 0; i < dot; ++i)
        {
            if (text[i] < '0' || text[i] > '9')
                return false;
            size = size * 10 + (size_t) (text[i] - '0');
        }

        const auto characters = text.substr (dot + 1);
        for (const auto c : characters)
            if (! ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '.'))
                return false;

        return characters.size() == (size * 8 + 5) / 6;
    }

    bool otherMarkup (Markup) override { return false; }

    // Well-formed text without comments, CDATA or instructions has an '&' only where a
    // reference starts.
    static bool referencesAreShort (std::string_view text) noexcept
    {
        for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
            if (text.substr (at, longestReference).find (';') == std::string_view::npos)
                return false;
        return true;
    }

    size_t referenceCopying = 0;
};
} // namespace morvelle
