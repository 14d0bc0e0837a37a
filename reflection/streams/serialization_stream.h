#pragma once

// The chunk model of a serialized object graph and the stream interface
// through which it is read and written.
//
// A serialized graph is a flat sequence of chunks: one root parent, whose
// begin chunk is followed by its items (values, vectors, references, nils,
// blobs and nested parents) and its end chunk. A reading stream decodes one
// chunk at a time into its current-chunk record, which the loader
// (cDeltaSerializer) inspects; a writing stream has one operation per chunk
// kind. Both concrete streams (binary and XML) describe exactly the same
// sequence, so the loader walks either through this interface alone.
//
// Reading: beginReading once; readNextChunk until the kind is CHUNK_NONE,
// calling readBlobData after every CHUNK_BLOB; endReading once. Writing:
// beginWriting, one write operation per chunk in document order,
// endWriting. Malformed input ends the program through a
// cDeltaSerializationException; reading past the end of the data is no
// error of the stream, it delivers CHUNK_NONE.

#include <cstdint>

#include "foundation/debug/exception.h"
#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/text/name.h"
#include "foundation/text/string.h"
#include "reflection/values/accessor.h"
#include "reflection/types/delta_type.h"
#include "reflection/values/variant.h"

class cFxFile;

// The error object of the streams and the loader. raise() builds the message,
// reports it (the fatal stop) and aborts should the report come back.
class cDeltaSerializationException : public cFxException
{
public:
    explicit cDeltaSerializationException(const cFxString<char>& message) : cFxException(message) {}

    [[noreturn]] static void raise(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

// An accessor on one vector-like value (a type of kind 10 and the vector
// object), as the writing streams take it.
class cDeltaVectorAccessor : public cDeltaAccessor
{
public:
    cDeltaVectorAccessor() = default;
    cDeltaVectorAccessor(cDeltaType vectorType, void* vector) : cDeltaAccessor(vectorType, vector) {}

    cDeltaVectorType getVectorType() const { return cDeltaVectorType(mType); }
};

class cDeltaSerializationStream
{
public:
    // Stored as 32 bits; the character values are also the kind bytes of the
    // binary format.
    enum eChunkKind : std::int32_t
    {
        CHUNK_BEGIN_PARENT = 0x50, // 'P'
        CHUNK_END_PARENT = 0x70,   // 'p'
        CHUNK_VALUE = 0x56,        // 'V'
        CHUNK_VECTOR = 0x41,       // 'A'
        CHUNK_REFERENCE = 0x52,    // 'R'
        CHUNK_NIL = 0x4E,          // 'N'
        CHUNK_BLOB = 0x42,         // 'B'
        CHUNK_CONTROL = 0x43,      // 'C': consumed by the reader, never delivered
        CHUNK_NONE = 0x100,        // before the first read and at the end of the data
    };

    // The current chunk.
    struct cChunkData
    {
        eChunkKind mKind = CHUNK_NONE;
        cFxName<char> mName;          // a class name or a property name
        std::int32_t mId = 0;         // begin parent: the object's id, 0 for none
        std::int32_t mChildCount = 0; // begin parent: children announced
        cDeltaVariant mValue;         // value chunk: the value and its type
        std::int32_t mReference = 0;  // reference chunk: id referred to, 0 for null
        std::int32_t mBlobSize = 0;   // blob chunk: bytes of blob data
    };

    using tControlCallback = void (*)(signed char code, int argument);

    // The deepest nesting of parent chunks a load accepts, the root's
    // included: the loader walks parents recursively, and must not run out
    // of a small thread's stack on a hostile file.
    static constexpr int kMaxNestingDepth = 1000;

    cDeltaSerializationStream() = default;
    cDeltaSerializationStream(const cDeltaSerializationStream&) = delete;
    cDeltaSerializationStream& operator=(const cDeltaSerializationStream&) = delete;
    virtual ~cDeltaSerializationStream();

    virtual void beginReading() = 0;
    virtual void readNextChunk() = 0;
    // Copies up to size bytes of the current blob into dest and consumes the
    // whole blob; readBlobData(nullptr, 0) skips it. Returns the bytes
    // copied: fewer than size when the file holds fewer.
    virtual int readBlobData(void* dest, int size) = 0;
    // Where the reader stands, for error messages: a byte position or a line;
    // -1 when the file cannot tell.
    virtual int getCurrentPosition() = 0;
    virtual void endReading() = 0;

    virtual void beginWriting() = 0;
    virtual void writeBeginParentChunk(const cFxName<char>& name, int id, int childCount) = 0;
    virtual void writeEndParentChunk(const cFxName<char>& name) = 0;
    virtual void writeNilChunk() = 0;
    virtual void writeValueChunk(const cFxName<char>& name, const cDeltaVariant& value) = 0;
    virtual void writeReferenceChunk(const cFxName<char>& name, int id) = 0;
    virtual void writeBlobChunk(void* data, int size) = 0;
    virtual void writeCommentChunk(const cFxString<char16_t>& text);
    virtual void writeControlChunk(int code, int argument) = 0;
    virtual void writeVectorChunk(cFxName<char>& name, cDeltaVectorAccessor& vector) = 0;
    virtual void endWriting();

    eChunkKind getKind() const { return mChunk.mKind; }
    // Valid until the next chunk is read.
    const cFxName<char>& getName() const { return mNameView != nullptr ? *mNameView : mChunk.mName; }
    const cDeltaVariant& getValue() const { return mChunk.mValue; }
    int getChildCount() const { return mChunk.mChildCount; }
    int getId() const { return mChunk.mId; }
    int getReference() const { return mChunk.mReference; }
    int getBlobSize() const { return mChunk.mBlobSize; }

    void setKind(eChunkKind kind) { mChunk.mKind = kind; }
    void setName(const cFxName<char>& name)
    {
        mNameView = nullptr;
        // Most chunks repeat a name the current chunk holds already.
        if (mChunk.mName != name)
            mChunk.mName = name;
    }
    void setId(int id) { mChunk.mId = id; }
    void setChildCount(int count) { mChunk.mChildCount = count; }
    void setValue(const cDeltaVariant& value) { mChunk.mValue = value; }
    void setReference(int id) { mChunk.mReference = id; }
    void setBlobSize(int size) { mChunk.mBlobSize = size; }

    // Makes the current chunk equal to the empty chunk; the vector payload
    // is not touched.
    void resetChunk();
    void invokeControlCallback(int code, int argument);

    // The vector payload: the packed elements of the last vector chunk, in the
    // machine's own representation at each element's declared size. It keeps
    // describing that chunk until the next vector chunk replaces it.
    FxCompactingHandle getVectorData() const { return mVectorData; }
    cDeltaType getVectorElementType() const { return mVectorElementType; }
    unsigned int getVectorCount() const { return mVectorCount; }

    static const cChunkData mEmptyChunk;
    // Receives decoded control chunks; null (nothing in the engine sets it).
    static tControlCallback mControlCallback;

protected:
    // resetChunk for a reader that names every chunk it delivers (and the
    // end of the data): the name stays until the reader replaces it, which
    // spares releasing and taking a holder of the same name chunk by chunk.
    void resetChunkKeepingName()
    {
        resetChunkKeepingNameAndValue();
        resetValue();
    }
    // The same for a reader that gives the chunk a value (startValue) or
    // calls resetValue before it delivers it.
    void resetChunkKeepingNameAndValue()
    {
        // The fields of mEmptyChunk, spelled out: every chunk read starts here.
        mChunk.mKind = CHUNK_NONE;
        mChunk.mId = 0;
        mChunk.mChildCount = 0;
        mChunk.mReference = 0;
        mChunk.mBlobSize = 0;
    }
    void resetValue()
    {
        if (mChunk.mValue.getType().getExists())
            startValue(cDeltaType());
    }
    // Names the current chunk by a name the reader keeps unchanged until it
    // reads the next chunk (or copies it in with setName first), instead of
    // taking a holder of it chunk by chunk.
    void setNameView(const cFxName<char>& name) { mNameView = &name; }
    // Gives the current chunk an empty value of `type` and returns it, for
    // the reader to fill in place instead of copying a finished value in.
    cDeltaVariant& startValue(cDeltaType type);
    // Replaces the payload, freeing the previous block; `data` is a block of
    // the compacting memory's arrays heap (or the null handle).
    void setVectorPayload(FxCompactingHandle data, cDeltaType elementType, unsigned int count);
    void freeVectorData();

    FxCompactingHandle mVectorData = cFxCompactingMemoryManager::getNullHandle();
    cDeltaType mVectorElementType;
    std::uint32_t mVectorCount = 0;
    cChunkData mChunk;
    // When set, the current chunk's name instead of mChunk.mName.
    const cFxName<char>* mNameView = nullptr;
};

// A stream bound to an open file, which it neither opens nor closes; the file
// must outlive the stream.
class cDeltaFileSerializationStream : public cDeltaSerializationStream
{
public:
    explicit cDeltaFileSerializationStream(cFxFile& file) : mFile(file) {}

    cFxFile& getFile() const { return mFile; }

protected:
    cFxFile& mFile;
};
