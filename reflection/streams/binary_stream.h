#pragma once

// The binary object stream ("SERZ" files): the chunk sequence packed into a
// little-endian byte stream. Chunk headers and strings are compressed by two
// caches that the writer and the reader fill in exactly the same order, so
// every index in a file means what the writer meant:
//
//   file    "SERZ", version 0x10000 (u32), then chunks up to the end of file
//   header  byte H: 0..254 = chunk-cache entry H; 255 = full header: kind
//           byte, the name (unless 'B', 'N', 'C'), the type name ('V', 'A'),
//           which then takes the next chunk-cache slot (wrapping after 254)
//   string  u16 S: 0..0xFFFE = string-cache entry S; 0xFFFF = i32 length L
//           and L characters in 1 to 3 UTF-8 bytes each, which then take the
//           next string index
//   bodies  'P' i32 id, i32 child count; 'V' the value by its type's kind;
//           'A' u8 count and the elements; 'R' i32 id; 'B' i32 size and the
//           bytes; 'C' i8 code, i32 argument; 'p' and 'N' nothing
//
// Input the format cannot describe (a string index not given yet, a file
// that ends inside a chunk, a negative length, a value of a type the format
// has no encoding for) stops the program with the byte position in the
// message, instead of reading outside a buffer or out of step.

#include <cstdint>

#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "reflection/types/delta_type.h"
#include "reflection/streams/serialization_stream.h"

class cDeltaBinarySerializationStream : public cDeltaFileSerializationStream
{
public:
    static constexpr std::uint32_t kVersion = 0x10000;
    static constexpr int kChunkCacheSize = 255;
    // The header byte of a full header, which no cache index takes.
    static constexpr int kFullHeader = 255;
    // The kind an empty chunk-cache slot holds.
    static constexpr eChunkKind kEmptySlotKind = static_cast<eChunkKind>(0x55); // 'U'
    static constexpr std::uint16_t kFullString = 0xFFFF;
    static constexpr int kStringBucketCount = 1024;
    static constexpr std::uint32_t kInitialStringCapacity = 1024;
    // The cache grows by this many entries each time it fills: 1024, 1280,
    // 1536 and so on.
    static constexpr std::uint32_t kStringCapacityStep = 256;
    // Strings at this index and beyond can never be named by an index (0xFFFF
    // means "in full"), so neither side keeps them; they are only counted.
    static constexpr std::uint32_t kIndexableStrings = 0xFFFF;

    struct sCachedChunk
    {
        eChunkKind mKind = CHUNK_BEGIN_PARENT;
        cFxName<char> mName;
        cDeltaType mType;
    };
    struct sChunkCache
    {
        sCachedChunk mEntries[kChunkCacheSize];
    };

    explicit cDeltaBinarySerializationStream(cFxFile& file);
    ~cDeltaBinarySerializationStream() override;

    void beginReading() override;
    void readNextChunk() override;
    int readBlobData(void* dest, int size) override;
    int getCurrentPosition() override;
    void endReading() override;

    void beginWriting() override;
    void writeBeginParentChunk(const cFxName<char>& name, int id, int childCount) override;
    void writeEndParentChunk(const cFxName<char>& name) override;
    void writeNilChunk() override;
    void writeValueChunk(const cFxName<char>& name, const cDeltaVariant& value) override;
    void writeReferenceChunk(const cFxName<char>& name, int id) override;
    void writeBlobChunk(void* data, int size) override;
    void writeControlChunk(int code, int argument) override;
    void writeVectorChunk(cFxName<char>& name, cDeltaVectorAccessor& vector) override;
    void endWriting() override;

    // Read-only views for tests and tools.
    std::uint32_t getVersion() const { return mVersion; }
    std::uint32_t getStringCount() const { return mStringCount; }
    std::uint32_t getStringCapacity() const { return mStringCapacity; }
    int getNextCachedChunk() const { return mNextCachedChunk; }

private:
    struct sStringEntry;

    // Reads one chunk; true when it was a control chunk, which the caller
    // follows with the next chunk.
    bool readOneChunk();
    cFxString<char16_t> readString();
    // The length and characters of a string given in full, which then takes
    // the next string index.
    cFxString<char16_t> readFullString();
    cFxName<char> readName();
    void writeString(const cFxString<char16_t>& s);
    void writeName(const cFxName<char>& name);
    void cacheString(const cFxString<char16_t>& s);
    // The same for a caller that holds the compacting memory's lock; false
    // when the cache cannot grow (the caller raises once the lock is let go).
    bool cacheStringLocked(const cFxString<char16_t>& s);
    [[noreturn]] static void raiseStringCacheFull();
    void readValue(cDeltaVariant& value);
    void writeValue(const cDeltaVariant& value);
    // Raw element memory at the type's declared size.
    void readTypedValue(const cDeltaType& type, void* data);
    void writeTypedValue(const cDeltaType& type, void* data);
    // The writer's chunk-cache step: true when it wrote an index byte.
    bool writeCachedChunk(eChunkKind kind, const cFxName<char>& name, cDeltaType type);
    // Writes a header: an index byte, or 255 and the kind byte.
    bool writeHeader(eChunkKind kind, const cFxName<char>& name, cDeltaType type);
    void allocCaches();
    void freeCaches();
    void resetChunkCache();
    void skipBytes(int count);
    [[noreturn]] void raiseTruncated();

    std::uint32_t mVersion = 0;
    std::uint32_t mStringCount = 0;
    FxCompactingHandle mStrings = cFxCompactingMemoryManager::getNullHandle();
    std::uint32_t mStringCapacity = 0;
    FxCompactingHandle mStringBuckets = cFxCompactingMemoryManager::getNullHandle();
    std::int32_t mNextCachedChunk = 0;
    sChunkCache mChunkCache;
    // Between beginWriting and the next beginReading.
    bool mWriting = false;
    // Bytes of the current blob that readBlobData has not consumed yet.
    std::int32_t mPendingBlobBytes = 0;
};
