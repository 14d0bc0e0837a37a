/*
 * Tests how cDeltaBinarySerializationStream reads chunks from cSerzBytes data held in a
 * cMemoryFile. The calls go beginReading, then readNextChunk once per chunk, then endReading, and
 * the getters report only the chunk read last. The tests check that the chunk state is empty
 * before the first read and after resetChunk, and that vector data and a copied value stay
 * readable after the stream moves past them.
 */
#include "reflection/streams/serialization_stream.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/reflection/memory_file.h"
#include "reflection/streams/binary_stream.h"
#include "tests/reflection/serz_bytes.h"
#include "tests/reflection/stream_test_support.h"

namespace
{

using stream_test::text;

TEST(SerializationStream, NothingIsCurrentBeforeTheFirstRead)
{
    // A single begin chunk with id 1 after the header; the header itself is never reported as a
    // chunk.
    cMemoryFile file(cSerzBytes().header().begin("r", 1, 2).mBytes);
    cDeltaBinarySerializationStream stream(file);
    EXPECT_EQ(stream.getKind(), cDeltaSerializationStream::CHUNK_NONE);
    stream.beginReading();
    EXPECT_EQ(stream.getKind(), cDeltaSerializationStream::CHUNK_NONE);
    EXPECT_EQ(text(stream.getName()), "");
    EXPECT_FALSE(stream.getVectorElementType().getExists());
    EXPECT_EQ(stream.getVectorCount(), 0u);
    stream.readNextChunk();
    EXPECT_EQ(stream.getId(), 1);
    // resetChunk clears the kind, id, child count and name even after a real chunk has been read.
    stream.resetChunk();
    EXPECT_EQ(stream.getKind(), cDeltaSerializationStream::CHUNK_NONE);
    EXPECT_EQ(stream.getId(), 0);
    EXPECT_EQ(stream.getChildCount(), 0);
    EXPECT_EQ(text(stream.getName()), "");
}

TEST(SerializationStream, TheVectorPayloadOutlivesItsChunk)
{
    // The lone u8(1) reuses the second full header written, the "s" cDeltaString value, so
    // "second" needs no name or type of its own.
    cMemoryFile file(cSerzBytes()
                         .header()
                         .vector("v", "sInt16", 2)
                         .u16(7)
                         .u16(0xFFFE)
                         .value("s", "cDeltaString")
                         .str("first")
                         .u8(1)
                         .str("second")
                         .mBytes);
    cDeltaBinarySerializationStream stream(file);
    stream.beginReading();
    stream.readNextChunk();
    // The second read lands on the "s" value chunk, yet the vector's element type, count and data
    // from the first chunk stay available.
    stream.readNextChunk();
    EXPECT_EQ(stream.getKind(), cDeltaSerializationStream::CHUNK_VALUE);
    EXPECT_EQ(text(stream.getVectorElementType().getName()), "sInt16");
    ASSERT_EQ(stream.getVectorCount(), 2u);
    std::int16_t elements[2];
    // getVectorData returns a handle that the compacting memory manager turns into an address
    // before the elements can be copied.
    std::memcpy(
        elements,
        tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(stream.getVectorData()),
        sizeof(elements));
    EXPECT_EQ(elements[0], 7);
    // 0xFFFE read as a signed 16-bit element is -2.
    EXPECT_EQ(elements[1], -2);

    // A value taken from the stream is a copy of its own.
    const cDeltaVariant first = stream.getValue();
    stream.readNextChunk();
    EXPECT_EQ(text(first.retrieveString()), u"first");
    EXPECT_EQ(text(stream.getValue().retrieveString()), u"second");
    // Reading past the last chunk gives CHUNK_NONE and a value without a type, while the earlier
    // copy still holds "first".
    stream.readNextChunk();
    EXPECT_EQ(stream.getKind(), cDeltaSerializationStream::CHUNK_NONE);
    EXPECT_FALSE(stream.getValue().getType().getExists());
    EXPECT_EQ(text(first.retrieveString()), u"first");
    stream.endReading();
}

} // namespace
