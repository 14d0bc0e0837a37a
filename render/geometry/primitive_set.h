// Primitive sets: one triangle strip as a display list of the graphics
// processor, indexing vertex arrays, with the tables the processor needs to
// read them; and the load-time descriptions they are built from.
//
// Byte order: the display-list block and the vertex data block stay exactly
// as the file gives them and as the graphics processor reads them,
// big-endian. Code that reads them on the host uses explicit big-endian reads
// (the triangle walk below does).
#pragma once

#include <cstdint>

#include "foundation/maths/vector2.h"
#include "foundation/maths/vector4.h"
#include "foundation/memory/temporary.h"
#include "platform/gx/gx.h"
#include "reflection/values/blob_owner.h"

// Base of the load-time descriptions of a primitive set.
class cHcPrimitiveSetDesc : public cHcTemporary
{
public:
    ~cHcPrimitiveSetDesc() override = default;

    uint32_t mNumPrimitives = 0;
};

// The description of the console's primitive sets: a display list (its block)
// and a vertex array (its own block). Both blocks come from the second memory
// bank's heap, 32-byte aligned; a primitive set built from the description
// takes them, and whatever is left is freed with the description.
class cHcPrimitiveSetDescWii : public cHcPrimitiveSetDesc, public cDeltaBlobOwner
{
public:
    class cHcVertexArrayWii;

    ~cHcPrimitiveSetDescWii() override;

    // Display-list block size for a strip of `indices` vertices of a format:
    // the next multiple of 32 above 3 + indices × fields × 2. 0 for a strip
    // the 16-bit vertex count cannot express, or a format without fields.
    static uint32_t calcDisplayListSize(uint32_t indices, uint32_t formatFlags);

    // The buffer for the display list, allocated on the first call.
    void acquireBlob(void*& data, int& size, bool, bool) override;
    void blobFilled(int bytes) override { mDisplayListFilled = bytes; }

    // Whether the description and its vertex array agree with their blocks
    // well enough to be drawn and walked safely: counts, sizes and offsets
    // within the blocks, every index of the display list inside its array.
    // On false, `reason` holds a message (at most reasonSize bytes).
    bool isConsistent(char* reason, int reasonSize) const;

    uint32_t mIndices = 0;  // vertices in the strip
    uint32_t mDataType = 0; // vertex format flags
    cHcVertexArrayWii* mVertexArray = nullptr;
    uint8_t* mDisplayListBlock = nullptr;
    uint32_t mDisplayListBlockSize = 0; // as allocated
    int32_t mDisplayListFilled = -1;    // bytes a file held; -1: not filled from a file
};

class cHcPrimitiveSetDescWii::cHcVertexArrayWii : public cHcTemporary, public cDeltaBlobOwner
{
public:
    static constexpr int kMaxArrays = 16;

    ~cHcVertexArrayWii() override;

    // The buffer for the vertex data block: with the second flag set it is
    // allocated, big enough for every array rounded up to 32 bytes. The size
    // asked for is DataSize, never more than the buffer holds.
    void acquireBlob(void*& data, int& size, bool, bool allocate) override;
    void blobFilled(int bytes) override { mDataFilled = bytes; }

    // The accessors the object stream goes through. Both array properties set
    // the one count; more than kMaxArrays arrays are refused: the count is
    // kept so that isConsistent reports it, but no element beyond the
    // capacity is ever stored.
    void setArrayCount(int count);
    int getArrayCount() const { return static_cast<int>(mArrayCount); }
    void setArrayOffset(int index, int32_t offset);
    void setArraySize(int index, int32_t size);
    int32_t getArrayOffset(int index) const;
    int32_t getArraySize(int index) const;

    // Bytes the block needs: every array's size rounded up to 32.
    uint32_t calcRoundedSize() const;

    uint32_t mDataSize = 0; // bytes of the block in the file
    uint8_t* mDataBlock = nullptr;
    uint32_t mDataBlockSize = 0; // as allocated
    int32_t mDataFilled = -1;    // bytes a file held; -1: not filled from a file
    int32_t mArrayOffset[kMaxArrays] = {};
    int32_t mArraySize[kMaxArrays] = {};
    uint32_t mArrayCount = 0;
};

// One vertex array of a primitive set as the graphics processor is pointed at
// it. The data is given as an offset into the set's vertex data block, so
// that an entry stays four 32-bit words as the heap figures assume. An entry
// with attribute 0 ends the table.
struct sHcVertexArrayEntry
{
    uint32_t mAttribute;
    uint32_t mOffset;
    uint32_t mStride;
    uint32_t mSize;
};

// A walked triangle's unit face normal (w = 0; the zero vector for parallel
// edges), worked out when asked for: a query misses most triangles it
// tests and needs no normal for them. It reads the walk's vertices as they
// stand, so it is asked during the visit of its own triangle only.
class cHcFaceNormal
{
public:
    // Of three vertices in slot order; `turned` swaps the two edges, as a
    // strip's odd triangles need to keep the winding of the even ones.
    cHcFaceNormal(const cFxVector4* vertices, bool turned) : mVertices(vertices), mTurned(turned) {}
    // A normal given ready.
    explicit cHcFaceNormal(const cFxVector4& normal) : mNormal(normal) {}

    cFxVector4 get() const;

private:
    // Null for a normal given ready.
    const cFxVector4* mVertices = nullptr;
    bool mTurned = false;
    cFxVector4 mNormal;
};

// The triangles of a walk, in slot order, with their texture coordinates
// when they were asked for (null otherwise) and the face normal. A true
// result accepts the triangle; setting `done` then ends the walk.
class iHcTriangleVisitor
{
public:
    virtual bool visitTriangle(cFxVector4* vertices, cFxVector2* texCoords, cFxVector4& normal,
                               bool& done) = 0;
    // What the walk calls. A visitor that needs the normal of only some
    // triangles overrides this one and asks `face` for them.
    virtual bool visitFace(cFxVector4* vertices, cFxVector2* texCoords, const cHcFaceNormal& face, bool& done)
    {
        cFxVector4 normal = face.get();
        return visitTriangle(vertices, texCoords, normal, done);
    }

protected:
    ~iHcTriangleVisitor() = default;
};

class cHcPrimitiveSetData
{
public:
    cHcPrimitiveSetData() = default;
    ~cHcPrimitiveSetData();
    cHcPrimitiveSetData(const cHcPrimitiveSetData&) = delete;
    cHcPrimitiveSetData& operator=(const cHcPrimitiveSetData&) = delete;

    // Fields of a format that the graphics processor reads.
    static unsigned int calcVertFormatNumAtrbs(unsigned int flags);

    // Builds the attribute formats and both descriptor lists for a format and
    // an empty array table (from the main heap, 32-byte aligned).
    void createFromType(unsigned int flags);

    // The triangles of the strip, degenerate ones left out. Returns false
    // when a visitor accepted a triangle and asked to stop, else true.
    bool walkTriangles(iHcTriangleVisitor& visitor, bool wantTexCoords) const;

    const uint8_t* getArrayData(const sHcVertexArrayEntry& entry) const
    {
        return mVertexData + entry.mOffset;
    }

    GXVtxAttrFmtList* mAttributeFormats = nullptr;
    GXVtxDescList* mIndexedDescriptors = nullptr;
    GXVtxDescList* mDirectDescriptors = nullptr;
    sHcVertexArrayEntry* mArrays = nullptr;
    uint8_t* mVertexData = nullptr;
    const uint8_t* mWeights = nullptr;
    uint8_t* mDisplayList = nullptr;
    uint32_t mDisplayListSize = 0;
    uint32_t mNumAttributes = 0;
    uint32_t mVertexDataSize = 0;

private:
    void freeTables();
};

class cHcPrimitiveSet
{
public:
    // An empty set: it draws and walks nothing.
    cHcPrimitiveSet() = default;
    // Builds the set from a description of the console's kind, taking its two
    // blocks; the vertex data is compacted in place so that every array
    // starts on 32 bytes. A description that is not consistent (see
    // cHcPrimitiveSetDescWii::isConsistent) gives an empty set and keeps its
    // blocks.
    explicit cHcPrimitiveSet(cHcPrimitiveSetDesc& desc);
    // Frees the two blocks to the second memory bank's heap.
    ~cHcPrimitiveSet();
    cHcPrimitiveSet(const cHcPrimitiveSet&) = delete;
    cHcPrimitiveSet& operator=(const cHcPrimitiveSet&) = delete;

    cHcPrimitiveSet* mNext = nullptr;
    uint32_t mNumPrimitives = 0;
    cHcPrimitiveSetData mData;
};
