#pragma once

// cDeltaSerializer: rebuilds an object graph from a serialized file. It picks
// the binary or XML object stream by the file's first bytes, creates the root
// object from the class named by the first chunk, walks the chunk sequence
// through the serialization accessor (which creates child objects, stores
// values and writes pointers), records objects by id and resolves references
// between them, hands raw data blocks to the objects that accept them
// (cDeltaBlobOwner), and returns an accessor on the root, which the caller
// owns.
//
// References to objects read earlier are stored at once; references to
// objects read later are kept as fix-ups and stored after the whole file has
// been read. All bookkeeping lives in the compacting memory's objects heap
// and is freed before load returns, so a serializer can load again.
//
// Malformed files end the program through a cDeltaSerializationException; so
// do parents nested more than cDeltaSerializationStream::kMaxNestingDepth
// deep.
// Things that are not errors: a chunk whose name matches no property or
// class (the item or subtree is skipped), a vector that does not fit its
// property (dropped), a reference to an id that no object carries (the
// pointer keeps its value).

#include <cstdint>
#include <vector>

#include "foundation/containers/compacted_list.h"
#include "reflection/values/accessor.h"
#include "reflection/values/blob_owner.h"
#include "reflection/values/serialization_accessor.h"
#include "reflection/streams/serialization_stream.h"

class cFxFile;

// Releases a blob owner's block when the scope ends.
class cDeltaBlobLock
{
public:
    explicit cDeltaBlobLock(cDeltaBlobOwner* owner = nullptr) : mOwner(owner) {}
    ~cDeltaBlobLock()
    {
        if (mOwner != nullptr)
            mOwner->releaseBlob();
        mOwner = nullptr;
    }
    cDeltaBlobLock(const cDeltaBlobLock&) = delete;
    cDeltaBlobLock& operator=(const cDeltaBlobLock&) = delete;

private:
    cDeltaBlobOwner* mOwner;
};

class cDeltaSerializer
{
public:
    // One object read with a non-zero id.
    struct sObject : public tFxIntrusiveCompactedDListNode<sObject>
    {
        cDeltaAccessor mObject;
        std::int32_t mId = 0;
    };

    // One reference that could not be resolved when it was read: the node
    // that is to receive the pointer (a copy that owns nothing) and the id.
    struct sFixup : public tFxIntrusiveCompactedDListNode<sFixup>
    {
        cDeltaSerializationAccessor mNode;
        std::int32_t mId = 0;
    };

    // Kept for the layout of the serializer; nothing fills it while loading.
    struct sObjectID : public tFxIntrusiveCompactedSListNode<sObjectID>
    {
        std::int32_t mId = 0;
    };

    cDeltaSerializer() = default;
    cDeltaSerializer(const cDeltaSerializer&) = delete;
    cDeltaSerializer& operator=(const cDeltaSerializer&) = delete;
    ~cDeltaSerializer();

    // Reads 6 bytes and puts them back, then loads through the binary stream
    // ("SERZ") or the XML stream ("<?xml "); anything else stops with "Not a
    // serialized file". The file stays open.
    cDeltaAccessor load(cFxFile& file);
    cDeltaAccessor load(cDeltaSerializationStream& stream);
    void free();

    void loadProperties(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& node);
    void accessorLoadParent(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& parent);
    void loadBeginParentFromStream(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& parent,
                                   int index);
    void loadValueFromStream(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& parent,
                             int index);
    void loadReferenceFromStream(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& parent,
                                 int index);
    void loadVector(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& node, int index);
    void loadBlobFromStream(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& parent);
    void fixupOrDeferReference(cDeltaSerializationAccessor& node, int id);

    // The lengths of the three lists, for tests.
    int getObjectCount() const { return mObjects.getSize(); }
    int getFixupCount() const { return mFixups.getSize(); }
    int getObjectIDCount() const { return mObjectIDs.getSize(); }

private:
    cDeltaAccessor loadXml(cFxFile& file);
    void recordObject(const cDeltaSerializationAccessor& node, int id);
    // The most derived part of the first object recorded with the id, or the
    // null accessor.
    cDeltaAccessor findObject(int id) const;
    // Reads past the subtree whose begin chunk is current, blob bytes
    // included, and past its end chunk.
    void skipSubtree(cDeltaSerializationStream& stream);
    // The last fix-up recorded so far (the null handle when none): fix-ups
    // into a copy are all recorded after the mark taken when it was made.
    FxCompactingHandle markFixups() const;
    // Settles the fix-ups after the mark whose node lies in a temporary
    // compacted copy, before the copy is written back and freed.
    void settleFixupsInto(FxCompactingHandle block, FxCompactingHandle mark);
    void freeFixup(sFixup* fixup);

    // The first object read with each id, beside mObjects, so references
    // resolve in constant time: open addressing over a power-of-two table
    // that keeps its size from one load to the next. A slot holds the
    // object's most derived part, found when the object is recorded, so a
    // reference to it later need not read the object to find its class. The
    // class is a position in a short list of the classes met, so that a slot
    // takes 16 bytes; consecutive ids share a run of slots.
    struct sIndexSlot
    {
        std::int32_t mId = 0; // 0: an empty slot (id 0 is never recorded)
        std::uint32_t mType = 0;
        void* mData = nullptr;
    };
    void indexObject(std::int32_t id, const cDeltaAccessor& object);
    void placeInIndex(const sIndexSlot& entry);
    std::uint32_t indexedTypeOf(sDeltaType* type);
    std::size_t firstIndexSlot(std::int32_t id) const;
    void clearIndex();

    tFxIntrusiveCompactedDList<sFixup, int> mFixups;
    tFxIntrusiveCompactedDList<sObject, int> mObjects;
    tFxIntrusiveCompactedSList<sObjectID, int> mObjectIDs;
    // The handle of mFixups' last record (the null handle when it is empty),
    // so a mark is taken without the compacting memory's lock.
    FxCompactingHandle mLastFixup = cFxCompactingMemoryManager::getNullHandle();
    std::vector<sIndexSlot> mObjectIndex;
    std::vector<sDeltaType*> mIndexedTypes;
    int mIndexedCount = 0;
    int mNestingDepth = 0;
};
