/*
 * Tests the XML serialization stream in three ways: reading hand-written documents chunk by chunk,
 * writing chunk sequences and checking the exact text, and loading one object graph from both its
 * XML and its binary form. Reading tests build input with document(), pull chunks with
 * readNextChunk until CHUNK_NONE, and flatten each chunk into an sXmlChunk, so whole sequences
 * compare in one EXPECT_EQ against lists built by the begin, end, value, reference, nil and blob
 * helpers. Writing tests drive a stream between beginWriting and endWriting and inspect the bytes
 * of a cStringFile. Fatal errors are checked in death tests that expect exit code 255 and a STOP
 * message. Every reading stream calls beginReading before its first readNextChunk and endReading
 * when done.
 */
#include "reflection/streams/xml_stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/maths/vector2.h"
#include "reflection/streams/binary_stream.h"
#include "reflection/types/delta_records.h"
#include "reflection/streams/serializer.h"
#include "reflection/values/variant.h"
#include "tests/reflection/stop_text.h"
#include "tests/reflection/test_records.h"
#include "tests/support/string_file.h"

namespace
{

// The reader accepts a root only when its version attribute is in this exact namespace URI; a root
// bound to another URI stops with an unknown-format error.
const char kNs[] = "http://engine.invalid/Jvx/2003/Delta";

// A document with the reflection namespace bound to "d" on its root.
std::string document(const std::string& rootName, const std::string& rootAttributes,
                     const std::string& content)
{
    // The version is always written as 1.0, the only value the reader accepts. rootAttributes is
    // appended raw, so it must start with a space.
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + rootName + " xmlns:d=\"" + kNs +
                       "\" d:version=\"1.0\"" + rootAttributes;
    // Empty content produces a self-closing root, which the reader reports as a parent with zero
    // children.
    if (content.empty())
        return text + "/>\n";
    return text + ">" + content + "</" + rootName + ">\n";
}

// Keeps only the low byte of each UTF-16 unit, so only ASCII text compares meaningfully. The loop
// runs to length() rather than to a terminator.
std::string narrow(const cFxBaseString<char16_t>& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.getCStr()[i]);
    return out;
}

std::string narrow(const cFxBaseString<char>& s)
{
    // A null C string maps to an empty std::string instead of being handed to the constructor.
    return std::string(s.getCStr() != nullptr ? s.getCStr() : "", static_cast<std::size_t>(s.length()));
}

using test_records::typeNamed;

// One delivered chunk, in a comparable form.
struct sXmlChunk
{
    sXmlChunk(int kind, const char* name) : mKind(kind), mName(name) {}
    sXmlChunk() = default;

    // Holds one of the tStream CHUNK_ constants.
    int mKind = 0;
    std::string mName;
    // Filled by currentChunk only for begin-parent chunks. For every other kind it stays zero.
    int mId = 0;
    int mChildCount = 0;
    std::string mType;  // value chunks: the variant's type name
    std::string mValue; // value chunks: the variant's text
    // currentChunk reads this and mBlobSize for every kind. Expected chunks therefore match only
    // when the stream reports zero for them outside reference and blob chunks.
    int mReference = 0;
    int mBlobSize = 0;

    // Compares every field, so a difference in any one of them fails the comparison. operator<<
    // then prints all the fields.
    bool operator==(const sXmlChunk& other) const
    {
        return mKind == other.mKind && mName == other.mName && mId == other.mId &&
               mChildCount == other.mChildCount && mType == other.mType && mValue == other.mValue &&
               mReference == other.mReference && mBlobSize == other.mBlobSize;
    }
};

// Lets gtest print whole chunks when an EXPECT_EQ fails, instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const sXmlChunk& chunk)
{
    return out << "{kind " << chunk.mKind << " '" << chunk.mName << "' id " << chunk.mId << " children "
               << chunk.mChildCount << " type '" << chunk.mType << "' value '" << chunk.mValue << "' ref "
               << chunk.mReference << " blob " << chunk.mBlobSize << "}";
}

using tStream = cDeltaXmlSerializationStream;

// Takes a snapshot of the current chunk. Id and child count are read only for begin-parent chunks,
// and type and text only for value chunks; the other fields keep their defaults so they compare
// equal to the helpers.
sXmlChunk currentChunk(tStream& stream)
{
    sXmlChunk chunk(stream.getKind(), "");
    chunk.mName = narrow(stream.getName());
    if (chunk.mKind == tStream::CHUNK_BEGIN_PARENT)
    {
        chunk.mId = stream.getId();
        chunk.mChildCount = stream.getChildCount();
    }
    if (chunk.mKind == tStream::CHUNK_VALUE)
    {
        // The type name plus retrieveString text gives a comparison that does not depend on the
        // type. A value of an unregistered type gives empty strings for both.
        const cDeltaVariant value = stream.getValue();
        chunk.mType = narrow(value.getType().getName());
        chunk.mValue = narrow(value.retrieveString());
    }
    chunk.mReference = stream.getReference();
    chunk.mBlobSize = stream.getBlobSize();
    return chunk;
}

// Every chunk of a document up to CHUNK_NONE; blobs are skipped.
std::vector<sXmlChunk> readAll(const std::string& xml)
{
    // Declared before the stream, so it is destroyed after the stream that reads from it.
    cStringFile file(xml);
    tStream stream(file.file());
    stream.beginReading();
    std::vector<sXmlChunk> chunks;
    for (;;)
    {
        // The kind is checked after advancing, so CHUNK_NONE is never recorded.
        stream.readNextChunk();
        if (stream.getKind() == tStream::CHUNK_NONE)
            break;
        chunks.push_back(currentChunk(stream));
        // Blob data has to be consumed before the next chunk. A zero-byte read into null discards
        // the data and lets the stream pass the blob's end tag; without it the next readNextChunk
        // meets that end tag and stops, as MalformedStreamsStop shows.
        if (stream.getKind() == tStream::CHUNK_BLOB)
            stream.readBlobData(nullptr, 0);
    }
    stream.endReading();
    return chunks;
}

// The id defaults to zero, which is what the reader reports for a parent without d:id.
sXmlChunk begin(const char* name, int childCount, int id = 0)
{
    sXmlChunk chunk{tStream::CHUNK_BEGIN_PARENT, name};
    chunk.mId = id;
    chunk.mChildCount = childCount;
    return chunk;
}

sXmlChunk end(const char* name)
{
    return sXmlChunk(tStream::CHUNK_END_PARENT, name);
}

sXmlChunk value(const char* name, const char* type, const char* text)
{
    sXmlChunk chunk{tStream::CHUNK_VALUE, name};
    chunk.mType = type;
    chunk.mValue = text;
    return chunk;
}

sXmlChunk reference(const char* name, int id)
{
    sXmlChunk chunk{tStream::CHUNK_REFERENCE, name};
    chunk.mReference = id;
    return chunk;
}

// Nil and blob chunks carry no name, so their expected names are empty.
sXmlChunk nil()
{
    return sXmlChunk(tStream::CHUNK_NIL, "");
}

sXmlChunk blob(int size)
{
    sXmlChunk chunk{tStream::CHUNK_BLOB, ""};
    chunk.mBlobSize = size;
    return chunk;
}

// The single value chunk of <Root>...</Root>.
cDeltaVariant readSingleValue(const std::string& element)
{
    cStringFile file(document("Root", "", element));
    tStream stream(file.file());
    stream.beginReading();
    // The first call yields Root's begin-parent chunk. The second yields the single child, which
    // has to be a value chunk.
    stream.readNextChunk();
    stream.readNextChunk();
    EXPECT_EQ(stream.getKind(), tStream::CHUNK_VALUE);
    // The variant is taken before endReading and returned by value.
    cDeltaVariant value = stream.getValue();
    stream.endReading();
    return value;
}

// Turns a 64-bit pattern into a double, so hex-encoded cases can be compared bit for bit.
double bitsToDouble(std::uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// ---------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------

TEST(XmlStreamReading, EmptyRootGivesBeginEndThenNoneForever)
{
    cStringFile file(document("Root", "", ""));
    tStream stream(file.file());
    // Before beginReading the stream reports no chunk and an empty name.
    EXPECT_EQ(stream.getKind(), tStream::CHUNK_NONE);
    EXPECT_EQ(stream.getName().length(), 0);

    stream.beginReading();
    stream.readNextChunk();
    EXPECT_EQ(currentChunk(stream), begin("Root", 0));
    stream.readNextChunk();
    EXPECT_EQ(currentChunk(stream), end("Root"));
    // Past the root's end tag the stream keeps returning CHUNK_NONE instead of failing.
    for (int i = 0; i < 3; ++i)
    {
        stream.readNextChunk();
        EXPECT_EQ(stream.getKind(), tStream::CHUNK_NONE);
    }
    stream.endReading();
}

TEST(XmlStreamReading, RootWithoutTheFormatVersionStops)
{
    // The four cases are: no version attribute, a version other than 1.0, an unprefixed version
    // attribute, and a version in a different namespace URI.
    const std::string documents[] = {
        std::string("<?xml version=\"1.0\"?>\n<Root xmlns:d=\"") + kNs + "\"/>",
        std::string("<?xml version=\"1.0\"?>\n<Root xmlns:d=\"") + kNs + "\" d:version=\"2.0\"/>",
        // The attribute counts only in the reflection namespace.
        "<?xml version=\"1.0\"?>\n<Root version=\"1.0\"/>",
        "<?xml version=\"1.0\"?>\n<Root xmlns:d=\"http://elsewhere.invalid/Jvx/2003/Delta\" "
        "d:version=\"1.0\"/>",
    };
    for (const std::string& xml : documents)
    {
        // Each document must end the child process with code 255 and an unknown-format stop at
        // line (2), the root's line after the prolog.
        EXPECT_EXIT(
            {
                reflection_test::showStopText();
                readAll(xml);
            },
            testing::ExitedWithCode(255), "STOP\\[ERROR: \\(2\\): Unknown file format")
            << xml;
    }
}

TEST(XmlStreamReading, ChildCountsComeFromTheFirstPass)
{
    // Nil and blob elements count as children like any other element.
    const std::string xml = document("Root", " d:id=\"7\"",
                                     "\n\t<A>\n\t\t<d:nil/>\n\t\t<d:blob d:size=\"2\">0102</d:blob>\n"
                                     "\t\t<B/>\n\t</A>\n\t<C d:type=\"sInt32\">5</C>\n");
    // Root counts two children (A and C) and keeps its d:id of 7. A counts three: nil, blob and B.
    // Whitespace text between elements is not counted.
    const std::vector<sXmlChunk> expected = {
        begin("Root", 2, 7),       begin("A", 3), nil(), blob(2), begin("B", 0), end("B"), end("A"),
        value("C", "sInt32", "5"), end("Root"),
    };
    EXPECT_EQ(readAll(xml), expected);
}

TEST(XmlStreamReading, ElementsClassifyByAttributesAndContent)
{
    struct sCase
    {
        const char* element;
        std::vector<sXmlChunk> chunks;
    };
    // Which chunk an element becomes depends on its attributes (d:id, d:type) and on whether it
    // has text. In names, '-' is turned back into "::".
    const sCase cases[] = {
        // Text without attributes is a string; an empty text too.
        {"<S>hello</S>", {value("S", "cDeltaString", "hello")}},
        {"<S></S>", {value("S", "cDeltaString", "")}},
        // An empty-element tag is an object without children.
        {"<O/>", {begin("O", 0), end("O")}},
        // An id makes a parent even around text.
        {"<O d:id=\"3\">text</O>", {begin("O", 0, 3), end("O")}},
        {"<P d:type=\"ref\">0</P>", {reference("P", 0)}},
        {"<P d:type=\"ref\">12</P>", {reference("P", 12)}},
        // A type that is not registered leaves the variant without a type.
        {"<V d:type=\"cNoSuchType\">1</V>", {value("V", "", "")}},
        // Names read back with "::" for every "-", also one of the name's own.
        {"<cOuter-cInner d:type=\"sInt32\">1</cOuter-cInner>", {value("cOuter::cInner", "sInt32", "1")}},
        {"<a-b/>", {begin("a::b", 0), end("a::b")}},
    };
    for (const sCase& c : cases)
    {
        // Each element is wrapped in Root, so the expected sequence is Root's begin chunk with one
        // child, then the element's chunks, then Root's end.
        std::vector<sXmlChunk> expected = {begin("Root", 1)};
        expected.insert(expected.end(), c.chunks.begin(), c.chunks.end());
        expected.push_back(end("Root"));
        EXPECT_EQ(readAll(document("Root", "", c.element)), expected) << c.element;
    }
}

TEST(XmlStreamReading, ValuesConvertByTheirType)
{
    struct sCase
    {
        const char* element;
        const char* type;
        const char* text;
    };
    // Integer text accepts a 0x hex prefix, a 0b binary prefix and a leading zero for octal (010
    // reads as 8). Character references and entities are decoded before conversion. bool turns any
    // nonzero number into 1 but reads the word true as 0. An enum reads its member name, and -1
    // reads as TEST_MODE_NONE.
    const sCase cases[] = {
        {"<v d:type=\"sInt8\">-5</v>", "sInt8", "-5"},
        {"<v d:type=\"sInt16\">0x1F</v>", "sInt16", "31"},
        {"<v d:type=\"sUInt64\">18446744073709551615</v>", "sUInt64", "18446744073709551615"},
        {"<v d:type=\"bool\">1</v>", "bool", "1"},
        {"<v d:type=\"bool\">12</v>", "bool", "1"},
        {"<v d:type=\"bool\">true</v>", "bool", "0"},
        {"<v d:type=\"sInt32\">0b101</v>", "sInt32", "5"},
        {"<v d:type=\"sUInt16\">010</v>", "sUInt16", "8"},
        {"<v d:type=\"sInt32\">4&#55;</v>", "sInt32", "47"},
        {"<v d:type=\"cDeltaString\">a &amp; b</v>", "cDeltaString", "a & b"},
        {"<v d:type=\"eTestMode\">TEST_MODE_FAR</v>", "eTestMode", "TEST_MODE_FAR"},
        {"<v d:type=\"eTestMode\">-1</v>", "eTestMode", "TEST_MODE_NONE"},
    };
    for (const sCase& c : cases)
    {
        const cDeltaVariant v = readSingleValue(c.element);
        EXPECT_EQ(narrow(v.getType().getName()), c.type) << c.element;
        EXPECT_EQ(narrow(v.retrieveString()), c.text) << c.element;
    }
}

TEST(XmlStreamReading, FloatsReadFromDecimalOrHexText)
{
    struct sCase
    {
        const char* element;
        double expected;
    };
    // Built from its bits, so the hex cases below compare exactly.
    const double tenth = bitsToDouble(0x3FB999999999999AULL);
    // d:precision selects how the text is parsed. With string it is a decimal; with hex it is the
    // value's bit pattern. For a scalar, even sFloat32, the pattern is sixteen digits, while
    // vector elements later use eight.
    const sCase cases[] = {
        {"<v d:type=\"sFloat32\" d:precision=\"string\">2.5000</v>", 2.5},
        {"<v d:type=\"sFloat32\" d:precision=\"hex\">4004000000000000</v>", 2.5},
        // Leading white space before hex digits is dropped.
        {"<v d:type=\"sFloat64\" d:precision=\"hex\">\n 3FB999999999999A</v>", tenth},
        // A non-empty "hex" attribute wins over the text.
        {"<v d:type=\"sFloat64\" d:hex=\"3FB999999999999A\" d:precision=\"string\">7.0</v>", tenth},
        // Hex digits only count for float types.
        {"<v d:type=\"sInt32\" d:hex=\"4004000000000000\">9</v>", 9.0},
    };
    for (const sCase& c : cases)
    {
        const cDeltaVariant v = readSingleValue(c.element);
        // retrieveFloat is compared directly, so the integer case is checked as 9.0.
        EXPECT_EQ(v.retrieveFloat(), c.expected) << c.element;
    }
}

TEST(XmlStreamReading, VectorsPackTheirElements)
{
    const std::string xml =
        document("Root", "",
                 "<v d:numElements=\"3\" d:elementType=\"sFloat32\">1.5 \t-2\n\n0.25 99</v>"
                 "<w d:numElements=\"4\" d:elementType=\"sInt16\">7 -3</w>"
                 "<h d:numElements=\"2\" d:elementType=\"sFloat32\" d:precision=\"hex\">"
                 "40200000 BF800000</h>"
                 "<b d:numElements=\"3\" d:elementType=\"bool\">0 5 1</b>");
    cStringFile file(xml);
    tStream stream(file.file());
    stream.beginReading();
    stream.readNextChunk(); // Root
    // Vector payloads are stored in the compacting memory manager. getVectorData yields a value
    // that getAddress turns into a pointer to the packed elements.
    cFxCompactingMemoryManager& memory = *tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();

    stream.readNextChunk();
    ASSERT_EQ(stream.getKind(), tStream::CHUNK_VECTOR);
    EXPECT_EQ(narrow(stream.getName()), "v");
    EXPECT_EQ(stream.getVectorElementType(), typeNamed("sFloat32"));
    ASSERT_EQ(stream.getVectorCount(), 3u);
    float floats[3];
    std::memcpy(floats, memory.getAddress(stream.getVectorData()), sizeof floats);
    EXPECT_EQ(floats[0], 1.5f);
    EXPECT_EQ(floats[1], -2.0f);
    EXPECT_EQ(floats[2], 0.25f); // the fourth token is ignored

    // Missing tokens store 0.
    stream.readNextChunk();
    // Two tokens are given for four elements, so the last two are zero-filled.
    ASSERT_EQ(stream.getVectorCount(), 4u);
    std::int16_t shorts[4];
    std::memcpy(shorts, memory.getAddress(stream.getVectorData()), sizeof shorts);
    EXPECT_EQ(shorts[0], 7);
    EXPECT_EQ(shorts[1], -3);
    EXPECT_EQ(shorts[2], 0);
    EXPECT_EQ(shorts[3], 0);

    // In hex precision each sFloat32 element is eight hex digits, its 32-bit pattern, separated by
    // whitespace.
    stream.readNextChunk();
    ASSERT_EQ(stream.getVectorCount(), 2u);
    std::memcpy(floats, memory.getAddress(stream.getVectorData()), 2 * sizeof(float));
    EXPECT_EQ(floats[0], 2.5f);
    EXPECT_EQ(floats[1], -1.0f);

    // Bool elements are stored one byte each, and a nonzero token such as 5 becomes 1.
    stream.readNextChunk();
    ASSERT_EQ(stream.getVectorCount(), 3u);
    unsigned char bools[3];
    std::memcpy(bools, memory.getAddress(stream.getVectorData()), sizeof bools);
    EXPECT_EQ(bools[0], 0);
    EXPECT_EQ(bools[1], 1);
    EXPECT_EQ(bools[2], 1);

    // A value chunk after a vector leaves the vector payload alone.
    stream.readNextChunk();
    EXPECT_EQ(stream.getKind(), tStream::CHUNK_END_PARENT);
    // The count and element type still describe the last vector read, even though the current
    // chunk is an end tag.
    EXPECT_EQ(stream.getVectorCount(), 3u);
    EXPECT_EQ(stream.getVectorElementType(), typeNamed("bool"));
    stream.endReading();
}

TEST(XmlStreamReading, TemplatedElementsEndWithTheFullName)
{
    // The element is named after the template base. d:template carries the full name with escaped
    // angle brackets, and both the begin and end chunks report that full name.
    const std::string xml =
        document("Root", "", "<tList d:template=\"tList&lt;cThing&gt;\"><Inner><X/></Inner></tList>");
    const std::vector<sXmlChunk> expected = {
        begin("Root", 1), begin("tList<cThing>", 1), begin("Inner", 1), begin("X", 0), end("X"),
        end("Inner"),     end("tList<cThing>"),      end("Root"),
    };
    EXPECT_EQ(readAll(xml), expected);
}

TEST(XmlStreamReading, BlobDataIsCopiedUpToTheGivenSize)
{
    // Hex digits may be split by whitespace. The first blob declares 6 bytes and the second
    // declares 2.
    const std::string xml = document(
        "Root", "", "<d:blob d:size=\"6\">01020304 0506</d:blob><d:blob d:size=\"2\">AABB</d:blob><n/>");
    cStringFile file(xml);
    tStream stream(file.file());
    stream.beginReading();
    stream.readNextChunk();
    stream.readNextChunk();
    ASSERT_EQ(stream.getKind(), tStream::CHUNK_BLOB);
    EXPECT_EQ(stream.getBlobSize(), 6);
    unsigned char bytes[8] = {};
    // Only 4 of the 6 bytes are copied, and the rest of the buffer stays zero. The other two bytes
    // are dropped, and the next readNextChunk lands on the following blob.
    stream.readBlobData(bytes, 4);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 8),
              (std::vector<unsigned char>{1, 2, 3, 4, 0, 0, 0, 0}));
    stream.readNextChunk();
    ASSERT_EQ(stream.getKind(), tStream::CHUNK_BLOB);
    // A null buffer with size zero discards all of the second blob's data.
    stream.readBlobData(nullptr, 0);
    stream.readNextChunk();
    EXPECT_EQ(currentChunk(stream), begin("n", 0));
    stream.endReading();
}

TEST(XmlStreamReading, PositionIsTheLineOfTheCurrentElement)
{
    cStringFile file(document("Root", "", "\n\n<A/>\n"));
    tStream stream(file.file());
    stream.beginReading();
    stream.readNextChunk();
    EXPECT_EQ(stream.getCurrentPosition(), 2);
    stream.readNextChunk();
    EXPECT_EQ(stream.getCurrentPosition(), 4);
    stream.endReading();
}

TEST(XmlStreamReading, ElementsAfterTheRootAnnounceNoChildren)
{
    // Only the root is counted by the first pass; what follows it is read
    // without a record and announces no children.
    const std::string xml =
        document("Root", "", "") + "<More/><Also xmlns:d=\"" + kNs + "\" d:id=\"2\"><X/></Also>";
    // Also declares the namespace again because the root's binding ends with the root element. Its
    // d:id is still read, and X is still read, but both report zero children.
    const std::vector<sXmlChunk> expected = {
        begin("Root", 0),    end("Root"),   begin("More", 0), end("More"),
        begin("Also", 0, 2), begin("X", 0), end("X"),         end("Also"),
    };
    EXPECT_EQ(readAll(xml), expected);
}

TEST(XmlStreamReading, MalformedStreamsStop)
{
    struct sCase
    {
        const char* content;
        const char* message;
    };
    const sCase cases[] = {
        {"<A/>\n<?pi data=\"1\"?>", "\\(3\\): Unexpected XML feature"},
        {"\n<d:other/>", "\\(3\\): Start tag should be in default namespace"},
        {"\n<v d:type=\"sInt32\"/>", "\\(3\\): Expected value"},
        {"\n<v d:type=\"sInt32\"><x/></v>", "\\(3\\): Expected value"},
        {"\n<d:nil><x/></d:nil>", "\\(3\\): Expected nil end tag"},
        {"\n<v d:type=\"sInt32\">1</w>", "\\(3\\): Expected matching end tag"},
        {"\n<v d:type=\"ref\">1</d:v>", "\\(3\\): Expected matching end tag"},
        // A vector whose text is followed by a child element.
        {"\n<v d:numElements=\"1\" d:elementType=\"sInt32\">1<x/></v>", "\\(3\\): Expected matching end tag"},
        // Blob data that readNextChunk skipped leaves the blob's end tag.
        {"\n<d:blob d:size=\"1\">01</d:blob>", "\\(3\\): End tag should be in default namespace"},
        // A class type has no text form.
        {"\n<v d:type=\"cTestValue\">1</v>", "Conversion to cTestValue failed."},
        // More elements than the compacting memory can hold.
        {"\n<v d:numElements=\"4000000000\" d:elementType=\"sInt32\">1</v>",
         "\\(3\\): out of memory reading XML stream"},
    };
    for (const sCase& c : cases)
    {
        const std::string xml = document("Root", "", c.content);
        // Eight readNextChunk calls reach the fault in every case. The stop ends the child process
        // with code 255 and the matching message.
        EXPECT_EXIT(
            {
                reflection_test::showStopText();
                cStringFile file(xml);
                tStream stream(file.file());
                stream.beginReading();
                for (int i = 0; i < 8; ++i)
                    stream.readNextChunk();
            },
            testing::ExitedWithCode(255), std::string("STOP\\[ERROR: ") + c.message)
            << c.content;
    }
}

TEST(XmlStreamReading, BlobMustEndRightAfterItsData)
{
    const std::string documents[] = {
        document("Root", "", "\n<d:blob d:size=\"0\"/>"),
        document("Root", "", "\n<d:blob d:size=\"1\">01<x/></d:blob>"),
    };
    for (const std::string& xml : documents)
    {
        EXPECT_EXIT(
            {
                reflection_test::showStopText();
                cStringFile file(xml);
                tStream stream(file.file());
                stream.beginReading();
                stream.readNextChunk();
                stream.readNextChunk();
                unsigned char byte = 0;
                stream.readBlobData(&byte, 1);
            },
            testing::ExitedWithCode(255), "STOP\\[ERROR: \\(3\\): Blob data not followed by end tag\\.")
            << xml;
    }
}

// ---------------------------------------------------------------------------
// Writing
// ---------------------------------------------------------------------------

cDeltaVariant makeValue(const char* type, const char16_t* text)
{
    // Builds a variant of a registered type from text, so cases can state values the way
    // retrieveString prints them.
    cDeltaVariant v{typeNamed(type)};
    v.assignString(cFxString<char16_t>(text));
    return v;
}

// The precision is set before beginWriting. In the expected text below, the default gives four
// decimals and kHexFloatPrecision gives hex digits.
std::string writeDocument(const std::function<void(tStream&)>& write,
                          int floatPrecision = tStream::kDefaultFloatPrecision)
{
    cStringFile file;
    tStream stream(file.file());
    stream.setFloatPrecision(floatPrecision);
    stream.beginWriting();
    write(stream);
    stream.endWriting();
    // The bytes are taken after endWriting, so the root's closing tag is included.
    return file.bytes();
}

// The writer ends lines with CRLF, unlike the LF-only documents built for reading.
const std::string kProlog = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

TEST(XmlStreamWriting, RootCarriesNamespaceVersionAndId)
{
    const std::string xml = writeDocument(
        [](tStream& s)
        {
            // Arguments are name, id and child count. Id 1 is written as d:id; the count is not
            // written, because the reader counts children again in its first pass.
            s.writeBeginParentChunk(cFxName<char>("Root"), 1, 1);
            cDeltaVariant v{typeNamed("sFloat32")};
            v.assignFloat(2.5);
            // A float is written as four decimals, with its bit pattern in d:alt_encoding. Reading
            // uses the decimal text.
            s.writeValueChunk(cFxName<char>("Scale"), v);
            s.writeEndParentChunk(cFxName<char>("Root"));
        });
    EXPECT_EQ(xml, kProlog + "<Root xmlns:d=\"" + kNs +
                       "\" d:version=\"1.0\" d:id=\"1\">\r\n"
                       "\t<Scale d:type=\"sFloat32\" d:alt_encoding=\"4004000000000000\" "
                       "d:precision=\"string\">2.5000</Scale>\r\n"
                       "</Root>\r\n");

    // retrieveString prints the value read back as 2.5, not as the four written decimals.
    const std::vector<sXmlChunk> expected = {begin("Root", 1, 1), value("Scale", "sFloat32", "2.5"),
                                          end("Root")};
    EXPECT_EQ(readAll(xml), expected);
}

TEST(XmlStreamWriting, ElementsAreNamedAfterTheirChunks)
{
    const std::string xml = writeDocument(
        [](tStream& s)
        {
            // Root gets no d:id because its id is zero. Its count of 6 matches the read-back
            // count: the comment is not counted, and the nil and blob are.
            s.writeBeginParentChunk(cFxName<char>("Root"), 0, 6);
            s.writeBeginParentChunk(cFxName<char>("cOuter::cInner"), 0, 0);
            s.writeEndParentChunk(cFxName<char>("cOuter::cInner"));
            s.writeBeginParentChunk(cFxName<char>("tList<cA::cB>"), 4, 0);
            s.writeEndParentChunk(cFxName<char>("tList<cA::cB>"));
            // An element with an empty name is written as e.
            s.writeValueChunk(cFxName<char>(), makeValue("sInt32", u"-7"));
            s.writeReferenceChunk(cFxName<char>("Target"), 4);
            s.writeNilChunk();
            unsigned char bytes[] = {0xDE, 0xAD};
            // With size zero the blob element is written empty, and none of the bytes appear.
            s.writeBlobChunk(bytes, 0);
            // In the expected text the control chunk writes nothing.
            s.writeControlChunk(3, 4);
            // The comment becomes an XML comment. The reader skips it, so it yields no chunk.
            s.writeCommentChunk(cFxString<char16_t>(u"note"));
            s.writeEndParentChunk(cFxName<char>("Root"));
        });
    EXPECT_EQ(xml, kProlog + "<Root xmlns:d=\"" + kNs +
                       "\" d:version=\"1.0\">\r\n"
                       "\t<cOuter-cInner/>\r\n"
                       "\t<tList d:id=\"4\" d:template=\"tList&lt;cA::cB&gt;\"/>\r\n"
                       "\t<e d:type=\"sInt32\">-7</e>\r\n"
                       "\t<Target d:type=\"ref\">4</Target>\r\n"
                       "\t<d:nil/>\r\n"
                       "\t<d:blob d:size=\"0\"></d:blob>\r\n"
                       "\t<!--note-->\r\n"
                       "</Root>\r\n");

    const std::vector<sXmlChunk> expected = {
        begin("Root", 6),
        begin("cOuter::cInner", 0),
        end("cOuter::cInner"),
        begin("tList<cA::cB>", 0, 4),
        end("tList<cA::cB>"),
        value("", "sInt32", "-7"),
        reference("Target", 4),
        nil(),
        blob(0),
        end("Root"),
    };
    std::vector<sXmlChunk> read = readAll(xml);
    // An element named "e" reads back under that name.
    ASSERT_EQ(read.size(), expected.size());
    EXPECT_EQ(read[5].mName, "e");
    read[5].mName.clear();
    EXPECT_EQ(read, expected);
}

TEST(XmlStreamWriting, ValuesRoundTrip)
{
    struct sCase
    {
        const char* type;
        const char16_t* text;
        const char* writtenType; // what "type" says
    };
    // Covers the extreme values of several integer widths and strings that need escaping.
    // writtenType records that an enum is written as its member name under cDeltaString.
    const sCase cases[] = {
        {"sInt8", u"-128", "sInt8"},
        {"sInt64", u"-9223372036854775807", "sInt64"},
        {"sUInt16", u"65535", "sUInt16"},
        {"sUInt64", u"18446744073709551615", "sUInt64"},
        {"bool", u"1", "bool"},
        {"sFloat64", u"-0.125", "sFloat64"},
        {"cDeltaString", u"<a & \"b\">", "cDeltaString"},
        {"cDeltaString", u"", "cDeltaString"},
        // Enums travel as the member's name under the string type.
        {"eTestMode", u"TEST_MODE_SECOND", "cDeltaString"},
    };
    for (const sCase& c : cases)
    {
        // The writer has its own scope, so it is destroyed before the bytes are taken.
        cStringFile file;
        {
            tStream writer(file.file());
            writer.beginWriting();
            writer.writeBeginParentChunk(cFxName<char>("Root"), 0, 1);
            writer.writeValueChunk(cFxName<char>("V"), makeValue(c.type, c.text));
            writer.writeEndParentChunk(cFxName<char>("Root"));
            writer.endWriting();
        }
        const std::string xml = file.bytes();
        const std::vector<sXmlChunk> read = readAll(xml);
        ASSERT_EQ(read.size(), 3u) << xml;
        EXPECT_EQ(read[1].mType, c.writtenType) << xml;
        // The expected text is the source variant's own retrieveString, so float and enum
        // formatting is not spelled out twice.
        EXPECT_EQ(read[1].mValue, narrow(makeValue(c.type, c.text).retrieveString())) << xml;
    }
}

TEST(XmlStreamWriting, HexPrecisionKeepsEveryBitOfAFloat)
{
    const double third = 1.0 / 3.0;
    auto write = [](tStream& s)
    {
        s.writeBeginParentChunk(cFxName<char>("Root"), 0, 1);
        cDeltaVariant v{typeNamed("sFloat64")};
        v.assignFloat(1.0 / 3.0);
        s.writeValueChunk(cFxName<char>("V"), v);
        s.writeEndParentChunk(cFxName<char>("Root"));
    };
    struct sCase
    {
        int precision;
        const char* element;
        double readBack;
    };
    // With hex precision the text is the bit pattern and d:alt_encoding holds six decimals.
    // Otherwise the text has the requested number of decimals and d:alt_encoding holds the hex.
    // Reading uses the text, so only the hex case returns the exact third.
    const sCase cases[] = {
        {tStream::kHexFloatPrecision,
         "<V d:type=\"sFloat64\" d:alt_encoding=\"0.333333\" d:precision=\"hex\">3FD5555555555555</V>",
         third},
        {tStream::kDefaultFloatPrecision,
         "<V d:type=\"sFloat64\" d:alt_encoding=\"3FD5555555555555\" d:precision=\"string\">0.3333</V>",
         0.3333},
        {2, "<V d:type=\"sFloat64\" d:alt_encoding=\"3FD5555555555555\" d:precision=\"string\">0.33</V>",
         0.33},
    };
    for (const sCase& c : cases)
    {
        const std::string xml = writeDocument(write, c.precision);
        EXPECT_NE(xml.find(c.element), std::string::npos) << xml;
        cStringFile file(xml);
        tStream stream(file.file());
        stream.beginReading();
        stream.readNextChunk();
        stream.readNextChunk();
        EXPECT_EQ(stream.getValue().retrieveFloat(), c.readBack) << xml;
        stream.endReading();
    }
}

TEST(XmlStreamWriting, BlobBytesRoundTrip)
{
    std::vector<unsigned char> bytes(40);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 1);
    cStringFile file;
    {
        tStream writer(file.file());
        writer.beginWriting();
        writer.writeBeginParentChunk(cFxName<char>("Root"), 0, 0);
        writer.writeBlobChunk(bytes.data(), static_cast<int>(bytes.size()));
        writer.writeEndParentChunk(cFxName<char>("Root"));
    }
    cStringFile in(file.bytes());
    tStream reader(in.file());
    reader.beginReading();
    reader.readNextChunk();
    reader.readNextChunk();
    ASSERT_EQ(reader.getKind(), tStream::CHUNK_BLOB);
    EXPECT_EQ(reader.getBlobSize(), 40);
    std::vector<unsigned char> read(40);
    // Reading all 40 declared bytes checks the end tag, so the next chunk is Root's end.
    reader.readBlobData(read.data(), 40);
    EXPECT_EQ(read, bytes);
    reader.readNextChunk();
    EXPECT_EQ(currentChunk(reader), end("Root"));
    reader.endReading();
}

// A vector-like type of three sInt16 elements, built resolved, for writing.
struct sShort3
{
    std::int16_t mElements[3];
};

// Getter for the vector record: it is given the object, an output buffer and an index, and copies
// one sInt16 with memcpy, so no alignment is assumed.
void getShortElement(void* vector, void* out, int index)
{
    std::memcpy(out, &static_cast<sShort3*>(vector)->mElements[index], sizeof(std::int16_t));
}

TEST(XmlStreamWriting, VectorsWriteTheirElements)
{
    // A resolved vector record of three elements that reads through getShortElement. Its element
    // type is pointed at the registered sInt16 record on the next line.
    sDeltaVectorType vectorRecord{"sShort3", kDeltaResolved, 3, {}, &getShortElement, nullptr, nullptr};
    vectorRecord.mElementType.mRecord = typeNamed("sInt16").getRecord();
    // Wraps the vector record in a resolved type of vector kind, so cDeltaVectorAccessor can use
    // it.
    sDeltaType typeRecord{DELTA_KIND_VECTOR | kDeltaResolved, {}, {}, nullptr};
    typeRecord.mVector.mRecord = &vectorRecord;

    // Static, because the capture-free lambda passed as std::function can only reach them that
    // way.
    static sShort3 shorts = {{1, -2, 3}};
    static cDeltaType shortType;
    // Assigned on every run, so the static type always refers to this run's local records.
    shortType = cDeltaType(&typeRecord);
    const std::string ints = writeDocument(
        [](tStream& s)
        {
            s.writeBeginParentChunk(cFxName<char>("Root"), 0, 1);
            cDeltaVectorAccessor vector(shortType, &shorts);
            cFxName<char> name("Offsets");
            s.writeVectorChunk(name, vector);
            s.writeEndParentChunk(cFxName<char>("Root"));
        });
    // Integer vectors are written as decimals separated by single spaces, with string precision.
    EXPECT_NE(
        ints.find(
            "<Offsets d:numElements=\"3\" d:elementType=\"sInt16\" d:precision=\"string\">1 -2 3</Offsets>"),
        std::string::npos)
        << ints;

    // Float vectors, in decimals and as hex digits of each element.
    static cFxVector2 pair(2.5f, -1.0f);
    auto writePair = [](tStream& s)
    {
        s.writeBeginParentChunk(cFxName<char>("Root"), 0, 1);
        cDeltaVectorAccessor vector(typeNamed("cFxVector2"), &pair);
        cFxName<char> name("Pair");
        s.writeVectorChunk(name, vector);
        s.writeEndParentChunk(cFxName<char>("Root"));
    };
    const std::string decimal = writeDocument(writePair);
    EXPECT_NE(decimal.find("d:precision=\"string\">2.5000 -1.0000</Pair>"), std::string::npos) << decimal;
    const std::string hex = writeDocument(writePair, tStream::kHexFloatPrecision);
    // The hex form writes eight digits per sFloat32 element, one 32-bit pattern each.
    EXPECT_NE(hex.find("d:precision=\"hex\">40200000 BF800000</Pair>"), std::string::npos) << hex;

    // The decimal and hex forms must read back to the same two floats.
    for (const std::string& xml : {decimal, hex})
    {
        cStringFile file(xml);
        tStream stream(file.file());
        stream.beginReading();
        stream.readNextChunk();
        stream.readNextChunk();
        ASSERT_EQ(stream.getKind(), tStream::CHUNK_VECTOR) << xml;
        ASSERT_EQ(stream.getVectorCount(), 2u);
        float floats[2];
        std::memcpy(
            floats,
            tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(stream.getVectorData()),
            sizeof floats);
        EXPECT_EQ(floats[0], 2.5f);
        EXPECT_EQ(floats[1], -1.0f);
        stream.endReading();
    }
}

TEST(XmlStreamNames, EscapingReplacesColonPairs)
{
    struct sCase
    {
        const char* name;
        const char* escaped;
        const char* unescaped;
        const char* base;
    };
    // escapeName leaves existing dashes untouched, so a-b reads back as a::b. templateBaseName
    // cuts the name at '<' and returns names without one unchanged.
    const sCase cases[] = {
        {"cPlain", "cPlain", "cPlain", "cPlain"},
        {"cA::cB::cC", "cA-cB-cC", "cA::cB::cC", "cA::cB::cC"},
        {"a-b", "a-b", "a::b", "a-b"},
        // Each search starts one character after the last match; a run of k
        // dashes reads back as k + 1 colons.
        {"a:::b", "a--b", "a:::b", "a:::b"},
        {"a--b", "a--b", "a:::b", "a--b"},
        {"a----b-c", "a----b-c", "a:::::b::c", "a----b-c"},
        {"tList<cA::cB>", "tList<cA-cB>", "tList<cA::cB>", "tList"},
    };
    for (const sCase& c : cases)
    {
        const cFxName<char> name(c.name);
        EXPECT_EQ(narrow(tStream::escapeName(name)), c.escaped) << c.name;
        EXPECT_EQ(narrow(tStream::unescapeName(name)), c.unescaped) << c.name;
        EXPECT_EQ(narrow(tStream::templateBaseName(name)), c.base) << c.name;
    }
}

TEST(XmlStreamNames, ColonRunsSurviveARoundTrip)
{
    const char* const names[] = {"a:::b", "a::::b", "a:::", "cA::cB:::cC::::cD"};
    for (const char* name : names)
    {
        // These names round-trip because every colon run has at least two colons. A single colon,
        // or a dash already in the name, would not survive, as the a-b case shows.
        EXPECT_EQ(narrow(tStream::unescapeName(cFxName<char>(tStream::escapeName(cFxName<char>(name))))),
                  name);
        const std::string xml = writeDocument(
            [&](tStream& s)
            {
                s.writeBeginParentChunk(cFxName<char>("Root"), 0, 2);
                s.writeBeginParentChunk(cFxName<char>(name), 0, 0);
                s.writeEndParentChunk(cFxName<char>(name));
                s.writeValueChunk(cFxName<char>(name), makeValue("sInt32", u"3"));
                s.writeEndParentChunk(cFxName<char>("Root"));
            });
        // The same name has to come back both for a parent element and for a value element.
        const std::vector<sXmlChunk> expected = {begin("Root", 2), begin(name, 0), end(name),
                                              value(name, "sInt32", "3"), end("Root")};
        EXPECT_EQ(readAll(xml), expected) << xml;
    }
}

// ---------------------------------------------------------------------------
// Loading: the same graph from its XML and its binary form
// ---------------------------------------------------------------------------

namespace graph
{

using namespace test_records;

// Writes through the base stream interface, so the same graph code drives both the XML and the
// binary writer.
void value(cDeltaSerializationStream& s, const char* name, const char* type, const char16_t* text)
{
    s.writeValueChunk(cFxName<char>(name), makeValue(type, text));
}

// Forwards name, id and child count in the order writeBeginParentChunk takes them.
void beginObject(cDeltaSerializationStream& s, const char* name, int id, int children)
{
    s.writeBeginParentChunk(cFxName<char>(name), id, children);
}

void endObject(cDeltaSerializationStream& s, const char* name)
{
    s.writeEndParentChunk(cFxName<char>(name));
}

// A container whose target is a forward reference into its items, with
// objects of three classes, an owning array sized by its count and a nil.
void writeContainer(cDeltaSerializationStream& s)
{
    // Container with id 1 and three children: Target, Items and Children.
    beginObject(s, "cTestContainer", 1, 3);
    // Target refers to id 3, an object written later inside Items, so loading must resolve forward
    // references.
    s.writeReferenceChunk(cFxName<char>("Target"), 3);
    beginObject(s, "Items", 0, 2);
    beginObject(s, "cTestDerived", 2, 2);
    value(s, "A", "sInt32", u"11");
    value(s, "Value", "sInt32", u"12");
    endObject(s, "cTestDerived");
    beginObject(s, "cTestMoreDerived", 3, 3);
    value(s, "A", "sInt32", u"21");
    value(s, "Value", "sInt32", u"-22");
    value(s, "Extra", "sInt32", u"23");
    endObject(s, "cTestMoreDerived");
    endObject(s, "Items");
    beginObject(s, "Children", 0, 2);
    beginObject(s, "cTestBaseB", 4, 1);
    value(s, "Value", "sInt32", u"31");
    endObject(s, "cTestBaseB");
    // The nil fills the second child slot with null.
    s.writeNilChunk();
    endObject(s, "Children");
    endObject(s, "cTestContainer");
}

// Every value kind of cTestValue, and its embedded colour.
void writeValue(cDeltaSerializationStream& s)
{
    // Nil ids throughout. Tint is an embedded object holding a cTestColour with no children.
    beginObject(s, "cTestValue", 0, 6);
    value(s, "Count", "sInt32", u"-5");
    value(s, "Scale", "sFloat32", u"0.75");
    value(s, "Enabled", "bool", u"1");
    value(s, "Label", "cDeltaString", u"a <b> & \"c\"");
    value(s, "Mode", "eTestMode", u"TEST_MODE_FAR");
    beginObject(s, "Tint", 0, 1);
    beginObject(s, "cTestColour", 0, 0);
    endObject(s, "cTestColour");
    endObject(s, "Tint");
    endObject(s, "cTestValue");
}

// tWriter is either stream class. Both are built from the file and follow the same begin/graph/end
// writing order.
template <class tWriter> std::string write(void (*graph)(cDeltaSerializationStream&))
{
    cStringFile file;
    tWriter writer(file.file());
    writer.beginWriting();
    graph(writer);
    writer.endWriting();
    return file.bytes();
}

// One load call handles both forms, so the serializer must tell the formats apart from the bytes;
// the test checks that they begin with <?xml or SERZ.
cDeltaAccessor load(const std::string& bytes)
{
    cStringFile file(bytes);
    cDeltaSerializer serializer;
    return serializer.load(file.file());
}

// The parts of an object graph that a load fills, as text.
std::string describe(const cTestBaseB* object)
{
    if (object == nullptr)
        return "null";
    // The most-derived class is checked first, because a cTestMoreDerived also passes the
    // cTestDerived cast.
    const char* className = dynamic_cast<const cTestMoreDerived*>(object) ? "cTestMoreDerived"
                            : dynamic_cast<const cTestDerived*>(object)   ? "cTestDerived"
                                                                          : "cTestBaseB";
    std::string text = className + std::string(" value ") + std::to_string(object->mValue);
    // Derived objects also print mA and mOwnValue. The more-derived object passes this cast as
    // well, so it gets both additions.
    if (const cTestDerived* derived = dynamic_cast<const cTestDerived*>(object))
        text += " a " + std::to_string(derived->mA) + " own " + std::to_string(derived->mOwnValue);
    if (const cTestMoreDerived* more = dynamic_cast<const cTestMoreDerived*>(object))
        text += " extra " + std::to_string(more->mExtra);
    return text;
}

std::string describe(const cDeltaAccessor& root)
{
    const std::string className = narrow(root.getType().getName());
    std::string text = className;
    if (className == "cTestContainer")
    {
        const cTestContainer* c = static_cast<const cTestContainer*>(root.getData());
        for (int i = 0; i < c->mItemCount; ++i)
            text += "\nitem " + describe(c->mItems[i]);
        for (int i = 0; i < c->mChildCount; ++i)
            text += "\nchild " + describe(c->mChildren[i]);
        // Stays -1 when the target matches none of the items.
        int target = -1;
        for (int i = 0; i < c->mItemCount; ++i)
            if (c->mTarget == c->mItems[i])
                target = i;
        text += "\ntarget item " + std::to_string(target);
    }
    if (className == "cTestValue")
    {
        const cTestValue* v = static_cast<const cTestValue*>(root.getData());
        // The enum prints as its integer, so TEST_MODE_FAR shows as 5 in the expected text.
        text += "\ncount " + std::to_string(v->mCount) + " scale " + std::to_string(v->mScale) + " enabled " +
                std::to_string(v->mEnabled) + " label '" + narrow(v->mLabel) + "' mode " +
                std::to_string(v->mMode);
    }
    return text;
}

TEST(XmlStreamLoading, XmlAndBinaryFormsLoadEqualGraphs)
{
    struct sCase
    {
        void (*graph)(cDeltaSerializationStream&);
        const char* expected;
    };
    // For the derived classes the written Value field loads into mOwnValue, and the base mValue
    // stays 0. The target resolves to item 1, the object with id 3.
    const sCase cases[] = {
        {&writeContainer, "cTestContainer\n"
                          "item cTestDerived value 0 a 11 own 12\n"
                          "item cTestMoreDerived value 0 a 21 own -22 extra 23\n"
                          "child cTestBaseB value 31\n"
                          "child null\n"
                          "target item 1"},
        {&writeValue, "cTestValue\ncount -5 scale 0.750000 enabled 1 label 'a <b> & \"c\"' mode 5"},
    };
    for (const sCase& c : cases)
    {
        const std::string xml = write<cDeltaXmlSerializationStream>(c.graph);
        const std::string binary = write<cDeltaBinarySerializationStream>(c.graph);
        // Checks that each writer produced its own format before either is loaded.
        ASSERT_EQ(xml.compare(0, 6, "<?xml "), 0);
        ASSERT_EQ(binary.compare(0, 4, "SERZ"), 0);

        cDeltaAccessor fromXml = load(xml);
        cDeltaAccessor fromBinary = load(binary);
        EXPECT_EQ(describe(fromXml), c.expected) << xml;
        EXPECT_EQ(describe(fromBinary), c.expected);
        // Each loaded graph is destroyed explicitly once both descriptions have been compared.
        fromXml.destroy();
        fromBinary.destroy();
    }
}

} // namespace graph

} // namespace
