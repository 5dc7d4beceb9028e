#pragma once

// Saved states that no version of the plug-in writes, built to crash the framework's readers
// or to keep them busy for long: each one must be refused quickly, or accepted and then
// saved again quickly. Standard library only, so unit tests, host tests and benchmarks share
// them.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace CraftedStates
{
using Bytes = std::vector<unsigned char>;

inline std::string repeated (const std::string& piece, size_t times)
{
    std::string result;
    result.reserve (piece.size() * times);
    for (size_t i = 0; i < times; ++i)
        result += piece;
    return result;
}

/** "VC2!", the text's length, the text and its zero byte: the plug-in's own blob. */
inline Bytes blobOf (const std::string& text)
{
    Bytes bytes { 'V', 'C', '2', '!' };
    for (int i = 0; i < 4; ++i)
        bytes.push_back ((unsigned char) ((text.size() >> (8 * i)) & 0xff));
    bytes.insert (bytes.end(), text.begin(), text.end());
    bytes.push_back (0);
    return bytes;
}

inline const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";

/** One parameter change, so that an accepted state shows. */
inline const std::string oneParameter = "<PARAM id=\"comp_amount\" value=\"12.0\"/>";

inline std::string root (const std::string& attributes, const std::string& content)
{
    return declaration + "<PARAMETERS stateVersion=\"1\"" + attributes + ">" + oneParameter + content + "</PARAMETERS>";
}

/** How many pieces of pieceBytes make a text of about `bytes`. */
inline size_t piecesFor (size_t bytes, size_t pieceBytes) { return bytes / pieceBytes + 1; }

//==============================================================================
// The plug-in's XML. Each takes the rough size of the text to make, where the shape has one.

/** An entity whose text refers to itself: the framework's reader expands it until its stack
    runs out. (The reader cuts the inner name at an offset taken from the wrong counter, hence "&ae;".) */
inline std::string selfReferencingEntity()
{
    return declaration + "<!DOCTYPE PARAMETERS [<!ENTITY e \"&ae;\">]>"
         + "<PARAMETERS stateVersion=\"1\" a=\"&e;\">" + oneParameter + "</PARAMETERS>";
}

/** Elements nested inside an entity's text, which the reader parses as markup where the
    entity is used; a CDATA opener in the declaration hides them from a naive scan. */
inline std::string nestingInsideAnEntity (size_t bytes)
{
    const auto levels = piecesFor (bytes, 7);
    return declaration + "<!DOCTYPE PARAMETERS [<!x> <![CDATA[ <!ENTITY d \"" + repeated ("<a>", levels)
         + repeated ("</a>", levels) + "\"> ]]> ]>" + root ("", "<h>&d;</h>").substr (declaration.size());
}

/** One 10 KB entity used again and again in one attribute value: the reader copies the
    value at each use. */
inline std::string oneEntityUsedOften (size_t bytes)
{
    return declaration + "<!DOCTYPE PARAMETERS [<!ENTITY e \"" + std::string (10000, 'x') + "\">]>"
         + root (" a=\"" + repeated ("&e;", piecesFor (bytes, 3)) + "\"", "").substr (declaration.size());
}

/** Many entities, each used once: the reader looks each use up along all definitions. */
inline std::string manyEntities (size_t bytes)
{
    const auto count = piecesFor (bytes, 32);
    std::string definitions, uses;
    for (size_t i = 0; i < count; ++i)
    {
        definitions += "<!ENTITY e" + std::to_string (i) + " \"x\">";
        uses += "&e" + std::to_string (i) + ";";
    }
    return declaration + "<!DOCTYPE PARAMETERS [" + definitions + "]>" + root (" a=\"" + uses + "\"", "").substr (declaration.size());
}

/** A name that is not an entity between elements: the reader takes the name itself as
    markup, so a quote in it hides the nesting that follows from a naive scan. */
inline std::string unknownEntityHidesNesting (size_t bytes)
{
    const auto levels = piecesFor (bytes, 7);
    return root ("", "&<x a=';" + repeated ("<a>", levels) + repeated ("</a>", levels));
}

/** A start tag broken after an attribute name: the reader ends the element there and reads
    the quoted rest of the tag as markup. */
inline std::string brokenTagExposesQuotedNesting (size_t bytes)
{
    const auto levels = piecesFor (bytes, 7);
    return root ("", "<y b c=\"" + repeated ("<a>", levels) + repeated ("</a>", levels) + "\"/>");
}

/** Predefined character references in one value: no declaration, but the reader still
    copies the value at each one. */
inline std::string referencesInOneValue (size_t bytes)
{
    return root (" a=\"" + repeated ("&lt;", piecesFor (bytes, 4)) + "\"", "");
}

inline std::string attributes (size_t count, const std::string& prefix = "a")
{
    std::string result;
    for (size_t i = 0; i < count; ++i)
        result += " " + prefix + std::to_string (i) + "=\"\"";
    return result;
}

/** The root's own attributes, kept and saved again by every later save. */
inline std::string rootAttributes (size_t count) { return root (attributes (count), ""); }

inline std::string manyRootAttributes (size_t bytes) { return rootAttributes (piecesFor (bytes, 12)); }

/** A child's child with many attributes. */
inline std::string grandchildAttributes (size_t count) { return root ("", "<x><y" + attributes (count) + "/></x>"); }

inline std::string manyGrandchildAttributes (size_t bytes) { return grandchildAttributes (piecesFor (bytes, 12)); }

/** Children with 64 attributes each, all names distinct: every name is new to the
    framework's pool of names. */
inline std::string distinctNames (size_t bytes)
{
    std::string children;
    const auto count = piecesFor (bytes, 64 * 16);
    for (size_t i = 0; i < count; ++i)
        children += "<c" + attributes (64, "n" + std::to_string (i) + "_") + "/>";
    return root ("", children);
}

/** 62 levels, then a crowd of leaves at the bottom. */
inline std::string deepTreeOfLeaves (size_t bytes)
{
    return root ("", repeated ("<a>", 61) + repeated ("<b/>", piecesFor (bytes, 4)) + repeated ("</a>", 61));
}

//==============================================================================
// Shapes where the framework's reader and a scan of the bytes disagreed.

/** A processing instruction followed by text: the framework's reader rolls back to the
    instruction and reads it again, for ever. */
inline std::string instructionFollowedByText() { return root ("", "<?a?>b"); }

/** '<' as the overlong form C0 BC, which the framework's UTF-8 check lets through and its
    reader decodes as '<': levels of nesting that no byte scan sees. */
inline const std::string overlongLessThan = "\xC0\xBC";

inline std::string overlongNesting (size_t bytes) { return root ("", repeated (overlongLessThan + "a>", piecesFor (bytes, 4))); }

/** A document type declaration behind an overlong '<', with a self-referencing entity. */
inline std::string overlongDocumentType()
{
    return declaration + overlongLessThan + "!DOCTYPE PARAMETERS [" + overlongLessThan + "!ENTITY e \"&ae;\">]>"
         + "<PARAMETERS stateVersion=\"1\" a=\"&e;\">" + oneParameter + "</PARAMETERS>";
}

/** The text ends in a lone lead byte of a four-byte sequence: the framework's reader steps
    over the sequence by its first byte, past the end of the text. */
inline std::string loneTrailingLeadByte() { return declaration + "<PARAMETERS>" + oneParameter + "\xF1"; }

/** An attribute the framework would decode as binary data of the size its value claims. */
inline std::string base64ClaimingSize (const std::string& size) { return root (" base64:blob=\"" + size + ".AAAA\"", ""); }

//==============================================================================
// What a later version might add, which a restore must keep and save again.

inline const std::string byteOrderMark = "\xEF\xBB\xBF";

/** A note in a root attribute of the given number of Japanese characters, as raw UTF-8 or
    as the framework writes them (numeric references). */
inline std::string japaneseNote (size_t characters, bool asReferences)
{
    const char* raw[] = { "\xE9\x9F\xB3", "\xE8\x89\xB2", "\xE8\xAA\xBF", "\xE6\x95\xB4" }; // 音色調整
    const char* references[] = { "&#38899;", "&#33394;", "&#35519;", "&#25972;" };
    std::string note;
    for (size_t i = 0; i < characters; ++i)
        note += asReferences ? references[i % 4] : raw[i % 4];
    return root (" note=\"" + note + "\"", "");
}

/** A note of the given number of lines in a root attribute, line breaks as references. */
inline std::string linesNote (size_t lines)
{
    return root (" note=\"" + repeated ("A line of a session note, as a later version might keep it.&#10;", lines) + "\"", "");
}

//==============================================================================
// Overlong forms where a byte scan looks for markup.

/** '&' as the overlong form C0 A6, which the framework's reader decodes as '&'. */
inline const std::string overlongAmpersand = "\xC0\xA6";

/** A self-referencing entity declared behind an overlong '<' and used behind an overlong
    '&': nothing a byte scan looks for is left for it to see. */
inline std::string overlongDocumentTypeAndReference()
{
    return declaration + overlongLessThan + "!DOCTYPE PARAMETERS [" + overlongLessThan + "!ENTITY e \"" + overlongAmpersand
         + "ae;\">]>" + "<PARAMETERS stateVersion=\"1\" a=\"" + overlongAmpersand + "e;\">" + oneParameter + "</PARAMETERS>";
}

//==============================================================================
// Accepted states that make a restore or the next save slowest within the bounds.

/** A note of `count` '"' in a single-quoted attribute: the save writes each as &quot;. */
inline std::string quotesNote (size_t count) { return root (" note='" + std::string (count, '"') + "'", ""); }

/** The quotes note as its next save writes it: `count` &quot; in a double-quoted attribute. */
inline std::string quoteReferencesNote (size_t count) { return root (" note=\"" + repeated ("&quot;", count) + "\"", ""); }

/** Every count bound met at once: 1,024 elements and 4,096 attributes in the tree the
    restore makes (counting the 15 parameters' children and stateVersion), 64 levels, 64
    attributes on one element, all names distinct; and a quotes note of `quotes`. */
inline std::string everyCountBound (size_t quotes)
{
    std::string leaves;
    for (size_t i = 0; i < 944; ++i)
        leaves += "<c" + attributes (i < 224 ? 5 : 4, "n" + std::to_string (i) + "_") + "/>";
    const auto widest = "<w" + attributes (64, "w") + "/>";
    const auto deepest = repeated ("<d>", 63) + repeated ("</d>", 63);
    return root (" note='" + std::string (quotes, '"') + "'", widest + deepest + leaves);
}

/** A comment of `bytes` among the root's children, which the tree does not keep: the reader
    copies it whole to report it, so it is slower than as much white space or text. */
inline std::string oneComment (size_t bytes) { return root ("", "<!--" + std::string (bytes, ' ') + "-->"); }

/** `count` more children for comp_amount, each value 12 spelled with `digits` zeros after the
    point: the restore reads every one, and its next save writes each in a few bytes. */
inline std::string longNumbers (size_t count, size_t digits)
{
    return root ("", repeated ("<PARAM id=\"comp_amount\" value=\"12." + std::string (digits, '0') + "\"/>", count));
}

//==============================================================================
// The VST3 adapter's private data after the plug-in's blob: a value tree in the framework's
// binary form.

/** OutputStream::writeCompressedInt. */
inline void compressedInt (Bytes& out, uint32_t value)
{
    unsigned char numBytes = 0;
    for (auto v = value; v != 0; v >>= 8)
        ++numBytes;
    out.push_back (numBytes);
    for (unsigned char i = 0; i < numBytes; ++i)
        out.push_back ((unsigned char) ((value >> (8 * i)) & 0xff));
}

inline void zeroTerminated (Bytes& out, const std::string& text)
{
    for (const auto c : text)
        out.push_back ((unsigned char) c);
    out.push_back (0);
}

inline void append (Bytes& out, std::initializer_list<unsigned char> bytes)
{
    for (auto b : bytes)
        out.push_back (b);
}

/** The adapter's own: its type, one property "Bypass" (a bool) and no children. */
inline Bytes privateData (bool bypass, size_t extraProperties = 0, size_t children = 0)
{
    Bytes out;
    zeroTerminated (out, "JUCEPrivateData");
    compressedInt (out, (uint32_t) (1 + extraProperties));
    zeroTerminated (out, "Bypass");
    append (out, { 1, 1, (unsigned char) (bypass ? 2 : 3) });
    for (size_t i = 0; i < extraProperties; ++i)
    {
        zeroTerminated (out, "p" + std::to_string (i));
        append (out, { 1, 1, 3 });
    }
    compressedInt (out, (uint32_t) children);
    for (size_t i = 0; i < children; ++i)
    {
        zeroTerminated (out, "c");
        append (out, { 0, 0 });
    }
    return out;
}

inline Bytes privateDataWithManyProperties (size_t bytes) { return privateData (false, piecesFor (bytes, 10)); }

inline Bytes privateDataWithManyChildren (size_t bytes) { return privateData (false, 0, piecesFor (bytes, 4)); }

/** What the adapter hands a host: the plug-in's blob, 8 bytes, the private data, its size
    and the marker. */
inline Bytes componentState (const Bytes& pluginBlob, const Bytes& privateBytes)
{
    Bytes out (pluginBlob);
    out.insert (out.end(), 8, 0);
    out.insert (out.end(), privateBytes.begin(), privateBytes.end());
    for (int i = 0; i < 8; ++i)
        out.push_back ((unsigned char) (((uint64_t) privateBytes.size() >> (8 * i)) & 0xff));
    const std::string marker = "JUCEPrivateData";
    out.insert (out.end(), marker.begin(), marker.end());
    return out;
}
} // namespace CraftedStates
