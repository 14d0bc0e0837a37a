/*
 * Drives the binary delta serialization stream over in-memory files and checks what it reports
 * chunk by chunk. Inputs come from cSerzBytes, a byte builder, or from the stream's own writer,
 * and are read back through the fixture's open and readAll. The tests cover the header, the caches
 * that let repeated chunk headers and strings be sent as one-byte or two-byte indexes, and the
 * value, vector, blob and control chunks. They also check that malformed input stops with its byte
 * position in the message. A threaded check ends streams on one thread while interning names on
 * another, with both using the compacting memory manager.
 */
#include "reflection/streams/binary_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "reflection/types/builtin_types.h"
#include "reflection/values/variant.h"
#include "tests/reflection/memory_file.h"
#include "tests/reflection/serz_bytes.h"
#include "tests/reflection/stream_test_support.h"
#include "tests/reflection/test_records.h"
#include "tests/support/threaded_tests.h"

namespace
{

using stream_test::sChunk;
using stream_test::text;
using eKind = cDeltaSerializationStream::eChunkKind;

constexpr eKind kBegin = cDeltaSerializationStream::CHUNK_BEGIN_PARENT;
constexpr eKind kEnd = cDeltaSerializationStream::CHUNK_END_PARENT;
constexpr eKind kValue = cDeltaSerializationStream::CHUNK_VALUE;
constexpr eKind kNone = cDeltaSerializationStream::CHUNK_NONE;

class BinaryStreamTest : public ::testing::Test
{
protected:
    // Sets gtest's threadsafe death-test style, which runs each death test in a freshly started
    // copy of the program instead of a plain fork; the threaded tests below also run in this
    // program.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // A reading stream over the built bytes; beginReading has run.
    void open(const cSerzBytes& bytes)
    {
        // The stream keeps a reference to the file it was built on, so the file is held here for
        // as long as the stream that reads it.
        mFile = std::make_unique<cMemoryFile>(bytes.mBytes);
        mStream = std::make_unique<cDeltaBinarySerializationStream>(*mFile);
        // Reading the header here means every test starts positioned on the first chunk, with
        // getKind still none until readNextChunk runs.
        mStream->beginReading();
    }

    std::vector<sChunk> readAll(const cSerzBytes& bytes)
    {
        open(bytes);
        // Reads chunk after chunk until the end, so a test that needs the stream's counters
        // afterwards can still query mStream.
        return stream_test::readAll(*mStream);
    }

    std::unique_ptr<cMemoryFile> mFile;
    std::unique_ptr<cDeltaBinarySerializationStream> mStream;
};

TEST_F(BinaryStreamTest, HeaderOnlyDeliversNoneForEver)
{
    open(cSerzBytes().header());
    EXPECT_EQ(mStream->getKind(), kNone);
    // getVersion reports the version the header carries; the builder's default header gives
    // 0x10000.
    EXPECT_EQ(mStream->getVersion(), 0x10000u);
    // Reading past the end is repeatable: each extra readNextChunk keeps the kind at none.
    for (int i = 0; i < 3; ++i)
    {
        mStream->readNextChunk();
        EXPECT_EQ(mStream->getKind(), kNone);
    }
    // The header alone is 8 bytes, and reads past the end do not move the position beyond it.
    EXPECT_EQ(mStream->getCurrentPosition(), 8);
}

TEST_F(BinaryStreamTest, BadHeadersStop)
{
    struct sCase
    {
        std::vector<unsigned char> bytes;
        const char* message;
    };
    // Each case is a header that beginReading must refuse with the given message; the checks
    // include a short header and a wrong byte in each position of the magic.
    const sCase cases[] = {
        {{'S', 'E', 'R', 'Z', 0x01, 0x00, 0x00, 0x00}, "Unknown version of serialized binary file"},
        {{'S', 'E', 'R', 'Z', 0x00, 0x00}, "Unknown version of serialized binary file"},
        {{'X', 'E', 'R', 'Z', 0x00, 0x00, 0x01, 0x00}, "Not a serialized binary file"},
        {{'S', 'X', 'R', 'Z', 0x00, 0x00, 0x01, 0x00}, "Not a serialized binary file"},
        {{'S', 'E', 'X', 'Z', 0x00, 0x00, 0x01, 0x00}, "Not a serialized binary file"},
        {{'S', 'E', 'R', 'X', 0x00, 0x00, 0x01, 0x00}, "Not a serialized binary file"},
        {{'S', 'E', 'R'}, "Not a serialized binary file"},
    };
    for (const sCase& c : cases)
    {
        cMemoryFile file(c.bytes);
        cDeltaBinarySerializationStream stream(file);
        // EXPECT_STOP takes the message as a pattern that the stop text must match.
        EXPECT_STOP(stream.beginReading(), c.message);
    }
}

TEST_F(BinaryStreamTest, FullHeadersFillTheChunkCacheAndWrapAfter254)
{
    cSerzBytes bytes;
    bytes.header();
    // Each end call writes a full end-parent header with a new name, and each full header takes
    // the next chunk-cache slot.
    for (int i = 0; i < 256; ++i)
        bytes.end(("n" + std::to_string(i)).c_str());
    // After the 256 full headers come three one-byte indexes into the chunk cache: 0, 1 and 254.
    bytes.u8(0).u8(1).u8(254);
    const std::vector<sChunk> chunks = readAll(bytes);
    // 256 full chunks plus the 3 indexed repeats give 259.
    ASSERT_EQ(chunks.size(), 259u);
    EXPECT_EQ(chunks[255].mName, "n255");
    // Index 0 now means the 256th full header, not the first.
    EXPECT_EQ(chunks[256].mName, "n255");
    // Trace: n0 through n254 fill slots 0 through 254, then n255 wraps into slot 0. Index 1
    // therefore still gives n1, index 254 gives n254, and the next free slot is 1.
    EXPECT_EQ(chunks[257].mName, "n1");
    EXPECT_EQ(chunks[258].mName, "n254");
    EXPECT_EQ(mStream->getNextCachedChunk(), 1);
}

// Must show: a chunk named through the chunk cache keeps its name when the
// cache is emptied by endReading, and the end of the data has no name.
TEST_F(BinaryStreamTest, AChunkKeepsItsNameWhenTheCacheIsEmptied)
{
    // A full end chunk named first, then index 0 repeating it through the cache.
    open(cSerzBytes().header().end("first").u8(0));
    mStream->readNextChunk();
    // This second read is the indexed repeat, whose name comes from the cache.
    mStream->readNextChunk();
    EXPECT_EQ(text(mStream->getName()), "first");
    mStream->endReading();
    EXPECT_EQ(text(mStream->getName()), "first");
    EXPECT_EQ(mStream->getKind(), kEnd);

    // With only one chunk, the read after it reaches the end.
    open(cSerzBytes().header().end("only"));
    mStream->readNextChunk();
    EXPECT_EQ(text(mStream->getName()), "only");
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getKind(), kNone);
    EXPECT_EQ(mStream->getName().length(), 0);
}

TEST_F(BinaryStreamTest, IndexOfAnUnfilledSlotDeliversTheEmptySlotKind)
{
    // Index 0 repeats the nil chunk that filled slot 0; index 1 names a slot nothing has filled.
    open(cSerzBytes().header().nil().u8(0).u8(1));
    mStream->readNextChunk();
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getKind(), cDeltaSerializationStream::CHUNK_NIL);
    mStream->readNextChunk();
    // An unfilled slot is not an error: the stream reports kEmptySlotKind as the kind, and the
    // test pins that constant to 0x55.
    EXPECT_EQ(mStream->getKind(), cDeltaBinarySerializationStream::kEmptySlotKind);
    EXPECT_EQ(mStream->getKind(), 0x55);
}

TEST_F(BinaryStreamTest, StringsAreGivenIndexesInTheOrderTheyAppearInFull)
{
    cSerzBytes bytes;
    bytes.header();
    // Full 'p' chunks each carry one string, written out in full or as an index into the strings
    // read so far.
    bytes.u8(255).u8('p').str(u"");        // index 0: the empty string
    bytes.u8(255).u8('p').str(u"\u20ACx"); // index 1: a character above 0x7FF takes three bytes
    // Index 1 refers to the second string written in full, so this name must equal chunk 1's.
    bytes.u8(255).u8('p').strIndex(1);
    bytes.u8(255).u8('p').strIndex(0);
    const std::vector<sChunk> chunks = readAll(bytes);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].mName, "");
    EXPECT_EQ(chunks[1].mName, "\xAC"
                               "x"); // names keep the low byte of each character
    EXPECT_EQ(chunks[2].mName, chunks[1].mName);
    EXPECT_EQ(chunks[3].mName, "");
    // The strings sent as indexes add nothing, so the count stays at the two full strings.
    EXPECT_EQ(mStream->getStringCount(), 2u);
}

// Longer than the reader's runs, with sequences of two and three bytes on
// both sides of their boundaries.
TEST_F(BinaryStreamTest, LongStringsOfMixedWidthsReadWhole)
{
    std::u16string text;
    for (int i = 0; i < 600; ++i)
        text.push_back(i % 7 == 3 ? u'\u20AC' : i % 11 == 5 ? u'\u00E9' : char16_t('a' + i % 26));
    // The trailing 255 'N' is a full nil chunk; reading it checks that the long string left the
    // stream in step with the bytes that follow it.
    open(cSerzBytes().header().value("v", "cDeltaString").str(text).u8(255).u8('N'));
    mStream->readNextChunk();
    ASSERT_EQ(mStream->getKind(), cDeltaSerializationStream::CHUNK_VALUE);
    const cFxString<char16_t> value = mStream->getValue().retrieveString();
    // The value is compared character for character, with its length taken from the string rather
    // than from a terminator.
    EXPECT_EQ(std::u16string(value.getCStr(), std::size_t(value.length())), text);
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getKind(), cDeltaSerializationStream::CHUNK_NIL);
}

TEST_F(BinaryStreamTest, The1024thStringGrowsTheCacheTo1280)
{
    cSerzBytes bytes;
    bytes.header();
    // Strings 0 and 1: the name and the type of the first value chunk.
    bytes.value("s", "cDeltaString").str("v2");
    // Each later chunk is index 0, repeating the value header, followed by one new string in full:
    // strings 3 through 1023.
    for (int i = 3; i < 1024; ++i)
        bytes.u8(0).str(("v" + std::to_string(i)).c_str());
    bytes.u8(0).str("v1024");
    // This chunk sends its value as index 1024, the string "v1024" written in full by the chunk
    // before.
    bytes.u8(0).strIndex(1024);
    open(bytes);
    // The loop makes 1021 reads on top of none before it. Chunk 1 adds strings 0 to 2, and each
    // later chunk n adds string n+1, so after 1021 chunks strings 0 to 1022 are cached, a count of
    // 1023.
    for (int i = 2; i < 1023; ++i)
        mStream->readNextChunk();
    EXPECT_EQ(mStream->getStringCount(), 1023u);
    EXPECT_EQ(mStream->getStringCapacity(), 1024u);
    // Chunk 1022 adds string 1023, bringing the count to 1024, which is when the capacity is seen
    // to grow from 1024 to 1280.
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getStringCount(), 1024u);
    EXPECT_EQ(mStream->getStringCapacity(), 1280u);
    mStream->readNextChunk();
    // Chunk 1023 adds "v1024" as string 1024, and chunk 1024 reads it back through its index.
    mStream->readNextChunk();
    EXPECT_EQ(text(mStream->getValue().retrieveString()), u"v1024");
}

TEST_F(BinaryStreamTest, ValuesAreReadAtTheirDeclaredSize)
{
    struct sCase
    {
        const char* type;
        std::vector<unsigned char> bytes;
        const char16_t* expected;
    };
    // Each case puts raw bytes after a value header of the named type, and the stream must read
    // exactly the width of that type to produce the expected text.
    const sCase cases[] = {
        {"sInt64", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, u"-1"},
        {"sUInt16", {0xFF, 0xFF}, u"65535"},
        {"sInt8", {0x80}, u"-128"},
        {"sInt16", {0xFE, 0xFF}, u"-2"},
        {"sUInt32", {0xFF, 0xFF, 0xFF, 0xFF}, u"4294967295"},
        {"sUInt64", {0x01, 0, 0, 0, 0, 0, 0, 0x80}, u"9223372036854775809"},
        {"sFloat32", {0x00, 0x00, 0x20, 0x40}, u"2.5"},
        {"sFloat64", {0, 0, 0, 0, 0, 0, 0xC0, 0xBF}, u"-0.125"},
        {"bool", {0x01}, u"1"},
        {"eTestMode",
         {0xFF, 0xFF, 0x0D, 0, 0, 0, 'T', 'E', 'S', 'T', '_', 'M', 'O', 'D', 'E', '_', 'F', 'A', 'R'},
         u"TEST_MODE_FAR"},
    };
    for (const sCase& c : cases)
    {
        cSerzBytes bytes;
        bytes.header().value("v", c.type);
        // The raw bytes are appended straight to the builder's buffer, so no builder helper
        // decides their layout.
        bytes.mBytes.insert(bytes.mBytes.end(), c.bytes.begin(), c.bytes.end());
        const std::vector<sChunk> chunks = readAll(bytes);
        // Exactly one chunk shows that the type's width used up every byte with none left over.
        ASSERT_EQ(chunks.size(), 1u) << c.type;
        EXPECT_EQ(chunks[0].mValueType, c.type);
        EXPECT_EQ(chunks[0].mValue, c.expected) << c.type;
    }
    open(cSerzBytes().header().value("v", "sInt64").i64(-1));
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getValue().retrieveInt(), -1);
    // eTestMode values arrive as enumerator text, and retrieveInt converts that text to its
    // integer.
    open(cSerzBytes().header().value("v", "eTestMode").str("TEST_MODE_FAR"));
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getValue().retrieveInt(), 5);
}

TEST_F(BinaryStreamTest, VectorElementsArePackedAtTheirDeclaredSize)
{
    open(cSerzBytes()
             .header()
             .vector("v", "sFloat32", 2)
             .f32(1.5f)
             .f32(-2.0f)
             .vector("w", "bool", 3)
             .raw({0, 7, 1}));
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getKind(), cDeltaSerializationStream::CHUNK_VECTOR);
    EXPECT_EQ(mStream->getVectorCount(), 2u);
    float floats[2];
    // getVectorData returns a handle into the compacting memory manager, and getAddress turns it
    // into a pointer to the packed elements.
    std::memcpy(
        floats,
        tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(mStream->getVectorData()),
        sizeof(floats));
    EXPECT_EQ(floats[0], 1.5f);
    EXPECT_EQ(floats[1], -2.0f);
    mStream->readNextChunk();
    const sChunk bools = stream_test::currentChunk(*mStream);
    // Any nonzero bool byte is read back as 1, so 7 becomes 1.
    EXPECT_EQ(bools.mVector, (std::vector<unsigned char>{0, 1, 1}));
}

TEST_F(BinaryStreamTest, ControlChunksAreInvisible)
{
    // Static so that the lambda, which captures nothing, can still record into it.
    static std::vector<std::pair<int, int>> received;
    received.clear();
    cDeltaSerializationStream::mControlCallback = [](signed char code, int argument)
    { received.emplace_back(code, argument); };
    const std::vector<sChunk> with = readAll(
        cSerzBytes().header().control(0xF0, 7).begin("r", 1, 0).control(2, -3).control(4, 5).end("r").control(
            9, 9));
    // The callback is cleared before the second read so that the comparison run records nothing.
    cDeltaSerializationStream::mControlCallback = nullptr;
    const std::vector<sChunk> without = readAll(cSerzBytes().header().begin("r", 1, 0).end("r"));
    // Reading with control chunks must give the same chunk list as reading without them.
    EXPECT_EQ(with, without);
    // The callback gets the code as a signed char, so 0xF0 arrives as -16.
    EXPECT_EQ(received, (std::vector<std::pair<int, int>>{{-16, 7}, {2, -3}, {4, 5}, {9, 9}}));
}

TEST_F(BinaryStreamTest, ReadBlobDataConsumesTheWholeBlob)
{
    const std::initializer_list<int> sixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Two 16-byte blobs, each followed by a nil chunk, so the test can see whether readNextChunk
    // lands on the nil.
    open(cSerzBytes().header().blob(sixteen).nil().blob(sixteen).nil());
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getBlobSize(), 16);
    unsigned char dest[16] = {};
    // Only 10 of the 16 bytes are copied; the last check shows dest[10] was left untouched.
    mStream->readBlobData(dest, 10);
    EXPECT_EQ(dest[9], 10);
    EXPECT_EQ(dest[10], 0);
    // The next read still finds the nil, so the 6 bytes that were not read are skipped.
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getKind(), cDeltaSerializationStream::CHUNK_NIL);
    mStream->readNextChunk();
    // A null destination with zero length consumes the whole second blob without copying any of
    // it.
    mStream->readBlobData(nullptr, 0);
    mStream->readNextChunk();
    EXPECT_EQ(mStream->getKind(), cDeltaSerializationStream::CHUNK_NIL);
}

// Writes a sequence that uses every chunk kind, repeats headers and strings
// (so both caches are exercised) and reads it back.
TEST_F(BinaryStreamTest, WriterToReaderRoundTrip)
{
    cMemoryFile file;
    {
        // The writer lives in its own scope so that it is destroyed before the bytes are read
        // back.
        cDeltaBinarySerializationStream writer(file);
        writer.beginWriting();
        const cFxName<char> root("cRoot");
        const cFxName<char> count("Count");
        writer.writeBeginParentChunk(root, 3, 4);
        for (int i = 0; i < 3; ++i)
        {
            // Three chunks with the same name and type, so the repeats can be sent as cached
            // headers.
            cDeltaVariant value(cDeltaType(cFxName<char>("sInt16")));
            value.assignInt(-300 + i);
            writer.writeValueChunk(count, value);
        }
        cDeltaVariant label(cDeltaType(cFxName<char>("cDeltaString")));
        label.assignString(cFxString<char16_t>(u"caf\u00E9 \u20AC"));
        writer.writeValueChunk(cFxName<char>("Label"), label);
        // The same name and value written twice; the reader must give identical chunks.
        writer.writeValueChunk(cFxName<char>("Label"), label);
        cDeltaVariant mode(test_records::typeNamed("eTestMode"));
        mode.assignInt(-1);
        writer.writeValueChunk(cFxName<char>("Mode"), mode);
        cDeltaVariant big(cDeltaType(cFxName<char>("sUInt64")));
        big.assignUInt(0xFEDCBA9876543210ull);
        writer.writeValueChunk(cFxName<char>("Big"), big);
        cDeltaVariant flag(cDeltaType(cFxName<char>("bool")));
        flag.assignInt(1);
        writer.writeValueChunk(cFxName<char>("Flag"), flag);
        cDeltaVariant scale(cDeltaType(cFxName<char>("sFloat64")));
        scale.assignFloat(0.1);
        writer.writeValueChunk(cFxName<char>("Scale"), scale);
        float elements[4] = {1.0f, -0.5f, 3.25f, 1e-3f};
        cFxName<char> position("Position");
        cDeltaVectorAccessor vector(test_records::typeNamed("cFxVector4"), elements);
        writer.writeVectorChunk(position, vector);
        writer.writeReferenceChunk(cFxName<char>("Target"), 3);
        writer.writeReferenceChunk(cFxName<char>("Target"), 0);
        writer.writeNilChunk();
        writer.writeNilChunk();
        unsigned char data[5] = {9, 8, 7, 6, 5};
        writer.writeBlobChunk(data, 5);
        // Neither this control chunk nor the comment shows up on reading, which is why the count
        // below is 17 and not 19.
        writer.writeControlChunk(1, 2);
        writer.writeCommentChunk(cFxString<char16_t>(u"not in a binary file"));
        writer.writeEndParentChunk(root);
        writer.endWriting();
    }

    cSerzBytes bytes;
    bytes.mBytes = file.getBytes();
    const std::vector<sChunk> chunks = readAll(bytes);
    // Trace: 1 begin, 3 counts, 2 labels, mode, big, flag, scale, vector, 2 references, 2 nils,
    // blob and end make 17.
    ASSERT_EQ(chunks.size(), 17u);
    EXPECT_EQ(chunks[0].mKind, kBegin);
    EXPECT_EQ(chunks[0].mName, "cRoot");
    EXPECT_EQ(chunks[0].mId, 3);
    EXPECT_EQ(chunks[0].mChildCount, 4);
    EXPECT_EQ(chunks[2].mValueType, "sInt16");
    EXPECT_EQ(chunks[2].mValue, u"-299");
    EXPECT_EQ(chunks[4].mValue, u"caf\u00E9 \u20AC");
    EXPECT_EQ(chunks[5], chunks[4]);
    // Enums travel as text under "cDeltaString".
    EXPECT_EQ(chunks[6].mValueType, "cDeltaString");
    EXPECT_EQ(chunks[6].mValue, u"TEST_MODE_NONE");
    // The unsigned 64-bit value comes back whole, including its top bit.
    EXPECT_EQ(chunks[7].mValue, u"18364758544493064720");
    EXPECT_EQ(chunks[8].mValueType, "bool");
    EXPECT_EQ(chunks[8].mValue, u"1");
    EXPECT_EQ(chunks[9].mValue, u"0.1");
    // The vector is packed at its element type, four sFloat32 values, so its 16 bytes must match
    // the floats in memory.
    EXPECT_EQ(chunks[10].mVectorType, "sFloat32");
    std::vector<unsigned char> packed(16);
    float expected[4] = {1.0f, -0.5f, 3.25f, 1e-3f};
    std::memcpy(packed.data(), expected, 16);
    EXPECT_EQ(chunks[10].mVector, packed);
    EXPECT_EQ(chunks[11].mReference, 3);
    EXPECT_EQ(chunks[12].mReference, 0);
    EXPECT_EQ(chunks[13].mKind, cDeltaSerializationStream::CHUNK_NIL);
    EXPECT_EQ(chunks[15].mBlob, (std::vector<unsigned char>{9, 8, 7, 6, 5}));
    EXPECT_EQ(chunks[16].mKind, kEnd);
    EXPECT_EQ(chunks[16].mName, "cRoot");
}

TEST_F(BinaryStreamTest, WriterCompressesRepeatedHeadersAndStrings)
{
    cMemoryFile file;
    cDeltaBinarySerializationStream writer(file);
    writer.beginWriting();
    // The first nil is written in full, and the next two are written as index 0 into the chunk
    // cache.
    writer.writeNilChunk();
    writer.writeNilChunk();
    writer.writeNilChunk();
    cDeltaVariant empty(cDeltaType(cFxName<char>("cDeltaString")));
    writer.writeValueChunk(cFxName<char>("a"), empty);
    writer.writeValueChunk(cFxName<char>("b"), empty);
    writer.endWriting();
    const std::vector<unsigned char> expected = cSerzBytes()
                                                    .header()
                                                    .raw({255, 'N', 0, 0})
                                                    .value("a", "cDeltaString")
                                                    .raw({0xFF, 0xFF, 0, 0, 0, 0})
                                                    .u8(255)
                                                    .u8('V')
                                                    .str("b")
                                                    .strIndex(1)
                                                    .strIndex(2)
                                                    .mBytes;
    // The writer's bytes are compared whole with the hand-built sequence, so any change in how the
    // writer compresses shows up here.
    EXPECT_EQ(file.getBytes(), expected);
}

// Input the format cannot describe stops with the position in the message
// instead of reading outside a buffer or out of step with the file.
TEST_F(BinaryStreamTest, MalformedChunksStop)
{
    struct sCase
    {
        cSerzBytes bytes;
        const char* message;
    };
    // The parentheses are escaped because the message is matched as a pattern. The number is the
    // byte position: after the 8-byte header, a lone 255 ends the data at position 9.
    const sCase cases[] = {
        {cSerzBytes().header().u8(255), "\\(9\\): Unexpected end of file inside a chunk"},
        {cSerzBytes().header().u8(255).u8('P').str("r").i32(1).u8(0),
         "\\(22\\): Unexpected end of file inside a chunk"},
        {cSerzBytes().header().u8(255).u8('p').u8(0xFF), "\\(11\\): Unexpected end of file inside a chunk"},
        {cSerzBytes().header().value("v", "sInt32").raw({1, 2}),
         "\\(31\\): Unexpected end of file inside a chunk"},
        {cSerzBytes().header().vector("v", "sFloat32", 2).f32(1.0f),
         "\\(36\\): Unexpected end of file inside a chunk"},
        {cSerzBytes().header().u8(255).u8('R').str("r"), "\\(17\\): Unexpected end of file inside a chunk"},
        {cSerzBytes().header().u8(255).u8('C').u8(1).raw({0, 0}),
         "\\(13\\): Unexpected end of file inside a chunk"},
        {cSerzBytes().header().u8(255).u8('p').strIndex(0),
         "\\(12\\): String index 0 is beyond the 0 strings"},
        {cSerzBytes().header().end("a").u8(255).u8('p').strIndex(1),
         "\\(21\\): String index 1 is beyond the 1 strings"},
        {cSerzBytes().header().u8(255).u8('p').u16(0xFFFF).i32(-1), "\\(16\\): Invalid string length -1"},
        {cSerzBytes().header().u8(255).u8('p').u16(0xFFFF).i32(0x7FFFFFFF).text("abc"),
         "\\(19\\): Truncated or malformed string"},
        {cSerzBytes().header().u8(255).u8('p').u16(0xFFFF).i32(1).u8(0xF0),
         "\\(17\\): Truncated or malformed string"},
        // The position is right after the bad sequence, not after the
        // characters that follow it.
        {cSerzBytes().header().u8(255).u8('p').u16(0xFFFF).i32(5).text("ab").u8(0xC3).u8(0x41).text("cdef"),
         "\\(20\\): Truncated or malformed string"},
        {cSerzBytes().header().u8(255).u8('B').i32(-5), "\\(14\\): Invalid blob size -5"},
        {cSerzBytes().header().value("v", "cNoSuchType"), "\\(34\\): Unknown value type cNoSuchType"},
        {cSerzBytes().header().value("v", "cTestValue"), "\\(33\\): Unknown value type cTestValue"},
        {cSerzBytes().header().vector("v", "cDeltaString", 0),
         "\\(35\\): Unknown vector element type cDeltaString"},
    };
    // Each case reads the whole stream, so the stop may come from any chunk, not only the first.
    for (const sCase& c : cases)
        EXPECT_STOP(
            {
                open(c.bytes);
                stream_test::readAll(*mStream);
            },
            c.message);
}

TEST_F(BinaryStreamTest, BlobRunningPastTheEndStops)
{
    // The blob declares 100 bytes, but only 3 follow it in the file.
    open(cSerzBytes().header().u8(255).u8('B').i32(100).raw({1, 2, 3}));
    mStream->readNextChunk();
    unsigned char dest[2];
    // Trace: the size ends at position 14, and copying 2 bytes moves it to 16, leaving 98 of the
    // 100 that do not fit in the file.
    EXPECT_STOP(mStream->readBlobData(dest, 2), "\\(16\\): Blob of 98 bytes runs past the end of the file");
    // This check expects the stop at position 14 with all 100 bytes still counted.
    EXPECT_STOP(mStream->readBlobData(dest, 0), "\\(14\\): Blob of 100 bytes runs past the end of the file");
    EXPECT_STOP(
        {
            unsigned char big[50];
            mStream->readBlobData(big, 50);
        },
        "\\(17\\): Unexpected end of file inside a chunk");
}

// One thread reads streams whose cached strings nobody else holds, so ending
// each stream releases last holders; the other makes names no one has made
// before, so interning allocates. Releases and interning meet on the
// compacting memory's lock at once.
void endStreamsWhileInterning(std::chrono::seconds duration)
{
    reflection_test::showStopText();
    // Both threads allocate through the compacting memory manager, so its locking must be turned
    // on before they start.
    tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->setThreadSafety(true);
    // The files are made once and read again and again, so a long run
    // allocates next to nothing outside the compacting memory.
    std::vector<std::unique_ptr<cMemoryFile>> files;
    for (int round = 0; round < 16; ++round)
    {
        cSerzBytes bytes;
        bytes.header().begin("Root", 0, 8);
        for (int i = 0; i < 8; ++i)
        {
            const std::string name = "stream" + std::to_string(round) + "_" + std::to_string(i);
            bytes.value(name.c_str(), "sInt32").i32(i);
        }
        // Each of the 16 files holds a root with 8 sInt32 values whose names appear in no other
        // file.
        files.push_back(std::make_unique<cMemoryFile>(bytes.end("Root").mBytes));
    }
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::atomic<bool> stop{false};
    auto reader = std::async(std::launch::async,
                             [&]
                             {
                                 int streams = 0;
                                 // The reader loop checks stop only between whole streams, so each
                                 // stream ends with endReading before the thread returns.
                                 for (int round = 0; !stop.load(); ++round)
                                 {
                                     cMemoryFile& file = *files[std::size_t(round) % files.size()];
                                     // The same file objects are reused on each round, so each one
                                     // is rewound before a new stream reads it.
                                     file.seekFromStart(0);
                                     cDeltaBinarySerializationStream stream(file);
                                     stream.beginReading();
                                     // The loop reads until getKind reports none, so every chunk
                                     // and every cached string is read before the stream ends.
                                     do
                                         stream.readNextChunk();
                                     while (stream.getKind() != cDeltaSerializationStream::CHUNK_NONE);
                                     stream.endReading();
                                     ++streams;
                                 }
                                 return streams;
                             });
    auto interner = std::async(std::launch::async,
                               [&]
                               {
                                   int names = 0;
                                   for (int round = 0; !stop.load(); ++round)
                                   {
                                       // A name nobody holds: interning it allocates.
                                       char text[32];
                                       char16_t wide[32];
                                       // The round number makes each name new; the narrow text is
                                       // widened one character at a time, terminator included.
                                       const int length =
                                           std::snprintf(text, sizeof text, "interned%d", round);
                                       for (int i = 0; i <= length; ++i)
                                           wide[i] = char16_t(text[i]);
                                       const cFxName<char> narrowName(text);
                                       // Both names are destroyed at the end of each iteration, so
                                       // a round both interns and releases them.
                                       const cFxName<char16_t> wideName(wide);
                                       ++names;
                                   }
                                   return names;
                               });
    std::this_thread::sleep_until(deadline);
    stop.store(true);
    // A deadlock cannot be broken from outside: the program ends with a word
    // instead of hanging the whole run.
    for (auto* result : {&reader, &interner})
    {
        // Each thread gets 20 seconds to notice stop; waiting longer gives nothing that could
        // unblock a deadlock.
        if (result->wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        {
            std::fprintf(stderr, "Deadlock: ending binary streams while interning names\n");
            // std::_Exit ends the program without destructors. A std::future from std::async
            // blocks in its destructor until its thread finishes, so a plain return here would
            // hang.
            std::_Exit(1);
        }
    }
    // Both counts above zero show that each thread made progress during the run, not merely that
    // both finished.
    EXPECT_GT(reader.get(), 0);
    EXPECT_GT(interner.get(), 0);
}

ENGINE_TEST_STARTS_THREADS(BinaryStreamThreadsTest, EndingStreamsWhileInterningNamesFinishes);
TEST(BinaryStreamThreadsTest, EndingStreamsWhileInterningNamesFinishes)
{
    endStreamsWhileInterning(std::chrono::seconds(2));
}

// The long run (--gtest_also_run_disabled_tests).
TEST(BinaryStreamThreadsTest, DISABLED_EndingStreamsWhileInterningNamesFinishesOver30Seconds)
{
    // The same check run for 30 seconds, which gives rarer interleavings more chances to occur.
    endStreamsWhileInterning(std::chrono::seconds(30));
}

} // namespace
