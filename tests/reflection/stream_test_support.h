#pragma once

// Shared by the object-stream and loader tests: a readable record of every
// chunk a stream delivers, and a death-test wrapper that checks the stop text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/text/name.h"
#include "reflection/streams/serialization_stream.h"
#include "stop_text.h"

namespace stream_test
{

inline std::string text(const cFxBaseString<char>& s)
{
    return std::string(s.getCStr() != nullptr ? s.getCStr() : "", std::size_t(s.length()));
}

inline std::u16string text(const cFxBaseString<char16_t>& s)
{
    return std::u16string(s.getCStr() != nullptr ? s.getCStr() : u"", std::size_t(s.length()));
}

// One delivered chunk, with everything a reader fills in.
struct sChunk
{
    int mKind = cDeltaSerializationStream::CHUNK_NONE;
    std::string mName;
    int mId = 0;
    int mChildCount = 0;
    std::string mValueType;
    std::u16string mValue;
    int mReference = 0;
    int mBlobSize = 0;
    std::vector<unsigned char> mBlob;
    std::string mVectorType;
    std::vector<unsigned char> mVector;

    bool operator==(const sChunk&) const = default;
};

inline sChunk currentChunk(cDeltaSerializationStream& stream)
{
    sChunk chunk;
    chunk.mKind = stream.getKind();
    chunk.mName = text(stream.getName());
    switch (stream.getKind())
    {
    case cDeltaSerializationStream::CHUNK_BEGIN_PARENT:
        chunk.mId = stream.getId();
        chunk.mChildCount = stream.getChildCount();
        break;
    case cDeltaSerializationStream::CHUNK_VALUE:
    {
        const cDeltaVariant value = stream.getValue();
        chunk.mValueType = text(value.getType().getName());
        chunk.mValue = text(value.retrieveString());
        break;
    }
    case cDeltaSerializationStream::CHUNK_REFERENCE:
        chunk.mReference = stream.getReference();
        break;
    case cDeltaSerializationStream::CHUNK_VECTOR:
    {
        chunk.mVectorType = text(stream.getVectorElementType().getName());
        const int bytes = int(stream.getVectorCount()) * stream.getVectorElementType().getDeclaredSize();
        const unsigned char* data = static_cast<const unsigned char*>(
            tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(stream.getVectorData()));
        if (bytes > 0)
            chunk.mVector.assign(data, data + bytes);
        break;
    }
    case cDeltaSerializationStream::CHUNK_BLOB:
        chunk.mBlobSize = stream.getBlobSize();
        chunk.mBlob.resize(std::size_t(chunk.mBlobSize));
        stream.readBlobData(chunk.mBlob.data(), chunk.mBlobSize);
        break;
    default:
        break;
    }
    return chunk;
}

// Every chunk up to the end of the data (blobs are read into the record).
inline std::vector<sChunk> readAll(cDeltaSerializationStream& stream)
{
    std::vector<sChunk> chunks;
    for (;;)
    {
        stream.readNextChunk();
        if (stream.getKind() == cDeltaSerializationStream::CHUNK_NONE)
            return chunks;
        chunks.push_back(currentChunk(stream));
    }
}

} // namespace stream_test

// The statement must end in the fatal stop whose message matches the
// pattern (a regular expression for the text after "ERROR: ").
#define EXPECT_STOP(statement, pattern)                                                                      \
    EXPECT_EXIT(                                                                                             \
        {                                                                                                    \
            reflection_test::showStopText();                                                                 \
            statement;                                                                                       \
        },                                                                                                   \
        ::testing::ExitedWithCode(255), std::string("STOP\\[ERROR: ") + (pattern))
