/*
 * Writes XML text to the bound cFxFile one character at a time, as UTF-8 through writeUtf8Char.
 * Four flags carry the layout between calls: mStartTagOpen holds back the '>' so namespace
 * declarations and attributes can follow writeStartTag, mElementEmpty lets writeEndTag finish with
 * "/>", and mLineHasContent with mIndentPending make line ends and tabs appear only when a new
 * line is really started. writeProlog must come first, since mFile stays null until it binds the
 * file. After that, each element is a start tag, its declarations and attributes, then content and
 * the end tag.
 */
#include "foundation/xml/xml_writer.h"

#include "foundation/files/file.h"

namespace
{

const char16_t kProlog[] = u"<?xml version=\"1.0\" encoding=\"utf-8\"?>";

char16_t hexDigit(int d)
{
    // Digits 0 to 15 map to upper-case hex; for example, 11 gives 'A' + 1, which is 'B'.
    return char16_t(d <= 9 ? '0' + d : 'A' + d - 10);
}

} // namespace

cFxXmlWriter::cFxXmlWriter()
    : mFile(nullptr), mDepth(0), mStartTagOpen(false), mElementEmpty(false), mLineHasContent(false),
      mIndentPending(false)
{
}

void cFxXmlWriter::writeChar(char16_t c)
{
    mFile->writeUtf8Char(c);
}

void cFxXmlWriter::writeChars(const cFxBaseString<char16_t>& text)
{
    // The record lives in the compacting heap: its characters are fetched
    // afresh for each one instead of holding a pointer across file writes.
    const int length = text.length();
    for (int i = 0; i < length; ++i)
        writeChar(text.getCStr()[i]);
}

void cFxXmlWriter::writeFixed(const char16_t* text)
{
    for (; *text; ++text)
        writeChar(*text);
    // Only writeFixed and writeName set this flag; plain writeChar output does not, so text
    // written by writeCharacters alone never triggers a line end.
    mLineHasContent = true;
}

void cFxXmlWriter::writeName(const cFxName<char16_t>& name, const cFxName<char16_t>& prefix)
{
    if (prefix.length() != 0)
    {
        writeChars(prefix);
        writeChar(':');
    }
    writeChars(name);
    mLineHasContent = true;
}

void cFxXmlWriter::writeHexByte(unsigned char b)
{
    writeChar(hexDigit(b >> 4));
    writeChar(hexDigit(b & 15));
}

void cFxXmlWriter::endLine()
{
    // Ends the line only when something is on it, so repeated calls write no blank lines.
    if (mLineHasContent)
    {
        writeChar('\r');
        writeChar('\n');
        mLineHasContent = false;
        mIndentPending = true;
    }
}

void cFxXmlWriter::indent()
{
    if (mIndentPending)
    {
        // Writes one tab per open element at the moment of the call.
        for (int i = 0; i < mDepth; ++i)
            writeChar('\t');
        mIndentPending = false;
    }
}

void cFxXmlWriter::closeStartTag()
{
    if (mStartTagOpen)
    {
        writeChar('>');
        mStartTagOpen = false;
    }
}

void cFxXmlWriter::writeProlog(cFxFile& file)
{
    mFile = &file;
    writeFixed(kProlog);
    endLine();
}

void cFxXmlWriter::writeStartTag(const cFxName<char16_t>& name, const cFxName<char16_t>& prefix)
{
    closeStartTag();
    endLine();
    indent();
    // The depth rises after indent, so the tag sits at its parent's depth and its children one tab
    // deeper.
    ++mDepth;
    writeChar('<');
    writeName(name, prefix);
    mStartTagOpen = true;
    mElementEmpty = true;
}

void cFxXmlWriter::writePrefixedNamespace(const cFxName<char16_t>& prefix, const cFxName<char16_t>& ns)
{
    writeChar(' ');
    writeFixed(u"xmlns");
    writeChar(':');
    // The prefix is written as is; only the URI goes through escaping.
    writeChars(prefix);
    writeChar('=');
    writeChar('"');
    writeEscapedChars(ns);
    writeChar('"');
}

void cFxXmlWriter::writeAttribute(const cFxName<char16_t>& name, const cFxString<char16_t>& value,
                                  const cFxName<char16_t>& prefix)
{
    writeChar(' ');
    writeName(name, prefix);
    writeChar('=');
    writeChar('"');
    writeEscaped(value);
    writeChar('"');
}

void cFxXmlWriter::writeAttributeAsHex(const cFxName<char16_t>& name, const void* bytes, unsigned int count,
                                       const cFxName<char16_t>& prefix)
{
    writeChar(' ');
    writeName(name, prefix);
    writeChar('=');
    writeChar('"');
    // A null pointer writes an empty value, "".
    if (bytes)
    {
        const unsigned char* b = static_cast<const unsigned char*>(bytes);
        for (unsigned int i = 0; i < count; ++i)
            writeHexByte(b[i]);
    }
    writeChar('"');
}

void cFxXmlWriter::writeCharacters(const cFxString<char16_t>& text)
{
    closeStartTag();
    // Clearing the flag makes writeEndTag write a full end tag even for empty text, and on the
    // same line, because no line end was written.
    mElementEmpty = false;
    writeEscaped(text);
}

void cFxXmlWriter::writeHexRaw(const void* bytes, int count)
{
    if (!bytes)
        return;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; ++i)
        writeHexByte(b[i]);
}

void cFxXmlWriter::writeHexDump(void* bytes, int count)
{
    // Even without data the element counts as having content: a blob element
    // must keep its start and end tags, since an empty-element tag is not
    // read back as a blob.
    closeStartTag();
    mElementEmpty = false;
    if (!bytes)
        return;
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; ++i)
    {
        // Byte 8 is preceded by a space and byte 32 by a bare LF, so each line holds four
        // space-separated groups of 16 digits. This LF bypasses writeChar and leaves
        // mLineHasContent as it is.
        if (i != 0 && i % 32 == 0)
            mFile->writeAsciiChar('\n');
        else if (i != 0 && i % 8 == 0)
            writeChar(' ');
        writeHexByte(b[i]);
    }
}

void cFxXmlWriter::writeComment(const cFxString<char16_t>& text)
{
    closeStartTag();
    mElementEmpty = false;
    indent();
    writeFixed(u"<!--");
    writeEscaped(text);
    writeFixed(u"-->");
    endLine();
}

void cFxXmlWriter::writeEndTag(const cFxName<char16_t>& name, const cFxName<char16_t>& prefix)
{
    // The start tag is still open, so "/>" completes it directly; the depth drops without
    // indentation.
    if (mElementEmpty)
    {
        mElementEmpty = false;
        mStartTagOpen = false;
        writeChar('/');
        writeChar('>');
        --mDepth;
        endLine();
        return;
    }
    closeStartTag();
    // The depth drops before indent, so the end tag lines up with its start tag.
    --mDepth;
    indent();
    writeChar('<');
    writeChar('/');
    writeName(name, prefix);
    writeChar('>');
    endLine();
}

void cFxXmlWriter::writeEscaped(const cFxString<char16_t>& text)
{
    writeEscapedChars(text);
}

void cFxXmlWriter::writeEscapedChars(const cFxBaseString<char16_t>& text)
{
    const int length = text.length();
    for (int i = 0; i < length; ++i)
    {
        const char16_t c = text.getCStr()[i];
        switch (c)
        {
        case '&':
            writeFixed(u"&amp;");
            break;
        case '\'':
            writeFixed(u"&apos;");
            break;
        case '>':
            writeFixed(u"&gt;");
            break;
        case '<':
            writeFixed(u"&lt;");
            break;
        case '"':
            writeFixed(u"&quot;");
            break;
        default:
            writeChar(c);
        }
    }
}
