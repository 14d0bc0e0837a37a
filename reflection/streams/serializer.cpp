/*
 * Builds an object graph from a binary or XML chunk stream, walking parent chunks recursively and
 * dispatching each chunk on the kind of the accessor it fills. Objects that carry an id go into a
 * list and an open-addressing index as they are created. A reference to an id not seen yet becomes
 * a fix-up record in the compacting memory. Fix-ups are resolved after the walk, in read order, or
 * earlier when the subtree holding them lives in a compacted copy that is about to be written
 * back. mLastFixup names the newest fix-up, so a caller can tell whether a subtree added any.
 * free() drops every record and the index, both at the end of a load and in the destructor.
 */
#include "reflection/streams/serializer.h"

#include <cstring>
#include <new>
#include <string>
#include <typeinfo>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "reflection/streams/binary_stream.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/types/type_name_cache.h"
#include "reflection/streams/xml_stream.h"

namespace
{

using eChunkKind = cDeltaSerializationStream::eChunkKind;

// The single compacting memory manager that holds every record and block this file allocates.
cFxCompactingMemoryManager& serializerCompactingMemory()
{
    return *tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
}

// The loops below compare this handle with the null handle to find the end of a list.
template <class T> FxCompactingHandle handleOf(T* element)
{
    return cFxCompactingMemoryManager::findHandle(element);
}

// The address is only used under the memory's lock in this file, because records and blocks move.
template <class T> T* elementAt(FxCompactingHandle handle)
{
    return static_cast<T*>(serializerCompactingMemory().getAddress(handle));
}

// A node without a property, such as the root, never counts as an array.
bool isArrayNode(const cDeltaSerializationAccessor& node)
{
    return node.getProperty().getExists() && (node.getProperty().getFlags() & kDeltaPropertyArray) != 0;
}

} // namespace

cDeltaSerializer::~cDeltaSerializer()
{
    // After a load the lists are empty already. Freeing what is left (rather
    // than only unlinking it) keeps a load that was cut short from leaving its
    // records in the compacting memory.
    free();
}

// ---------------------------------------------------------------------------
// Entry points

cDeltaAccessor cDeltaSerializer::load(cFxFile& file)
{
    // Six bytes cover both "<?xml " and the four-byte "SERZ" magic; the buffer starts zeroed, so a
    // short read leaves no stale bytes to compare.
    unsigned char head[6] = {};
    int count = file.readBytes(head, 6);
    // A failed read counts as nothing read, so the checks below fall through to the error.
    if (count < 0)
        count = 0;
    // Only what was read goes back: a shorter file must not gain bytes.
    if (count > 0)
        file.putBackBytes(head, count);
    // Four bytes decide the binary form; the stream reads them again itself, because they were put
    // back.
    if (count >= 4 && std::memcmp(head, "SERZ", 4) == 0)
    {
        cDeltaBinarySerializationStream stream(file);
        return load(stream);
    }
    // XML needs all six bytes, the space after "xml" included.
    if (count == 6 && std::memcmp(head, "<?xml ", 6) == 0)
        return loadXml(file);
    // Anything else, an empty file included, stops here; raise never returns, so no value is
    // missing.
    cDeltaSerializationException::raise("Not a serialized file");
}

cDeltaAccessor cDeltaSerializer::loadXml(cFxFile& file)
{
    cDeltaXmlSerializationStream stream(file);
    return load(stream);
}

// Reads the first chunk, builds the root by class name, loads its items, resolves the fix-ups
// still left, and frees every record before it returns the root's object accessor.
cDeltaAccessor cDeltaSerializer::load(cDeltaSerializationStream& stream)
{
    // Class and property names repeat for every object; the cache answers
    // them by handle for the length of the load.
    cDeltaTypeNameCache names;
    // Reset, so that the same serializer can run a second load after the first.
    mNestingDepth = 0;
    stream.beginReading();
    stream.readNextChunk();
    // The root must be a parent; say so rather than look up an empty or
    // stray name as a class.
    if (stream.getKind() == cDeltaSerializationStream::CHUNK_NONE)
        cDeltaSerializationException::raise("(%d): Unexpected end of file", stream.getCurrentPosition());
    if (stream.getKind() != cDeltaSerializationStream::CHUNK_BEGIN_PARENT)
        cDeltaSerializationException::raise("(%d): Unexpected chunk", stream.getCurrentPosition());

    // The class is looked up by the begin chunk's name; null data is taken as a failed allocation.
    const cDeltaAccessor created = cDeltaAccessor::create(stream.getName());
    if (created.getData() == nullptr)
        cDeltaSerializationException::raise("(%d): Out of memory creating the root object",
                                            stream.getCurrentPosition());
    cDeltaSerializationAccessor root(created);
    // Id 0 means "no id" and is never recorded; it also marks empty index slots.
    if (root.getObjectAccessor().getExists() && stream.getId() != 0)
        recordObject(root, stream.getId());

    // For a root of parent kind this reaches accessorLoadParent, which reads up to and past the
    // root's end chunk.
    loadProperties(stream, root);

    // Fix-ups, in the order the references were read. The records are copied
    // out a batch at a time first: storing a pointer may allocate, and the
    // records move.
    constexpr int kFixupBatch = 64;
    // Fix-ups already settled into embedded copies were freed and unlinked, so this walk meets
    // only the ones left.
    FxCompactingHandle handle = handleOf(mFixups.getFirst());
    while (handle != cFxCompactingMemoryManager::getNullHandle())
    {
        // The batch arrays live outside the lock; the lock covers only the copying.
        cDeltaSerializationAccessor nodes[kFixupBatch];
        std::int32_t ids[kFixupBatch];
        int count = 0;
        {
            cFxCompactingMemoryLock lock(serializerCompactingMemory());
            for (; count < kFixupBatch && handle != cFxCompactingMemoryManager::getNullHandle(); ++count)
            {
                const sFixup* fixup = elementAt<sFixup>(handle);
                nodes[count] = fixup->mNode;
                ids[count] = fixup->mId;
                // The handle is taken before the lock goes: unlike an address, it stays valid
                // while records move.
                handle = handleOf(mFixups.getNext(*fixup));
            }
        }
        for (int i = 0; i < count; ++i)
        {
            // An id that never appeared in the file is passed over, and the pointer keeps whatever
            // it held.
            const cDeltaAccessor object = findObject(ids[i]);
            if (object.getExists())
                nodes[i].assignReferenceToMostDerived(object);
        }
    }

    // Empties the object and fix-up lists and the index, so the destructor finds nothing more to
    // free.
    free();
    stream.endReading();
    return root.getObjectAccessor();
}

// Clears the index first, then destroys and frees each object record, each fix-up and each id
// record under one lock.
void cDeltaSerializer::free()
{
    clearIndex();
    cFxCompactingMemoryManager& memory = serializerCompactingMemory();
    cFxCompactingMemoryLock lock(memory);
    while (sObject* object = mObjects.getFirst())
    {
        mObjects.remove(*object);
        object->~sObject();
        memory.free(object);
    }
    while (sFixup* fixup = mFixups.getFirst())
        freeFixup(fixup);
    // With the list empty, no mark can name a fix-up; later marks compare against the null handle.
    mLastFixup = cFxCompactingMemoryManager::getNullHandle();
    while (sObjectID* id = mObjectIDs.getFirst())
    {
        mObjectIDs.removeFirst();
        id->~sObjectID();
        memory.free(id);
    }
}

// Unlinks and frees one fix-up; when it was the newest, mLastFixup moves back to the one before
// it, so the marks taken by callers stay comparable.
void cDeltaSerializer::freeFixup(sFixup* fixup)
{
    cFxCompactingMemoryManager& memory = serializerCompactingMemory();
    cFxCompactingMemoryLock lock(memory);
    if (handleOf(fixup) == mLastFixup)
        mLastFixup = handleOf(mFixups.getPrevious(*fixup));
    mFixups.remove(*fixup);
    fixup->~sFixup();
    memory.free(fixup);
}

// ---------------------------------------------------------------------------
// Objects and references

void cDeltaSerializer::recordObject(const cDeltaSerializationAccessor& node, int id)
{
    cFxCompactingMemoryManager& memory = serializerCompactingMemory();
    cFxCompactingMemoryLock lock(memory);
    // Each record is a separate compacting-memory object, constructed in place and destroyed
    // explicitly in free().
    void* object = memory.allocateObject(sizeof(sObject));
    FxAssertMsg(object != 0, "Out of compacting heap memory, %d objects", mObjects.getSize());
    sObject* record = ::new (object) sObject();
    record->mObject = node.getObjectAccessor();
    record->mId = id;
    mObjects.insertLast(*record);
    // The index holds the most-derived object, so a later reference resolves to the full object
    // whichever base the node accessed.
    indexObject(id, record->mObject.goToMostDerived());
}

// Example: id 35 gives run 2 * 2654435761 mod 2^32 = 1013904226; shifted left by 4, or-ed with 3
// and masked to a 128-slot table, that lands in slot 35, beside ids 32 to 47. The mask relies on
// the table size being a power of two, which the growth in indexObject keeps (128, then doubling).
std::size_t cDeltaSerializer::firstIndexSlot(std::int32_t id) const
{
    // Runs of 16 consecutive ids keep to 16 consecutive slots (four cache
    // lines), so objects recorded in id order fill the table in order; the
    // runs themselves are spread by a multiplicative hash.
    const std::uint32_t bits = std::uint32_t(id);
    const std::uint32_t run = (bits >> 4) * 2654435761u;
    return (std::size_t(run) << 4 | (bits & 15u)) & (mObjectIndex.size() - 1);
}

// Slots store the position in mIndexedTypes rather than the type; clearIndex empties that list, so
// positions hold only within one load.
std::uint32_t cDeltaSerializer::indexedTypeOf(sDeltaType* type)
{
    // A load meets few classes, and mostly the one met last.
    for (std::size_t i = mIndexedTypes.size(); i-- > 0;)
    {
        if (mIndexedTypes[i] == type)
            return std::uint32_t(i);
    }
    mIndexedTypes.push_back(type);
    return std::uint32_t(mIndexedTypes.size() - 1);
}

// Worked: on an empty table 2 > 0, so the table becomes 128 slots; placing the 65th object gives
// 130 > 128 and doubles it to 256, rehashing every entry.
void cDeltaSerializer::indexObject(std::int32_t id, const cDeltaAccessor& object)
{
    // At most half full, so a search always meets an empty slot.
    if (2 * (mIndexedCount + 1) > int(mObjectIndex.size()))
    {
        std::vector<sIndexSlot> old(mObjectIndex.size() < 64 ? 128 : 2 * mObjectIndex.size());
        // After the swap mIndexedCount is rebuilt by placeInIndex, which counts each entry again.
        old.swap(mObjectIndex);
        mIndexedCount = 0;
        for (const sIndexSlot& slot : old)
        {
            if (slot.mId != 0)
                placeInIndex(slot);
        }
    }
    // The slot keeps the id, the type's position and the raw data pointer, from which findObject
    // rebuilds an accessor.
    placeInIndex({id, indexedTypeOf(object.getType().getRecord()), object.getData()});
}

void cDeltaSerializer::placeInIndex(const sIndexSlot& entry)
{
    const std::size_t mask = mObjectIndex.size() - 1;
    // Linear probing that wraps with the mask; it ends because the table is never more than half
    // full.
    for (std::size_t i = firstIndexSlot(entry.mId);; i = (i + 1) & mask)
    {
        sIndexSlot& slot = mObjectIndex[i];
        // A later object with the same id leaves the first in place.
        if (slot.mId == entry.mId)
            return;
        if (slot.mId == 0)
        {
            slot = entry;
            ++mIndexedCount;
            return;
        }
    }
}

// The table keeps its size for the next load; its slots are only wiped when something was placed,
// while the type list is always cleared.
void cDeltaSerializer::clearIndex()
{
    mIndexedTypes.clear();
    if (mIndexedCount == 0)
        return;
    for (sIndexSlot& slot : mObjectIndex)
        slot = sIndexSlot();
    mIndexedCount = 0;
}

// Probes from the id's first slot until the id or an empty slot turns up; an empty table or id 0
// returns an empty accessor at once, before the mask of an unsized table is used.
cDeltaAccessor cDeltaSerializer::findObject(int id) const
{
    if (mIndexedCount == 0 || id == 0)
        return cDeltaAccessor();
    const std::size_t mask = mObjectIndex.size() - 1;
    for (std::size_t i = firstIndexSlot(id);; i = (i + 1) & mask)
    {
        const sIndexSlot& slot = mObjectIndex[i];
        if (slot.mId == id)
            return cDeltaAccessor(cDeltaType(mIndexedTypes[slot.mType]), slot.mData);
        if (slot.mId == 0)
            return cDeltaAccessor();
    }
}

// Id 0 stores a null pointer; an object already recorded is assigned at once; any other id becomes
// a fix-up resolved later.
void cDeltaSerializer::fixupOrDeferReference(cDeltaSerializationAccessor& node, int id)
{
    if (id == 0)
    {
        node.assignNullPointer();
        return;
    }
    const cDeltaAccessor object = findObject(id);
    if (object.getExists())
    {
        node.assignReferenceToMostDerived(object);
        return;
    }
    cFxCompactingMemoryManager& memory = serializerCompactingMemory();
    cFxCompactingMemoryLock lock(memory);
    void* fixup = memory.allocateObject(sizeof(sFixup));
    FxAssertMsg(fixup != 0, "Out of compacting heap memory, %d fixups", mFixups.getSize());
    sFixup* record = ::new (fixup) sFixup();
    record->mNode = node;
    record->mId = id;
    mFixups.insertLast(*record);
    // The newest fix-up, against which markFixups and settleFixupsInto compare.
    mLastFixup = handleOf(record);
}

FxCompactingHandle cDeltaSerializer::markFixups() const
{
    return mLastFixup;
}

// Scans the fix-ups recorded after the mark, one lock per fix-up found: a match is copied out and
// freed under the lock, then resolved outside it, and the scan resumes from the saved handle.
void cDeltaSerializer::settleFixupsInto(FxCompactingHandle block, FxCompactingHandle mark)
{
    // Nothing recorded after the mark, or no copy: nothing to settle.
    if (block == cFxCompactingMemoryManager::getNullHandle() || mLastFixup == mark)
        return;
    // Only fix-ups recorded while the copy was loaded can point into it; the
    // mark itself was recorded before and stays where it is. Fix-ups into
    // other blocks are passed over under one lock.
    FxCompactingHandle handle = cFxCompactingMemoryManager::getNullHandle();
    bool started = false;
    for (;;)
    {
        cDeltaSerializationAccessor node;
        std::int32_t id = 0;
        bool intoBlock = false;
        {
            cFxCompactingMemoryLock lock(serializerCompactingMemory());
            if (!started)
            {
                // A null mark means the list was empty when the mark was taken, so the scan starts
                // at the first fix-up.
                handle = mark == cFxCompactingMemoryManager::getNullHandle()
                             ? handleOf(mFixups.getFirst())
                             : handleOf(mFixups.getNext(*elementAt<sFixup>(mark)));
                started = true;
            }
            while (!intoBlock && handle != cFxCompactingMemoryManager::getNullHandle())
            {
                sFixup* fixup = elementAt<sFixup>(handle);
                // The next handle is taken before freeFixup unlinks the current record.
                handle = handleOf(mFixups.getNext(*fixup));
                // The node's handle equal to the block means the pointer sits inside the copy.
                intoBlock = fixup->mNode.getHandle() == block;
                if (intoBlock)
                {
                    node = fixup->mNode;
                    id = fixup->mId;
                    freeFixup(fixup);
                }
            }
        }
        if (!intoBlock)
            return;
        // The copy is about to be written back and freed: a pointer that can
        // be resolved now goes back with it; one that cannot is dropped and
        // keeps the value the copy gives it.
        const cDeltaAccessor object = findObject(id);
        // Either way the record is gone, so the final pass in load no longer sees it.
        if (object.getExists())
            node.assignReferenceToMostDerived(object);
        else
            cDebugStream::outputDebug("Reference to object %d inside an embedded object is left unresolved",
                                      id);
        // The saved handle is null once the last fix-up has been looked at.
        if (handle == cFxCompactingMemoryManager::getNullHandle())
            return;
    }
}

// ---------------------------------------------------------------------------
// The walk

void cDeltaSerializer::loadProperties(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& node)
{
    // Every case but KIND_NONE consumes what it reads, so the caller's loop moves forward;
    // KIND_NONE leaves the current chunk to the caller.
    switch (node.mKind)
    {
    case cDeltaSerializationAccessor::KIND_PARENT:
        accessorLoadParent(stream, node);
        break;
    case cDeltaSerializationAccessor::KIND_VALUE:
        if (stream.getKind() != cDeltaSerializationStream::CHUNK_VALUE)
            cDeltaSerializationException::raise("(%d): Expected value chunk", stream.getCurrentPosition());
        node.assignValue(stream.getValue());
        stream.readNextChunk();
        break;
    case cDeltaSerializationAccessor::KIND_REFERENCE:
        if (stream.getKind() != cDeltaSerializationStream::CHUNK_REFERENCE)
            cDeltaSerializationException::raise("(%d): Expected reference chunk",
                                                stream.getCurrentPosition());
        fixupOrDeferReference(node, stream.getReference());
        stream.readNextChunk();
        break;
    case cDeltaSerializationAccessor::KIND_VECTOR:
        loadVector(stream, node, 0);
        break;
    case cDeltaSerializationAccessor::KIND_UNSUPPORTED:
        // A begin chunk takes its whole subtree with it; anything else is
        // one chunk.
        if (stream.getKind() == cDeltaSerializationStream::CHUNK_BEGIN_PARENT)
            skipSubtree(stream);
        else
            stream.readNextChunk();
        break;
    case cDeltaSerializationAccessor::KIND_NONE:
        break;
    }
}

// Enters on the parent's begin chunk and leaves past its end chunk. Items are numbered by index in
// order; blobs take no index.
void cDeltaSerializer::accessorLoadParent(cDeltaSerializationStream& stream,
                                          cDeltaSerializationAccessor& parent)
{
    const int childCount = stream.getChildCount();
    if (childCount < 0)
        cDeltaSerializationException::raise("(%d): Invalid child count %d", stream.getCurrentPosition(),
                                            childCount);
    // The root counts as depth 1, so a 1001st nested parent raises.
    if (++mNestingDepth > cDeltaSerializationStream::kMaxNestingDepth)
        cDeltaSerializationException::raise("(%d): Objects nested more than %d deep",
                                            stream.getCurrentPosition(),
                                            cDeltaSerializationStream::kMaxNestingDepth);
    // Set before any child is read.
    parent.setChildCount(childCount);
    stream.readNextChunk();
    int index = 0;
    for (;;)
    {
        const eChunkKind kind = stream.getKind();
        // The end of the data also leaves the loop, and is reported just below.
        if (kind == cDeltaSerializationStream::CHUNK_END_PARENT ||
            kind == cDeltaSerializationStream::CHUNK_NONE)
            break;
        switch (kind)
        {
        // A blob fills the parent itself and does not advance the index.
        case cDeltaSerializationStream::CHUNK_BLOB:
            loadBlobFromStream(stream, parent);
            break;
        case cDeltaSerializationStream::CHUNK_NIL:
            parent.assignNil(index);
            stream.readNextChunk();
            ++index;
            break;
        case cDeltaSerializationStream::CHUNK_BEGIN_PARENT:
            loadBeginParentFromStream(stream, parent, index);
            ++index;
            break;
        case cDeltaSerializationStream::CHUNK_VALUE:
            loadValueFromStream(stream, parent, index);
            ++index;
            break;
        case cDeltaSerializationStream::CHUNK_VECTOR:
            loadVector(stream, parent, index);
            ++index;
            break;
        case cDeltaSerializationStream::CHUNK_REFERENCE:
            loadReferenceFromStream(stream, parent, index);
            ++index;
            break;
        // Control chunks never arrive here, since the reader consumes them.
        default:
            cDeltaSerializationException::raise("(%d): Unexpected chunk", stream.getCurrentPosition());
        }
    }
    if (stream.getKind() == cDeltaSerializationStream::CHUNK_NONE)
        cDeltaSerializationException::raise("(%d): Unexpected end of file", stream.getCurrentPosition());

    // An end chunk whose name is neither the parent's nor a pseudonym is
    // accepted; only a pseudonym of another type is a mismatch.
    const cFxName<char>& endName = stream.getName();
    // Example: an end name registered as a pseudonym of class B under a parent of class A raises;
    // an unregistered name passes.
    if (!parent.hasName(endName))
    {
        const cFxName<char> parentName = parent.getName();
        const cDeltaType pseudonym = cDeltaMetaDataRegistry::getRegistered().findTypeForPseudonym(endName);
        if (pseudonym.getExists() && pseudonym.getName() != parentName)
            cDeltaSerializationException::raise("(%d): Mismatched begin and end chunks",
                                                stream.getCurrentPosition());
    }
    // The depth goes down before the end chunk is consumed.
    --mNestingDepth;
    stream.readNextChunk();
}

// Starts on a begin chunk and stops past its matching end chunk, counting nested begins; at the
// end of the data it stops too, and the last read again delivers CHUNK_NONE.
void cDeltaSerializer::skipSubtree(cDeltaSerializationStream& stream)
{
    int depth = 0;
    for (;;)
    {
        stream.readNextChunk();
        const eChunkKind kind = stream.getKind();
        if (kind == cDeltaSerializationStream::CHUNK_NONE)
            break;
        if (kind == cDeltaSerializationStream::CHUNK_BEGIN_PARENT)
            ++depth;
        else if (kind == cDeltaSerializationStream::CHUNK_END_PARENT)
        {
            if (depth == 0)
                break;
            --depth;
        }
        else if (kind == cDeltaSerializationStream::CHUNK_BLOB)
            stream.readBlobData(nullptr, 0);
    }
    stream.readNextChunk();
}

// Builds or finds the child by name and index, records its id, loads it, settles fix-ups into a
// compacted copy, then hands the child back to the parent.
void cDeltaSerializer::loadBeginParentFromStream(cDeltaSerializationStream& stream,
                                                 cDeltaSerializationAccessor& parent, int index)
{
    cDeltaSerializationAccessor child(cDeltaSerializationAccessor::mEmpty);
    parent.goToOrCreateChild(child, stream.getName(), index);
    if (!child.getExists())
    {
        // No such property or class: the whole subtree is passed over.
        skipSubtree(stream);
        return;
    }
    const int id = stream.getId();
    if (child.getObjectAccessor().getExists() && id != 0)
        recordObject(child, id);
    // The mark lets the check below see whether the subtree added fix-ups.
    const FxCompactingHandle mark = markFixups();
    loadProperties(stream, child);
    // Most subtrees record no fix-up: the call is left out for them.
    if (mLastFixup != mark && child.getStorage() == cDeltaSerializationAccessor::STORAGE_COMPACTED)
        settleFixupsInto(child.getHandle(), mark);
    // Any fix-up left pointing into a compacted copy was settled before this write-back, which the
    // comment in settleFixupsInto describes.
    parent.assignChildAndRelease(child, index);
}

// A value chunk either fills a value property or stands for an object with no children, which is
// accepted only as the parent's last item.
void cDeltaSerializer::loadValueFromStream(cDeltaSerializationStream& stream,
                                           cDeltaSerializationAccessor& parent, int index)
{
    cDeltaSerializationAccessor child(cDeltaSerializationAccessor::mEmpty);
    parent.goToOrCreateChild(child, stream.getName(), index);
    if (!child.getExists())
    {
        stream.readNextChunk();
        return;
    }
    if (child.mKind == cDeltaSerializationAccessor::KIND_VALUE)
    {
        child.assignValue(stream.getValue());
        stream.readNextChunk();
        return;
    }
    // In an array the object would be lost without a word (XML reads
    // "<X></X>" as an empty text value, unlike "<X/>").
    if (isArrayNode(parent))
    {
        const cFxName<char> name = stream.getName();
        const std::string text(name.getCStr(), std::size_t(name.length()));
        cDeltaSerializationException::raise(
            "(%d): Object %s in an array is written as a value; an object without children is <%s/>",
            stream.getCurrentPosition(), text.c_str(), text.c_str());
    }
    stream.readNextChunk();
    if (stream.getKind() != cDeltaSerializationStream::CHUNK_END_PARENT)
        cDeltaSerializationException::raise("(%d): end tag mismatch after character value",
                                            stream.getCurrentPosition());
}

// When the parent is itself an owned pointer, the reference fills the parent and the index is not
// used.
void cDeltaSerializer::loadReferenceFromStream(cDeltaSerializationStream& stream,
                                               cDeltaSerializationAccessor& parent, int index)
{
    if (parent.getIsOwnedPointer())
    {
        fixupOrDeferReference(parent, stream.getReference());
        stream.readNextChunk();
        return;
    }
    cDeltaSerializationAccessor child(cDeltaSerializationAccessor::mEmpty);
    parent.goToOrCreateChild(child, stream.getName(), index);
    if (!child.getExists())
    {
        stream.readNextChunk();
        return;
    }
    const FxCompactingHandle mark = markFixups();
    // The child's kind decides here: a reference child goes to fixupOrDeferReference, and other
    // kinds check the chunk as loadProperties does.
    loadProperties(stream, child);
    // Most subtrees record no fix-up: the call is left out for them.
    if (mLastFixup != mark && child.getStorage() == cDeltaSerializationAccessor::STORAGE_COMPACTED)
        settleFixupsInto(child.getHandle(), mark);
    parent.assignChildAndRelease(child, index);
}

// Handles the two forms a vector can take, packed elements or an object, plus nil and stray
// chunks; each case consumes what it belongs to, except an end chunk or the end of the data, left
// for the caller.
void cDeltaSerializer::loadVector(cDeltaSerializationStream& stream, cDeltaSerializationAccessor& node,
                                  int index)
{
    switch (stream.getKind())
    {
    case cDeltaSerializationStream::CHUNK_VECTOR:
    {
        // The packed form; node is the parent of the vector property.
        const bool arrayParent = isArrayNode(node);
        cDeltaSerializationAccessor child(cDeltaSerializationAccessor::mEmpty);
        if (arrayParent)
            node.goToChild(child, index);
        else
            node.goToChild(child, stream.getName());
        const cDeltaType vectorType = child.getValueType();
        const cDeltaVectorType vector(vectorType);
        const sDeltaVectorType* record =
            vectorType.getKind() == DELTA_KIND_VECTOR ? vector.getRecord() : nullptr;
        // Example: a property of 3 elements meeting a packed chunk of 4 is dropped, and the
        // property keeps its value.
        if (record == nullptr || record->mConstructFromElements == nullptr ||
            !(vector.getElementType() == stream.getVectorElementType()) ||
            unsigned(vector.getNumElements()) != stream.getVectorCount())
        {
            stream.readNextChunk();
            return;
        }
        tFxArrayPtr<signed char> block;
        {
            cFxCompactingMemoryManager& memory = serializerCompactingMemory();
            cFxCompactingMemoryLock lock(memory);
            const int size = vectorType.getDeclaredSize();
            // A size of 0 still takes one byte, so the block has a handle.
            block.create(static_cast<unsigned long>(size > 0 ? size : 1));
            if (block.getHandle() != cFxCompactingMemoryManager::getNullHandle())
                record->mConstructFromElements(block.get(), memory.getAddress(stream.getVectorData()),
                                               stream.getVectorCount());
        }
        // Raised outside the compacting memory's lock, which is always taken
        // after the format mutex that the report takes.
        if (block.getHandle() == cFxCompactingMemoryManager::getNullHandle())
            cDeltaSerializationException::raise("(%d): Out of compacting memory for a vector",
                                                stream.getCurrentPosition());
        // The new block becomes the value, stored at the index of an array parent or at position 0
        // of the property.
        cDeltaSerializationAccessor value(vectorType.getClass(), block);
        if (arrayParent)
            node.assignChild(value, index);
        else
            child.assignChild(value, 0);
        stream.readNextChunk();
        return;
    }
    case cDeltaSerializationStream::CHUNK_BEGIN_PARENT:
    {
        // The object form; node is the vector node itself, and is emptied at
        // the end so that the caller's assignChild with it stores nothing.
        const bool arrayNode = isArrayNode(node);
        // Outside an array the current begin chunk is the property; the object's own begin chunk
        // should follow it.
        if (!arrayNode)
        {
            stream.readNextChunk();
            if (stream.getKind() != cDeltaSerializationStream::CHUNK_BEGIN_PARENT)
            {
                // Not an object: skip the rest of the property, its end chunk
                // included.
                int depth = 0;
                for (;;)
                {
                    const eChunkKind kind = stream.getKind();
                    if (kind == cDeltaSerializationStream::CHUNK_NONE)
                        break;
                    if (kind == cDeltaSerializationStream::CHUNK_END_PARENT && depth == 0)
                    {
                        stream.readNextChunk();
                        break;
                    }
                    if (kind == cDeltaSerializationStream::CHUNK_BEGIN_PARENT)
                        ++depth;
                    else if (kind == cDeltaSerializationStream::CHUNK_END_PARENT)
                        --depth;
                    else if (kind == cDeltaSerializationStream::CHUNK_BLOB)
                        stream.readBlobData(nullptr, 0);
                    stream.readNextChunk();
                }
                // Emptied so that the caller stores nothing.
                node = cDeltaSerializationAccessor::mEmpty;
                return;
            }
        }
        // The class is named by the object's begin chunk.
        const cDeltaClass clazz(stream.getName());
        const sDeltaClass* record = clazz.getRecord();
        // The object cannot be constructed without a constructor and a positive size.
        if (record == nullptr || record->mConstruct == nullptr || record->mSize <= 0)
        {
            // No class to build the value in: the object is skipped.
            skipSubtree(stream);
            if (!arrayNode)
                stream.readNextChunk();
            node = cDeltaSerializationAccessor::mEmpty;
            return;
        }
        tFxArrayPtr<signed char> block;
        {
            cFxCompactingMemoryLock lock(serializerCompactingMemory());
            // The block has the class's size and is constructed under the lock, while its address
            // holds.
            block.create(static_cast<unsigned long>(record->mSize));
            if (block.getHandle() != cFxCompactingMemoryManager::getNullHandle())
                record->mConstruct(block.get());
        }
        if (block.getHandle() == cFxCompactingMemoryManager::getNullHandle())
            cDeltaSerializationException::raise("(%d): Out of compacting memory for a vector",
                                                stream.getCurrentPosition());
        cDeltaSerializationAccessor object(clazz, block);
        const FxCompactingHandle mark = markFixups();
        loadProperties(stream, object);
        // Fix-ups into the fresh block are settled before its value is copied into the node.
        if (mLastFixup != mark)
            settleFixupsInto(object.getHandle(), mark);
        // Consumes the property's end chunk that follows the object.
        if (!arrayNode)
            stream.readNextChunk();
        {
            cFxCompactingMemoryLock lock(serializerCompactingMemory());
            // The object is stored only when its class is the vector's declared class or derives
            // from it; otherwise nothing is stored.
            const cDeltaAccessor base = cDeltaAccessor(object.getType(), object.getAddress())
                                            .goToBaseClass(node.getValueType().getClass());
            if (base.getExists())
            {
                cDeltaSerializationAccessor value(base);
                node.assignChild(value, 0);
            }
        }
        node = cDeltaSerializationAccessor::mEmpty;
        return;
    }
    // A nil chunk empties the vector at position 0.
    case cDeltaSerializationStream::CHUNK_NIL:
        node.assignNil(0);
        stream.readNextChunk();
        return;
    case cDeltaSerializationStream::CHUNK_END_PARENT:
    case cDeltaSerializationStream::CHUNK_NONE:
        return;
    default:
        // Any other chunk (a reference named after a vector property) is
        // dropped: left unconsumed, the parent's loop would meet it again
        // and again.
        if (stream.getKind() == cDeltaSerializationStream::CHUNK_BLOB)
            stream.readBlobData(nullptr, 0);
        stream.readNextChunk();
        return;
    }
}

// Hands the blob's bytes to the parent object when that object derives from cDeltaBlobOwner;
// otherwise the bytes are skipped.
void cDeltaSerializer::loadBlobFromStream(cDeltaSerializationStream& stream,
                                          cDeltaSerializationAccessor& parent)
{
    const cDeltaAccessor object = parent.getObjectAccessor();
    const cDeltaAccessor owner =
        object.getExists() ? object.goToBaseClass(cDeltaClass(typeid(cDeltaBlobOwner))) : cDeltaAccessor();
    if (owner.getExists() && owner.getData() != nullptr)
    {
        cDeltaBlobOwner* blobOwner = static_cast<cDeltaBlobOwner*>(owner.getData());
        cDeltaBlobLock lock(blobOwner);
        void* data = nullptr;
        int size = 0;
        blobOwner->acquireBlob(data, size, false, true);
        // A null buffer asks for 0 bytes, which still consumes the whole blob; blobFilled gets the
        // count actually copied, fewer than size when the file holds fewer.
        blobOwner->blobFilled(stream.readBlobData(data, data != nullptr ? size : 0));
    }
    else
    {
        // No owner takes the bytes: they are skipped, not read as chunks.
        stream.readBlobData(nullptr, 0);
    }
    // The blob's bytes are consumed by now, so the next chunk can be read.
    stream.readNextChunk();
}
