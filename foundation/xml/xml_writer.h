#pragma once

// Writes an XML document to a cFxFile as a stream of calls: the prolog,
// start tags with their namespace declarations and attributes, character and
// hexadecimal data, comments and end tags. It lays the text out itself (one
// element per line, tab indentation, CR LF line ends, "/>" for elements that
// got no content) and escapes markup characters with the predefined
// entities. It keeps no tree and checks nothing about the document's
// structure; write errors are left in the file's own failure state. Text
// leaves as UTF-8, without a byte-order mark.

#include <cstdint>

#include "foundation/text/name.h"
#include "foundation/text/string.h"

class cFxFile;

class cFxXmlWriter
{
public:
    cFxXmlWriter();

    // Binds the file and writes the XML declaration and a line end. Depth and
    // flags are not reset: a writer is reused only for a fresh document.
    void writeProlog(cFxFile& file);
    // An empty prefix (a name with no characters) writes the bare local name.
    void writeStartTag(const cFxName<char16_t>& name, const cFxName<char16_t>& prefix);
    void writePrefixedNamespace(const cFxName<char16_t>& prefix, const cFxName<char16_t>& ns);
    void writeAttribute(const cFxName<char16_t>& name, const cFxString<char16_t>& value,
                        const cFxName<char16_t>& prefix);
    // The value is two upper-case hex digits per byte, in memory order.
    void writeAttributeAsHex(const cFxName<char16_t>& name, const void* bytes, unsigned int count,
                             const cFxName<char16_t>& prefix);
    void writeCharacters(const cFxString<char16_t>& text);
    // Hex digit pairs on the current line; does not close the start tag, so
    // callers write characters first.
    void writeHexRaw(const void* bytes, int count);
    // Hex digit pairs as element content: a space after every 8 bytes and a
    // bare LF after every 32.
    void writeHexDump(void* bytes, int count);
    void writeComment(const cFxString<char16_t>& text);
    void writeEndTag(const cFxName<char16_t>& name, const cFxName<char16_t>& prefix);
    // "&", "'", ">", "<" and '"' as entities; everything else unchanged.
    void writeEscaped(const cFxString<char16_t>& text);

private:
    void endLine();
    void indent();
    void closeStartTag();
    void writeName(const cFxName<char16_t>& name, const cFxName<char16_t>& prefix);
    void writeFixed(const char16_t* text);
    void writeChars(const cFxBaseString<char16_t>& text);
    // Also for names (namespace URIs), without copying them into a string.
    void writeEscapedChars(const cFxBaseString<char16_t>& text);
    void writeChar(char16_t c);
    void writeHexByte(unsigned char b);

    cFxFile* mFile;
    // Open elements, and so the tabs that indent the next line.
    std::int32_t mDepth;
    // "<" and a name are written, the closing ">" is not.
    bool mStartTagOpen;
    // The element opened last has had no content and may still end with "/>".
    bool mElementEmpty;
    // A new element line must first end the current one.
    bool mLineHasContent;
    // The next tag or comment first writes the indentation.
    bool mIndentPending;
};
