/*
 * Checks cFxXmlWriter by writing small documents into an in-memory cStringFile and comparing the
 * exact bytes, with the prolog already written by the fixture. The tests pin down the layout
 * rules. A start tag stays open so namespaces and attributes can still be added. An element that
 * gets only attributes closes as "/>". Child elements and comments are indented one tab per depth
 * on their own CRLF-ended lines, while character content keeps the end tag on the same line. One
 * test reads a hex dump back with cFxXmlReader to show the round trip.
 */
#include "foundation/xml/xml_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/xml/xml_reader.h"
#include "tests/foundation/xml_test_support.h"

namespace
{

using namespace xml_test;

// The exact prolog, CRLF included, that writeProlog emits; body() strips it so each test compares
// only its own output.
const std::string kProlog = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// A writer with its prolog written into an in-memory file.
class XmlWriterTest : public ::testing::Test
{
protected:
    cStringFile mFile;
    cFxXmlWriter mWriter;
    const cFxName<char16_t> mNoPrefix;

    // Runs before every test, so each expected string starts right after the prolog.
    void SetUp() override { mWriter.writeProlog(mFile.file()); }

    // What was written after the prolog.
    std::string body()
    {
        const std::string& all = mFile.bytes();
        // EXPECT rather than ASSERT, so a wrong prolog is reported but the rest is still returned
        // and compared.
        EXPECT_EQ(all.substr(0, kProlog.size()), kProlog);
        return all.substr(kProlog.size());
    }
};

// Traced: root opens as d:root, takes the xmlns:d declaration and the bare id attribute. a holds
// text, so </d:a> stays on its line. b holds nothing, so it collapses to d:b/. root's end tag
// returns to depth 0.
TEST_F(XmlWriterTest, WorkedExampleByteForByte)
{
    const cFxName<char16_t> d = N(u"d");
    mWriter.writeStartTag(N(u"root"), d);
    mWriter.writePrefixedNamespace(d, N(u"u"));
    mWriter.writeAttribute(N(u"id"), S(u"1"), mNoPrefix);
    mWriter.writeStartTag(N(u"a"), d);
    mWriter.writeCharacters(S(u"x<y"));
    mWriter.writeEndTag(N(u"a"), d);
    mWriter.writeStartTag(N(u"b"), d);
    mWriter.writeEndTag(N(u"b"), d);
    mWriter.writeEndTag(N(u"root"), d);

    EXPECT_EQ(mFile.bytes(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                             "<d:root xmlns:d=\"u\" id=\"1\">\r\n"
                             "\t<d:a>x&lt;y</d:a>\r\n"
                             "\t<d:b/>\r\n"
                             "</d:root>\r\n");
}

// Attribute values and character content get the same five entity substitutions; tab, CR and LF
// inside the value, "--" and the control byte 0x01 pass through unchanged.
TEST_F(XmlWriterTest, EscapesTheFiveMarkupCharactersOnly)
{
    mWriter.writeStartTag(N(u"a"), mNoPrefix);
    mWriter.writeAttribute(N(u"v"), S(u"a&b<'c'>\"\t\r\n"), mNoPrefix);
    mWriter.writeCharacters(S(u"a&b<'c'>\"-- \x01"));
    mWriter.writeEndTag(N(u"a"), mNoPrefix);
    EXPECT_EQ(body(), "<a v=\"a&amp;b&lt;&apos;c&apos;&gt;&quot;\t\r\n\">"
                      "a&amp;b&lt;&apos;c&apos;&gt;&quot;-- \x01</a>\r\n");
}

// U+00E9 becomes C3 A9 and U+20AC becomes E2 82 AC, the UTF-8 encodings of those code points.
TEST_F(XmlWriterTest, WritesCharactersAsUtf8)
{
    mWriter.writeStartTag(N(u"a"), mNoPrefix);
    mWriter.writeCharacters(S(u"\u00E9\u20AC"));
    mWriter.writeEndTag(N(u"a"), mNoPrefix);
    EXPECT_EQ(body(), "<a>\xC3\xA9\xE2\x82\xAC</a>\r\n");
}

// Comment text is escaped like content. The first comment follows <r> directly, while a comment
// after a child element is indented at the child's depth.
TEST_F(XmlWriterTest, ChildElementsAndCommentsIndentByDepth)
{
    mWriter.writeStartTag(N(u"r"), mNoPrefix);
    mWriter.writeComment(S(u"c<"));
    mWriter.writeStartTag(N(u"a"), mNoPrefix);
    mWriter.writeStartTag(N(u"b"), mNoPrefix);
    mWriter.writeCharacters(S(u"t"));
    mWriter.writeEndTag(N(u"b"), mNoPrefix);
    mWriter.writeComment(S(u"d"));
    mWriter.writeEndTag(N(u"a"), mNoPrefix);
    mWriter.writeEndTag(N(u"r"), mNoPrefix);
    EXPECT_EQ(body(), "<r><!--c&lt;-->\r\n"
                      "\t<a>\r\n"
                      "\t\t<b>t</b>\r\n"
                      "\t\t<!--d-->\r\n"
                      "\t</a>\r\n"
                      "</r>\r\n");
}

// Each byte becomes two upper-case digits (0x0A, 0xFF, 0x3c give 0AFF3C). A null pointer or zero
// length gives an empty value, and the d prefix gives d:h.
TEST_F(XmlWriterTest, AttributeAsHexIsUpperCaseDigitPairs)
{
    const unsigned char bytes[] = {0x0A, 0xFF, 0x3c};
    const cFxName<char16_t> d = N(u"d");
    mWriter.writeStartTag(N(u"a"), mNoPrefix);
    mWriter.writeAttributeAsHex(N(u"h"), bytes, 3, d);
    mWriter.writeAttributeAsHex(N(u"n"), nullptr, 3, mNoPrefix);
    mWriter.writeAttributeAsHex(N(u"z"), bytes, 0, mNoPrefix);
    mWriter.writeEndTag(N(u"a"), mNoPrefix);
    EXPECT_EQ(body(), "<a d:h=\"0AFF3C\" n=\"\" z=\"\"/>\r\n");
}

// Bytes are i*7 truncated to a byte. A space goes before each group of eight, and a bare LF with
// no space replaces it at byte 32, so the 40 bytes give four groups then one.
TEST_F(XmlWriterTest, HexDumpGroupsEightBytesAndBreaksLinesEvery32)
{
    std::vector<unsigned char> bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    mWriter.writeStartTag(N(u"blob"), mNoPrefix);
    mWriter.writeHexDump(bytes.data(), int(bytes.size()));
    mWriter.writeEndTag(N(u"blob"), mNoPrefix);

    std::string digits[40];
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        digits[i] = pair;
    }
    std::string expected = "<blob>";
    for (std::size_t i = 0; i < bytes.size(); ++i)
        expected += (i == 32 ? "\n" : (i != 0 && i % 8 == 0 ? " " : "")) + digits[i];
    EXPECT_EQ(body(), expected + "</blob>\r\n");

    // Read back, the dump gives the same bytes.
    cStringFile in(mFile.bytes());
    cFxXmlReader reader;
    reader.readProlog(in.file());
    reader.readNextFeature();
    reader.readNextFeature();
    ASSERT_EQ(reader.getFeatureKind(), cFxXmlReader::kFeatureStartTag);
    std::vector<unsigned char> back(40);
    // readHexDump returns the number of bytes decoded, all 40 here.
    EXPECT_EQ(reader.readHexDump(back.data(), int(back.size())), 40);
    EXPECT_EQ(back, bytes);
}

// A zero-length dump, with real or null data, still leaves a separate end tag instead of the "/>"
// form; both loop passes give the same line.
TEST_F(XmlWriterTest, BlobWithoutDataKeepsItsStartAndEndTags)
{
    unsigned char byte = 0;
    const cFxName<char16_t> d = N(u"d");
    for (unsigned char* data : {&byte, static_cast<unsigned char*>(nullptr)})
    {
        mWriter.writeStartTag(N(u"blob"), d);
        mWriter.writeAttribute(N(u"size"), S(u"0"), d);
        mWriter.writeHexDump(data, 0);
        mWriter.writeEndTag(N(u"blob"), d);
    }
    EXPECT_EQ(body(), "<d:blob d:size=\"0\"></d:blob>\r\n"
                      "<d:blob d:size=\"0\"></d:blob>\r\n");
}

// Hex digits go straight after text with no grouping or tag change. The null call writes nothing,
// and length 1 writes only 12.
TEST_F(XmlWriterTest, HexRawFollowsCharactersWithoutClosingAnything)
{
    const unsigned char bytes[] = {0x12, 0xAB};
    mWriter.writeStartTag(N(u"v"), mNoPrefix);
    mWriter.writeCharacters(S(u""));
    mWriter.writeHexRaw(bytes, 2);
    mWriter.writeCharacters(S(u" "));
    mWriter.writeHexRaw(nullptr, 2);
    mWriter.writeHexRaw(bytes, 1);
    mWriter.writeEndTag(N(u"v"), mNoPrefix);
    EXPECT_EQ(body(), "<v>12AB 12</v>\r\n");
}

// No prefix writes the bare name, but a namespace declaration always gets xmlns:p and its URI is
// escaped like any attribute value.
TEST_F(XmlWriterTest, EmptyPrefixWritesTheBareNameButNamespacesAlwaysGetXmlns)
{
    mWriter.writeStartTag(N(u"a"), mNoPrefix);
    mWriter.writePrefixedNamespace(N(u"p"), N(u"x&y"));
    mWriter.writeAttribute(N(u"b"), S(u"1"), mNoPrefix);
    mWriter.writeEndTag(N(u"a"), mNoPrefix);
    EXPECT_EQ(body(), "<a xmlns:p=\"x&amp;y\" b=\"1\"/>\r\n");
}

} // namespace
