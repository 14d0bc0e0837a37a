/*
 * Reads and writes the chunk stream as a compact binary file: a "SERZ" tag and a version, then
 * chunks that each start with one header byte. A byte below kFullHeader indexes a small ring of
 * recent (kind, name, type) headers. A full header spells out the kind, then the name and type
 * where the kind has them. Reader and writer fill the ring slots in the same order, so their
 * indices agree. Strings are cached the same way, in a growable table in the compacting heap, with
 * hash chains for the writer's lookups. Addresses in that heap are used only while its lock is
 * held, and exceptions are raised after the lock is released.
 */
#include "reflection/streams/binary_stream.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/text/string_instance.h"

namespace
{

using tWideString = cFxString<char16_t>;
using eChunkKind = cDeltaSerializationStream::eChunkKind;

// The compacting heap from the auto-created singleton, which holds the string table and the bucket
// heads; its blocks can move, so only handles are kept between uses.
cFxCompactingMemoryManager& binaryCompactingMemory()
{
    return *tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
}

// Names as plain text for messages: the characters of a string live in the
// compacting heap and may move while the message is formatted.
std::string narrowText(const cFxBaseString<char16_t>& s)
{
    std::string text;
    const int length = s.length();
    const char16_t* chars = s.getCStr();
    for (int i = 0; i < length; ++i)
        text.push_back(FxNarrowChar(chars[i]));
    return text;
}

// In a full header, blob, nil and control chunks carry no name; every other kind is followed by
// one.
bool hasNoName(eChunkKind kind)
{
    return kind == cDeltaSerializationStream::CHUNK_BLOB || kind == cDeltaSerializationStream::CHUNK_NIL ||
           kind == cDeltaSerializationStream::CHUNK_CONTROL;
}

// Only value and vector chunks also carry a type name: the value's type or the element type.
bool hasType(eChunkKind kind)
{
    return kind == cDeltaSerializationStream::CHUNK_VALUE || kind == cDeltaSerializationStream::CHUNK_VECTOR;
}

// These are the only integer and float widths the format writes; on read, a 3-byte integer or a
// 2-byte float is refused as unencodable.
bool isIntegerSize(int size)
{
    return size == 1 || size == 2 || size == 4 || size == 8;
}

bool isFloatSize(int size)
{
    return size == 4 || size == 8;
}

// An integer of the declared width (1, 2 or 4 bytes, else 8), zero-extended.
unsigned long long readIntegerBits(cFxFile& file, int size, bool& failed)
{
    switch (size)
    {
    case 1:
        return file.readUInt8(failed);
    case 2:
        return file.readUInt16(failed);
    case 4:
        return file.readUInt32(failed);
    default:
        return file.readUInt64(failed);
    }
}

// The bits of an integer of the declared width taken as a signed number.
long long signExtend(unsigned long long bits, int size)
{
    // Example: bits 0xFF give -1 at size 1, but the same bits give 255 at size 2.
    switch (size)
    {
    case 1:
        return static_cast<std::int8_t>(bits);
    case 2:
        return static_cast<std::int16_t>(bits);
    case 4:
        return static_cast<std::int32_t>(bits);
    default:
        return static_cast<long long>(bits);
    }
}

// The low bytes of `bits` for the declared width (1, 2 or 4, else 8).
void writeIntegerBits(cFxFile& file, int size, unsigned long long bits)
{
    switch (size)
    {
    case 1:
        file.writeUInt8(static_cast<unsigned char>(bits));
        break;
    case 2:
        file.writeUInt16(static_cast<unsigned short>(bits));
        break;
    case 4:
        file.writeUInt32(static_cast<unsigned int>(bits));
        break;
    default:
        file.writeUInt64(bits);
        break;
    }
}

// Whether the format has an encoding for a value of this type: every kind a
// variant holds, numbers of the sizes the format writes. Void has an empty
// one: the variant stays empty and no bytes follow.
bool isValueEncodable(const cDeltaType& type)
{
    switch (type.getKind())
    {
    // getExists refuses a null handle, which an unregistered type name leaves behind, whatever
    // kind it reports.
    case DELTA_KIND_VOID:
        return type.getExists();
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
        return isIntegerSize(type.getDeclaredSize());
    case DELTA_KIND_FLOAT:
        return isFloatSize(type.getDeclaredSize());
    default:
        // Other kinds are accepted as far as cDeltaVariant can hold them.
        return cDeltaVariant::isValidVariantKind(type.getKind());
    }
}

// Vector elements must be fixed-width scalars; strings, enums and classes have no element
// encoding, so a vector chunk that names one is refused.
bool isElementEncodable(const cDeltaType& type)
{
    switch (type.getKind())
    {
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
        return isIntegerSize(type.getDeclaredSize());
    case DELTA_KIND_FLOAT:
        return isFloatSize(type.getDeclaredSize());
    case DELTA_KIND_BOOL:
    case DELTA_KIND_CHAR:
        return true;
    default:
        return false;
    }
}

// memcpy moves the bytes into and out of the untyped element buffers at any alignment.
template <class V> void storeRaw(void* data, V value)
{
    std::memcpy(data, &value, sizeof(value));
}

template <class V> V loadRaw(const void* data)
{
    V value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

// h = h * 37 + c over the 16-bit characters, low 10 bits.
int stringBucket(const tWideString& s)
{
    // The mask requires kStringBucketCount to be a power of two. With the 10 bits named above,
    // "ab" gives 97*37+98 = 3687, and bucket 3687 & 1023 = 615. On long strings the product wraps
    // modulo 2^32, which only changes the bucket.
    std::uint32_t h = 0;
    const int length = s.length();
    const char16_t* chars = s.getCStr();
    for (int i = 0; i < length; ++i)
        h = h * 37u + std::uint32_t(chars[i]);
    return int(h & (cDeltaBinarySerializationStream::kStringBucketCount - 1));
}

} // namespace

// One string-cache entry, 8 bytes as on the console: the strings are handles,
// so the block may be moved by compaction like any other.
struct cDeltaBinarySerializationStream::sStringEntry
{
    // Set to 1 once the entry holds a cached string.
    std::uint8_t mUsed = 0;
    // The next entry in the same bucket chain; a value at or past kIndexableStrings ends the
    // writer's walk.
    std::uint16_t mNext = kFullString;
    tWideString mString;
};

cDeltaBinarySerializationStream::cDeltaBinarySerializationStream(cFxFile& file)
    : cDeltaFileSerializationStream(file)
{
}

cDeltaBinarySerializationStream::~cDeltaBinarySerializationStream()
{
    // Frees the vector payload and the caches also when reading or writing stopped with an
    // exception before the end call.
    freeVectorData();
    freeCaches();
}

// ---------------------------------------------------------------------------
// Caches

void cDeltaBinarySerializationStream::resetChunkCache()
{
    // The current chunk may be named by a slot: its name is taken over first.
    if (mNameView != nullptr)
        setName(*mNameView);
    // Every slot is marked empty, so no header byte matches a slot left from an earlier stream,
    // and both sides start again at slot 0.
    for (sCachedChunk& entry : mChunkCache.mEntries)
    {
        entry.mKind = kEmptySlotKind;
        entry.mName = cFxName<char>();
        entry.mType = cDeltaType();
    }
    mNextCachedChunk = 0;
}

void cDeltaBinarySerializationStream::allocCaches()
{
    // Frees any earlier caches first, so beginning twice does not leak the old blocks.
    freeCaches();
    bool allocated = false;
    {
        cFxCompactingMemoryManager& memory = binaryCompactingMemory();
        cFxCompactingMemoryLock lock(memory);
        // The bucket heads are allocated first; the string table is tried only if they exist, and
        // a failure of either leaves allocated false.
        void* buckets = memory.allocateArray(kStringBucketCount * sizeof(std::int32_t));
        mStringBuckets = cFxCompactingMemoryManager::findHandle(buckets);
        void* strings = buckets != nullptr
                            ? memory.allocateArray(kInitialStringCapacity * sizeof(sStringEntry))
                            : nullptr;
        if (strings != nullptr)
        {
            mStrings = cFxCompactingMemoryManager::findHandle(strings);
            sStringEntry* entries = static_cast<sStringEntry*>(strings);
            for (std::uint32_t i = 0; i < kInitialStringCapacity; ++i)
                ::new (static_cast<void*>(&entries[i])) sStringEntry();
            mStringCapacity = kInitialStringCapacity;
            mStringCount = 0;

            // The bucket address is read after the second allocation, which may have moved the
            // first block.
            std::int32_t* heads = static_cast<std::int32_t*>(memory.getAddress(mStringBuckets));
            for (int i = 0; i < kStringBucketCount; ++i)
                heads[i] = -1;
            allocated = true;
        }
    }
    // Raised only once the compacting memory's lock is given up: the report
    // formats strings, which takes the format mutex, and that is always taken
    // before the compacting memory's lock.
    if (!allocated)
        cDeltaSerializationException::raise("Out of compacting memory for the string cache");
    resetChunkCache();
}

void cDeltaBinarySerializationStream::freeCaches()
{
    // The cached strings are moved out under the compacting memory's lock
    // (no count changes) and dropped after it is given up, so the lock is
    // not held across the releases of last holders.
    std::vector<tWideString> released;
    {
        cFxCompactingMemoryManager& memory = binaryCompactingMemory();
        cFxCompactingMemoryLock lock(memory);
        // All mStringCapacity entries were constructed, so all are destroyed, used or not.
        if (mStrings != cFxCompactingMemoryManager::getNullHandle())
        {
            sStringEntry* entries = static_cast<sStringEntry*>(memory.getAddress(mStrings));
            // mStringCount can run past the capacity once the table stops growing at
            // kIndexableStrings, so the smaller of the two sets the reserve.
            const std::uint32_t used = mStringCount < mStringCapacity ? mStringCount : mStringCapacity;
            released.reserve(used);
            for (std::uint32_t i = 0; i < mStringCapacity; ++i)
            {
                if (entries[i].mString.length() != 0)
                    released.push_back(std::move(entries[i].mString));
                entries[i].~sStringEntry();
            }
            memory.free(entries);
            mStrings = cFxCompactingMemoryManager::getNullHandle();
        }
        if (mStringBuckets != cFxCompactingMemoryManager::getNullHandle())
        {
            memory.free(memory.getAddress(mStringBuckets));
            mStringBuckets = cFxCompactingMemoryManager::getNullHandle();
        }
        mStringCapacity = 0;
        mStringCount = 0;
    }
    released.clear();
    // Ring slots also hold names and types, so they are cleared as well.
    resetChunkCache();
}

void cDeltaBinarySerializationStream::cacheString(const tWideString& s)
{
    bool cached = false;
    {
        // The table is updated under the lock, and the exception is raised after the lock is
        // released, the same order allocCaches keeps.
        cFxCompactingMemoryLock lock(binaryCompactingMemory());
        cached = cacheStringLocked(s);
    }
    if (!cached)
        raiseStringCacheFull();
}

void cDeltaBinarySerializationStream::raiseStringCacheFull()
{
    cDeltaSerializationException::raise("Out of compacting memory for the string cache");
}

bool cDeltaBinarySerializationStream::cacheStringLocked(const tWideString& s)
{
    // The new string takes the next index on both sides, so an index the writer emits names the
    // string the reader cached at the same point in the stream.
    const std::uint32_t index = mStringCount;
    cFxCompactingMemoryManager& memory = binaryCompactingMemory();
    // Strings past kIndexableStrings are only counted. Both sides still advance mStringCount, so
    // indices stay aligned, but no such string can be written as an index.
    if (index < kIndexableStrings)
    {
        // Copying the string shares its record: nothing is allocated, so
        // the addresses stay valid for the whole step. The entry is a
        // fresh one, so nothing is released here.
        sStringEntry* entries = static_cast<sStringEntry*>(memory.getAddress(mStrings));
        sStringEntry& entry = entries[index];
        entry.mString = s;
        entry.mUsed = 1;
        // Only the writer looks strings up by their text.
        if (mWriting)
        {
            std::int32_t* heads = static_cast<std::int32_t*>(memory.getAddress(mStringBuckets));
            const int bucket = stringBucket(s);
            // Pushes the entry onto its bucket; a previous head of -1 truncates to the 16-bit
            // link, which the writer's walk takes as the end.
            entry.mNext = static_cast<std::uint16_t>(heads[bucket]);
            heads[bucket] = std::int32_t(index);
        }
    }
    ++mStringCount;

    // The table grows only when it is exactly full and still below kIndexableStrings; past that
    // cap no more entries are written, so no more room is needed.
    if (mStringCount != mStringCapacity || mStringCapacity >= kIndexableStrings)
        return true;
    const std::uint32_t capacity = mStringCapacity + kStringCapacityStep;
    void* grown = memory.allocateArray(capacity * sizeof(sStringEntry));
    // On failure the string is already counted and stored; the caller raises once the lock is
    // released.
    if (grown == nullptr)
        return false;
    // The allocation may have moved the old block: read it afresh. The
    // entries move as the compaction moves them, byte for byte: a string is a
    // handle, and its holder count stays as it was.
    sStringEntry* from = static_cast<sStringEntry*>(memory.getAddress(mStrings));
    sStringEntry* to = static_cast<sStringEntry*>(grown);
    std::memcpy(static_cast<void*>(to), static_cast<const void*>(from), mStringCapacity * sizeof(sStringEntry));
    for (std::uint32_t i = mStringCapacity; i < capacity; ++i)
        ::new (static_cast<void*>(&to[i])) sStringEntry();
    memory.free(from);
    // The handle is looked up afresh for the new block, because the old block has just been freed.
    mStrings = cFxCompactingMemoryManager::findHandle(grown);
    mStringCapacity = capacity;
    return true;
}

// ---------------------------------------------------------------------------
// Reading

void cDeltaBinarySerializationStream::raiseTruncated()
{
    // The position is the file's own, or -1 when it cannot be told.
    cDeltaSerializationException::raise("(%d): Unexpected end of file inside a chunk", getCurrentPosition());
}

void cDeltaBinarySerializationStream::beginReading()
{
    // Cleared first, so strings cached while reading skip the hash chains, which only the writer
    // walks.
    mWriting = false;
    allocCaches();
    mPendingBlobBytes = 0;

    char magic[4];
    // A short read and a wrong tag give the same error.
    if (mFile.readBytes(magic, 4) != 4 || std::memcmp(magic, "SERZ", 4) != 0)
        cDeltaSerializationException::raise("Not a serialized binary file");
    bool failed = false;
    mVersion = mFile.readUInt32(failed);
    // Only the exact kVersion is accepted.
    if (failed || mVersion != kVersion)
        cDeltaSerializationException::raise("Unknown version of serialized binary file");
}

void cDeltaBinarySerializationStream::readNextChunk()
{
    // Control chunks are consumed in a loop rather than by calling
    // readNextChunk again, so a long run of them cannot exhaust the stack.
    while (readOneChunk())
    {
    }
}

bool cDeltaBinarySerializationStream::readOneChunk()
{
    // Every way out below names the chunk (or clears the name at the end)
    // and gives it its value or none.
    resetChunkKeepingNameAndValue();
    // A blob the caller did not consume must not be taken for chunks.
    if (mPendingBlobBytes > 0)
        readBlobData(nullptr, 0);

    bool failed = false;
    const std::uint8_t header = mFile.readUInt8(failed);
    // End of file at a chunk boundary is the normal end: the stream shows an unnamed chunk with no
    // value, and the loop stops.
    if (failed)
    {
        resetValue();
        setName(mEmptyChunk.mName);
        return false;
    }

    eChunkKind kind;
    cDeltaType type;
    // A byte below kFullHeader is a ring index: its slot gives the kind, name and type, and no
    // more header bytes follow.
    if (header < kFullHeader)
    {
        const sCachedChunk& entry = mChunkCache.mEntries[header];
        kind = entry.mKind;
        // The slot keeps the name until a later chunk's full header.
        setNameView(entry.mName);
        type = entry.mType;
    }
    else
    {
        cFxName<char> name;
        kind = static_cast<eChunkKind>(mFile.readUInt8(failed));
        if (failed)
            raiseTruncated();
        if (!hasNoName(kind))
            name = readName();
        if (hasType(kind))
        {
            const tWideString typeName = readString();
            // The type is looked up by its registered name; an unknown name gives a null handle,
            // which the encodability test then refuses.
            type = cDeltaType(cFxName<char>(typeName));
            // Value chunks accept any kind a variant can hold; vector chunks accept only
            // fixed-width scalars.
            const bool encodable = kind == CHUNK_VALUE ? isValueEncodable(type) : isElementEncodable(type);
            if (!encodable)
            {
                const std::string text = narrowText(typeName);
                cDeltaSerializationException::raise(kind == CHUNK_VALUE
                                                        ? "(%d): Unknown value type %s"
                                                        : "(%d): Unknown vector element type %s",
                                                    getCurrentPosition(), text.c_str());
            }
        }
        // The full header takes the next ring slot, exactly as writeCachedChunk did when it wrote
        // the header, so the slot numbers match; the ring wraps over its oldest header.
        sCachedChunk& slot = mChunkCache.mEntries[mNextCachedChunk];
        slot.mKind = kind;
        slot.mName = name;
        slot.mType = type;
        mNextCachedChunk = (mNextCachedChunk + 1) % kChunkCacheSize;
        setNameView(slot.mName);
    }

    setKind(kind);
    // Only a value chunk keeps a value; every other kind clears it.
    if (kind != CHUNK_VALUE)
        resetValue();
    switch (kind)
    {
    case CHUNK_BEGIN_PARENT:
    {
        const std::int32_t id = mFile.readInt32(failed);
        const std::int32_t count = mFile.readInt32(failed);
        if (failed)
            raiseTruncated();
        setId(id);
        setChildCount(count);
        break;
    }
    case CHUNK_VALUE:
        // The variant first gets the chunk's type; readValue then fills it according to that
        // type's kind and size.
        readValue(startValue(type));
        break;
    case CHUNK_VECTOR:
    {
        const std::uint8_t count = mFile.readUInt8(failed);
        if (failed)
            raiseTruncated();
        // Example: a count of 3 with 2-byte elements fills 6 bytes of the stack buffer and
        // allocates a 6-byte block.
        const int size = type.getDeclaredSize();
        // At most 255 elements of at most 8 bytes: read them all before the
        // block is allocated, so no address is held across the file reads.
        unsigned char elements[255 * 8];
        for (int i = 0; i < count; ++i)
            readTypedValue(type, elements + i * size);
        FxCompactingHandle block = cFxCompactingMemoryManager::getNullHandle();
        // An empty vector keeps the null handle and allocates nothing.
        if (count > 0)
        {
            {
                cFxCompactingMemoryManager& memory = binaryCompactingMemory();
                cFxCompactingMemoryLock lock(memory);
                void* data = memory.allocateArray(static_cast<unsigned long>(count) * size);
                if (data != nullptr)
                    std::memcpy(data, elements, std::size_t(count) * size);
                block = cFxCompactingMemoryManager::findHandle(data);
            }
            // Raised after the lock is released, for the same reason as in allocCaches.
            if (block == cFxCompactingMemoryManager::getNullHandle())
                cDeltaSerializationException::raise(
                    "(%d): Out of compacting memory for a vector of %d elements", getCurrentPosition(),
                    int(count));
        }
        setVectorPayload(block, type, count);
        break;
    }
    case CHUNK_REFERENCE:
    {
        const std::int32_t id = mFile.readInt32(failed);
        if (failed)
            raiseTruncated();
        setReference(id);
        break;
    }
    case CHUNK_BLOB:
    {
        const std::int32_t size = mFile.readInt32(failed);
        if (failed)
            raiseTruncated();
        // A negative size is refused; a size that runs past the file shows up only when its bytes
        // are read or skipped.
        if (size < 0)
            cDeltaSerializationException::raise("(%d): Invalid blob size %d", getCurrentPosition(),
                                                int(size));
        setBlobSize(size);
        // The blob's bytes stay in the file for readBlobData; if the caller never reads them, the
        // next chunk skips them.
        mPendingBlobBytes = size;
        break;
    }
    case CHUNK_CONTROL:
    {
        const std::int8_t code = mFile.readInt8(failed);
        const std::int32_t argument = mFile.readInt32(failed);
        if (failed)
            raiseTruncated();
        // Returning true makes readNextChunk read on, so callers never see a control chunk as the
        // current chunk.
        invokeControlCallback(code, argument);
        return true;
    }
    default:
        break;
    }
    return false;
}

tWideString cDeltaBinarySerializationStream::readString()
{
    bool failed = false;
    const std::uint16_t index = mFile.readUInt16(failed);
    if (failed)
        raiseTruncated();
    // Any value other than kFullString is the index of a string cached earlier; kFullString means
    // the text follows and is cached as it is read.
    if (index != kFullString)
    {
        if (index >= mStringCount)
            cDeltaSerializationException::raise("(%d): String index %d is beyond the %u strings read so far",
                                                getCurrentPosition(), int(index), unsigned(mStringCount));
        // The copy shares the record and is made under the lock, because the table can move
        // between uses.
        cFxCompactingMemoryManager& memory = binaryCompactingMemory();
        cFxCompactingMemoryLock lock(memory);
        const sStringEntry* entries = static_cast<const sStringEntry*>(memory.getAddress(mStrings));
        return entries[index].mString;
    }
    return readFullString();
}

tWideString cDeltaBinarySerializationStream::readFullString()
{
    bool failed = false;
    const std::int32_t length = mFile.readInt32(failed);
    if (failed)
        raiseTruncated();
    if (length < 0)
        cDeltaSerializationException::raise("(%d): Invalid string length %d", getCurrentPosition(),
                                            int(length));
    // Every character takes at least one byte, so a length beyond the file
    // ends in a short read long before the buffer could grow without bound.
    // Short strings, nearly all of them, are gathered on the stack: no
    // allocation per string.
    char16_t local[256];
    std::vector<char16_t> spill;
    for (std::int32_t done = 0; done < length;)
    {
        // Example: 600 characters are read as 256, 256 and 88, and all three pieces go to spill;
        // 100 characters are read in one step and stay in local.
        const int step =
            length - done < std::int32_t(std::size(local)) ? int(length - done) : int(std::size(local));
        mFile.readUtf8Chars(local, step, failed);
        // failed covers both a short read and a bad encoding.
        if (failed)
            cDeltaSerializationException::raise("(%d): Truncated or malformed string", getCurrentPosition());
        done += step;
        if (done < length || !spill.empty())
            spill.insert(spill.end(), local, local + step);
    }
    const char16_t* chars = spill.empty() ? local : spill.data();
    // The record is made and cached under one hold of the lock; the report
    // of a full cache is made after it is let go.
    tWideString s;
    bool cached = false;
    {
        cFxCompactingMemoryLock lock(binaryCompactingMemory());
        // An empty string stays a default string with no record made, but it is still cached so
        // that the indices on both sides keep counting alike.
        if (length > 0)
            s = tWideString(chars, length);
        cached = cacheStringLocked(s);
    }
    if (!cached)
        raiseStringCacheFull();
    return s;
}

cFxName<char> cDeltaBinarySerializationStream::readName()
{
    // Names travel as strings and share the same cache and indices.
    return cFxName<char>(readString());
}

void cDeltaBinarySerializationStream::readValue(cDeltaVariant& value)
{
    // The variant already has its type; a kind with no encoding, such as void, reads no bytes.
    const cDeltaType type = value.getType();
    const int size = type.getDeclaredSize();
    bool failed = false;
    switch (type.getKind())
    {
    case DELTA_KIND_SIGNED:
    {
        const long long v = signExtend(readIntegerBits(mFile, size, failed), size);
        if (failed)
            raiseTruncated();
        value.assignInt(v);
        break;
    }
    case DELTA_KIND_UNSIGNED:
    {
        const unsigned long long v = readIntegerBits(mFile, size, failed);
        if (failed)
            raiseTruncated();
        value.assignUInt(v);
        break;
    }
    case DELTA_KIND_FLOAT:
    {
        // 4-byte floats widen to double in the variant; writeValue narrows them back.
        const double v = size == 4 ? double(mFile.readFloat32(failed)) : mFile.readFloat64(failed);
        if (failed)
            raiseTruncated();
        value.assignFloat(v);
        break;
    }
    case DELTA_KIND_BOOL:
    {
        const std::int8_t v = mFile.readInt8(failed);
        if (failed)
            raiseTruncated();
        // The byte is kept as read, so 2 stays 2 here, while readTypedValue folds any nonzero byte
        // to 1.
        value.assignInt(v);
        break;
    }
    case DELTA_KIND_STRING:
    // Enums travel as text, as strings do.
    case DELTA_KIND_ENUM:
        value.assignString(readString());
        break;
    case DELTA_KIND_CHAR:
    {
        const std::uint8_t v = mFile.readUInt8(failed);
        if (failed)
            raiseTruncated();
        value.assignChar(static_cast<char>(v));
        break;
    }
    default:
        break;
    }
}

void cDeltaBinarySerializationStream::readTypedValue(const cDeltaType& type, void* data)
{
    // Writes the declared width straight into data, which needs room for getDeclaredSize bytes.
    const int size = type.getDeclaredSize();
    bool failed = false;
    switch (type.getKind())
    {
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
        switch (size)
        {
        case 1:
            storeRaw(data, mFile.readUInt8(failed));
            break;
        case 2:
            storeRaw(data, mFile.readUInt16(failed));
            break;
        case 4:
            storeRaw(data, mFile.readUInt32(failed));
            break;
        default:
            storeRaw(data, mFile.readUInt64(failed));
            break;
        }
        break;
    case DELTA_KIND_FLOAT:
        if (size == 4)
            storeRaw(data, mFile.readFloat32(failed));
        else
            storeRaw(data, mFile.readFloat64(failed));
        break;
    case DELTA_KIND_BOOL:
        storeRaw(data, std::uint8_t(mFile.readUInt8(failed) != 0 ? 1 : 0));
        break;
    case DELTA_KIND_CHAR:
        storeRaw(data, mFile.readUInt8(failed));
        break;
    default:
        break;
    }
    // One check covers whichever read ran.
    if (failed)
        raiseTruncated();
}

int cDeltaBinarySerializationStream::readBlobData(void* dest, int size)
{
    const int blobSize = mPendingBlobBytes;
    // Cleared before any read, so a read that raises leaves no blob pending.
    mPendingBlobBytes = 0;
    // Example: a 10-byte blob read with size 4 copies 4 bytes and skips 6; a negative size copies
    // nothing and skips all 10.
    int n = size < blobSize ? size : blobSize;
    if (n < 0)
        n = 0;
    if (n > 0 && mFile.readBytes(dest, n) != n)
        raiseTruncated();
    if (n < blobSize)
        skipBytes(blobSize - n);
    return n;
}

void cDeltaBinarySerializationStream::skipBytes(int count)
{
    int before = 0;
    // The starting position is kept for the message and for checking the seek; a file that cannot
    // tell its position is checked only by the seek's own result.
    const bool known = mFile.getCurrentPosition(before);
    if (!mFile.seekFromCurrentPosition(count))
        cDeltaSerializationException::raise("(%d): Blob of %d bytes runs past the end of the file", before,
                                            count);
    int after = 0;
    // A seek that stops short, as at end of file, is caught by comparing positions in 64 bits,
    // where before + count cannot overflow.
    if (known && mFile.getCurrentPosition(after) && (long long)after != (long long)before + count)
        cDeltaSerializationException::raise("(%d): Blob of %d bytes runs past the end of the file", before,
                                            count);
}

int cDeltaBinarySerializationStream::getCurrentPosition()
{
    int position = 0;
    return mFile.getCurrentPosition(position) ? position : -1;
}

void cDeltaBinarySerializationStream::endReading()
{
    freeCaches();
    mPendingBlobBytes = 0;
}

// ---------------------------------------------------------------------------
// Writing

void cDeltaBinarySerializationStream::beginWriting()
{
    // Set before allocCaches, so every string cached while writing is chained for lookup.
    mWriting = true;
    allocCaches();
    mFile.writeBytes("SERZ", 4);
    mFile.writeUInt32(kVersion);
}

void cDeltaBinarySerializationStream::endWriting()
{
    freeCaches();
}

bool cDeltaBinarySerializationStream::writeCachedChunk(eChunkKind kind, const cFxName<char>& name,
                                                       cDeltaType type)
{
    // A linear scan of the ring: a header that matches in kind, name and type is written as its
    // one-byte index.
    for (int i = 0; i < kChunkCacheSize; ++i)
    {
        const sCachedChunk& entry = mChunkCache.mEntries[i];
        if (entry.mKind == kind && entry.mName == name && entry.mType == type)
        {
            mFile.writeUInt8(static_cast<unsigned char>(i));
            return true;
        }
    }
    // A miss takes the next slot in the order the reader fills slots; the caller then writes the
    // full header that the reader will store in that slot.
    sCachedChunk& slot = mChunkCache.mEntries[mNextCachedChunk];
    slot.mKind = kind;
    slot.mName = name;
    slot.mType = type;
    mNextCachedChunk = (mNextCachedChunk + 1) % kChunkCacheSize;
    return false;
}

bool cDeltaBinarySerializationStream::writeHeader(eChunkKind kind, const cFxName<char>& name, cDeltaType type)
{
    if (writeCachedChunk(kind, name, type))
        return true;
    // Returns false so the caller adds the name and type for kinds that carry them.
    mFile.writeUInt8(kFullHeader);
    mFile.writeUInt8(static_cast<unsigned char>(kind));
    return false;
}

void cDeltaBinarySerializationStream::writeString(const tWideString& s)
{
    // Addresses in the compacting heap are read and used under its lock,
    // which is not held across the file writes.
    std::uint32_t found = kIndexableStrings;
    std::vector<char16_t> chars;
    {
        cFxCompactingMemoryManager& memory = binaryCompactingMemory();
        cFxCompactingMemoryLock lock(memory);
        const sStringEntry* entries = static_cast<const sStringEntry*>(memory.getAddress(mStrings));
        const std::int32_t* heads = static_cast<const std::int32_t*>(memory.getAddress(mStringBuckets));
        // Chains hold only indexable entries; -1 (an empty bucket) and 0xFFFF
        // (the end of a chain) both end the walk.
        std::uint32_t index = std::uint32_t(heads[stringBucket(s)]);
        while (index < kIndexableStrings && found == kIndexableStrings)
        {
            if (entries[index].mString == s)
                found = index;
            else
                index = entries[index].mNext;
        }
        if (found == kIndexableStrings)
            chars.assign(s.getCStr(), s.getCStr() + s.length());
    }
    if (found != kIndexableStrings)
    {
        mFile.writeUInt16(static_cast<unsigned short>(found));
        return;
    }
    // Caching before the write gives the string the index the reader will assign when it reads
    // this full string.
    cacheString(s);
    mFile.writeUInt16(kFullString);
    // The length counts 16-bit characters, each written as UTF-8, which is the count
    // readFullString reads back.
    mFile.writeUInt32(static_cast<unsigned int>(chars.size()));
    for (char16_t c : chars)
        mFile.writeUtf8Char(c);
}

void cDeltaBinarySerializationStream::writeName(const cFxName<char>& name)
{
    writeString(tWideString(name));
}

void cDeltaBinarySerializationStream::writeValue(const cDeltaVariant& value)
{
    const cDeltaType type = value.getType();
    const int size = type.getDeclaredSize();
    switch (type.getKind())
    {
    case DELTA_KIND_SIGNED:
        // Two's complement: the low bytes of a signed value are its encoding.
        writeIntegerBits(mFile, size, static_cast<unsigned long long>(value.retrieveInt()));
        break;
    case DELTA_KIND_UNSIGNED:
        writeIntegerBits(mFile, size, value.retrieveUInt());
        break;
    case DELTA_KIND_FLOAT:
        if (size == 4)
            mFile.writeFloat32(static_cast<float>(value.retrieveFloat()));
        else
            mFile.writeFloat64(value.retrieveFloat());
        break;
    case DELTA_KIND_BOOL:
        mFile.writeInt8(value.retrieveInt() != 0 ? 1 : 0);
        break;
    default:
        // Every non-numeric kind goes out as a cached string, under the type name cDeltaString
        // that writeValueChunk writes.
        writeString(value.retrieveString());
        break;
    }
}

void cDeltaBinarySerializationStream::writeTypedValue(const cDeltaType& type, void* data)
{
    const int size = type.getDeclaredSize();
    switch (type.getKind())
    {
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
        switch (size)
        {
        case 1:
            mFile.writeUInt8(loadRaw<std::uint8_t>(data));
            break;
        case 2:
            mFile.writeUInt16(loadRaw<std::uint16_t>(data));
            break;
        case 4:
            mFile.writeUInt32(loadRaw<std::uint32_t>(data));
            break;
        default:
            mFile.writeUInt64(loadRaw<std::uint64_t>(data));
            break;
        }
        break;
    case DELTA_KIND_FLOAT:
        if (size == 4)
            mFile.writeFloat32(loadRaw<float>(data));
        else
            mFile.writeFloat64(loadRaw<double>(data));
        break;
    case DELTA_KIND_BOOL:
        mFile.writeUInt8(loadRaw<std::uint8_t>(data) != 0 ? 1 : 0);
        break;
    case DELTA_KIND_CHAR:
        mFile.writeUInt8(loadRaw<std::uint8_t>(data));
        break;
    default:
        break;
    }
}

void cDeltaBinarySerializationStream::writeBeginParentChunk(const cFxName<char>& name, int id, int childCount)
{
    // The name follows only a full header; a ring hit already stands for it.
    if (!writeHeader(CHUNK_BEGIN_PARENT, name, cDeltaType()))
        writeName(name);
    mFile.writeInt32(id);
    mFile.writeInt32(childCount);
}

void cDeltaBinarySerializationStream::writeEndParentChunk(const cFxName<char>& name)
{
    if (!writeHeader(CHUNK_END_PARENT, name, cDeltaType()))
        writeName(name);
}

void cDeltaBinarySerializationStream::writeNilChunk()
{
    // A nil chunk is a header alone, so a repeated one that is still in the ring costs a single
    // byte.
    writeHeader(CHUNK_NIL, cFxName<char>(), cDeltaType());
}

void cDeltaBinarySerializationStream::writeValueChunk(const cFxName<char>& name, const cDeltaVariant& value)
{
    const cDeltaType type = value.getType();
    if (!writeHeader(CHUNK_VALUE, name, type))
    {
        writeName(name);
        // Only numeric values travel under their own type; everything else
        // (strings, enums, characters) as text.
        writeString(type.getIsNumeric() ? tWideString(type.getName()) : tWideString(u"cDeltaString"));
    }
    writeValue(value);
}

void cDeltaBinarySerializationStream::writeReferenceChunk(const cFxName<char>& name, int id)
{
    if (!writeHeader(CHUNK_REFERENCE, name, cDeltaType()))
        writeName(name);
    mFile.writeInt32(id);
}

void cDeltaBinarySerializationStream::writeBlobChunk(void* data, int size)
{
    writeHeader(CHUNK_BLOB, cFxName<char>(), cDeltaType());
    // Written unsigned; the reader takes it back as signed and refuses negative sizes.
    mFile.writeUInt32(static_cast<unsigned int>(size));
    if (size > 0)
        mFile.writeBytes(data, size);
}

void cDeltaBinarySerializationStream::writeControlChunk(int code, int argument)
{
    writeHeader(CHUNK_CONTROL, cFxName<char>(), cDeltaType());
    // The code is narrowed to one signed byte, the width the reader takes.
    mFile.writeInt8(static_cast<signed char>(code));
    mFile.writeInt32(argument);
}

void cDeltaBinarySerializationStream::writeVectorChunk(cFxName<char>& name, cDeltaVectorAccessor& vector)
{
    const cDeltaVectorType vectorType = vector.getVectorType();
    const cDeltaType elementType = vectorType.getElementType();
    // The ring is keyed on the element type, the type the reader stores in its slot.
    if (!writeHeader(CHUNK_VECTOR, name, elementType))
    {
        writeName(name);
        writeString(tWideString(elementType.getName()));
    }
    const int count = vectorType.getNumElements();
    // The count travels in one byte, the width readOneChunk reads back.
    mFile.writeUInt8(static_cast<unsigned char>(count));
    auto getElement = vectorType.getGetElementFunction();
    for (int i = 0; i < count; ++i)
    {
        // An 8-byte, aligned, zeroed buffer holds the widest element; getElement fills it, and
        // writeTypedValue reads the declared width from its start.
        alignas(8) unsigned char element[8] = {};
        getElement(vector.getData(), element, i);
        writeTypedValue(elementType, element);
    }
}
