#pragma once

// Adapter plumbing, compiled into the guarded copy of the framework's VST3 adapter
// (see GuardedVST3Adapter.cmake): it depends on nothing but the standard library.

#include <cstddef>
#include <cstdint>

namespace morvelle
{
/** Answers whether bytes hold exactly one value tree in the framework's binary form
    (ValueTree::writeToStream) and nothing after it.

    The framework's reader trusts every count it reads and loops that often even once the
    bytes have run out, so a few damaged bytes can declare billions of properties. This
    check walks the same structure without building anything and refuses as soon as a
    count exceeds the bytes left: every item takes at least one byte, so it costs time in
    proportion to the bytes, never to a declared count. Nesting is limited as well, since
    the framework's reader recurses once per level, and so is the number of properties and
    trees: the reader sets each property by searching the ones before it, and the adapter
    writes a single property into a single tree.
*/
class WellFormedValueTree
{
public:
    static bool check (const void* data, size_t size) noexcept
    {
        WellFormedValueTree reader (static_cast<const unsigned char*> (data), size);
        return data != nullptr && reader.tree (0) && reader.position == reader.size;
    }

    static constexpr int maxDepth = 32;
    static constexpr size_t maxPropertiesAndTrees = 16;

private:
    WellFormedValueTree (const unsigned char* d, size_t s) noexcept : bytes (d), size (s) {}

    size_t left() const noexcept { return size - position; }

    bool skip (size_t n) noexcept
    {
        if (n > left())
            return false;

        position += n;
        return true;
    }

    // A zero-terminated string with at least one character before the zero.
    bool name() noexcept
    {
        const auto start = position;

        while (position < size)
            if (bytes[position++] == 0)
                return position - start > 1;

        return false;
    }

    // OutputStream::writeCompressedInt: a byte holding the sign (bit 7) and the number of
    // little-endian bytes that follow (at most 4). Counts and sizes are never negative.
    bool count (size_t& result) noexcept
    {
        if (left() < 1)
            return false;

        const auto head = bytes[position++];
        const auto numBytes = (size_t) (head & 0x7f);

        if ((head & 0x80) != 0 || numBytes > 4 || numBytes > left())
            return false;

        uint32_t v = 0;
        for (size_t i = 0; i < numBytes; ++i)
            v |= (uint32_t) bytes[position++] << (8 * i);

        if (v > 0x7fffffffu)
            return false;

        result = v;
        return true;
    }

    // A count of items that each take at least one byte.
    bool itemCount (size_t& result) noexcept
    {
        return count (result) && result <= left();
    }

    // var::writeToStream: the number of bytes from the type marker on, the marker, the value.
    bool value (int depth) noexcept
    {
        size_t numBytes = 0;

        if (! count (numBytes))
            return false;

        if (numBytes == 0)
            return true; // void

        if (numBytes > left())
            return false;

        const auto end = position + numBytes;
        const auto marker = bytes[position++];

        switch (marker)
        {
            case 1: return numBytes == 5 && skip (4); // int
            case 2:
            case 3:
            case 9: return numBytes == 1; // true, false, undefined
            case 4:
            case 6: return numBytes == 9 && skip (8); // double, int64
            case 5: return numBytes >= 2 && skip (numBytes - 1) && bytes[position - 1] == 0; // string with its zero
            case 8: return skip (numBytes - 1); // binary
            case 7: // array
            {
                size_t numItems = 0;

                if (depth >= maxDepth || ! itemCount (numItems))
                    return false;

                for (size_t i = 0; i < numItems; ++i)
                    if (position >= end || ! value (depth + 1))
                        return false;

                return position == end;
            }
            default: return false;
        }
    }

    // Counts what the tree declares against the bound before anything is read.
    bool fewEnough (size_t more) noexcept
    {
        if (more > maxPropertiesAndTrees - propertiesAndTrees)
            return false;

        propertiesAndTrees += more;
        return true;
    }

    bool tree (int depth) noexcept
    {
        size_t numProperties = 0, numChildren = 0;

        if (depth > maxDepth || ! fewEnough (1) || ! name() || ! itemCount (numProperties) || ! fewEnough (numProperties))
            return false;

        for (size_t i = 0; i < numProperties; ++i)
            if (! name() || ! value (depth))
                return false;

        if (! itemCount (numChildren) || numChildren > maxPropertiesAndTrees - propertiesAndTrees)
            return false;

        for (size_t i = 0; i < numChildren; ++i)
            if (! tree (depth + 1))
                return false;

        return true;
    }

    const unsigned char* bytes;
    size_t size;
    size_t position = 0;
    size_t propertiesAndTrees = 0;
};
} // namespace morvelle
