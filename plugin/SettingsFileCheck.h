#pragma once

// Adapter plumbing, compiled into the guarded copy of the framework's standalone program
// (see GuardedStandaloneApp.cmake): it depends on nothing but the standard library and
// XmlTextShape, which is part of the shared code.

#include "../processor/XmlTextShape.h"

#include <cstddef>
#include <string_view>

namespace morvelle
{
/** Whether the framework's properties file can read a settings file safely.

    The program reads its settings file with the framework's XML reader before anything of
    its own runs, so a file with a document type declaration, nested too deep or holding a
    great many entries crashes it or delays its window at every start. The program writes
    a root, a dozen entries and the audio device's settings nested a few levels, with the
    plug-in's state as one base-64 value; these bounds are far above that.
*/
struct SettingsFileCheck
{
    static constexpr size_t maxBytes = 8 << 20;

    static constexpr XmlTextShape::Limits limits {
        1024, // elements
        64, // levels
        4096, // attributes in all
        64, // attributes on one element
        1 << 25, // copying for character references
    };

    static bool isReadable (const void* data, size_t size) noexcept
    {
        return data != nullptr && size <= maxBytes
            && XmlTextShape::of ({ static_cast<const char*> (data), size }).fitsWithin (limits);
    }
};
} // namespace morvelle
