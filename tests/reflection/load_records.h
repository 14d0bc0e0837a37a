#pragma once

// Hand-written reflection records for the loader's tests and its fuzz target,
// in the shape the metadata generator emits: a holder whose properties cover
// every kind of node the loader meets (owning arrays with an insert hook and
// with count hooks, a single owning pointer that can be set and one that can
// only be read, a reference pointer, an embedded object and an array of
// them, a vector-like value and an array of them, values, and a pointer to a
// non-class type), a blob owner that counts its calls, and a wrapper that
// converts to the vector-like class.
//
// Unlike generated hooks, these check indexes and capacities, so arbitrary
// input exercises the loader rather than the records. Every cLoadNode is
// tracked while it lives; holders do not delete what they point to, and
// tests end with destroyAll(), so a graph with shared or repeated pointers
// is released exactly once.

#include <cstdint>
#include <vector>

#include "foundation/text/string.h"
#include "reflection/values/blob_owner.h"
#include "reflection/types/delta_records.h"

namespace load_records
{

// "Value" sInt32, "Link" cLoadNode* (a reference).
class cLoadNode
{
public:
    cLoadNode();
    cLoadNode(const cLoadNode&) = delete;
    cLoadNode& operator=(const cLoadNode&) = delete;
    virtual ~cLoadNode();

    static bool isLive(const cLoadNode* node);
    static int getLiveCount();
    // Every live node, oldest first.
    static const std::vector<cLoadNode*>& getLiveNodes();
    static void destroyAll();

    std::int32_t mValue = 0;
    cLoadNode* mLink = nullptr;
};

// Adds "Weight" sFloat32.
class cLoadLeaf : public cLoadNode
{
public:
    float mWeight = 0.0f;
};

// A plain embedded class: "Size" sInt32, "Link" cLoadNode* (a reference).
struct cLoadPart
{
    std::int32_t mSize = 0;
    cLoadNode* mLink = nullptr;
};

// The vector-like class "cLoadVec3": three sFloat32 elements.
struct cLoadVec3
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Reached as cLoadVec3 only through its conversion operator; "X", "Y", "Z".
class cLoadRVec3
{
public:
    operator const cLoadVec3&() const { return mVec; }
    cLoadVec3 mVec;
};

// Receives blobs into an 8-byte buffer and counts the calls.
class cLoadBlob : public cLoadNode, public cDeltaBlobOwner
{
public:
    static constexpr int kBufferSize = 8;

    void acquireBlob(void*& data, int& size, bool first, bool second) override;
    void releaseBlob() override;

    unsigned char mBuffer[kBufferSize] = {};
    int mAcquired = 0;
    int mReleased = 0;
    bool mFirstFlag = true;
    bool mSecondFlag = false;
};

// Inherits "Value" and "Link", then: "Items" (owning cLoadNode* array with an
// insert hook), "Slots" (owning array with count, get and set hooks),
// "Owned" (owning pointer with a set hook), "Fixed" (owning pointer with a
// get hook only; a cLoadLeaf from construction), "Part" (embedded
// cLoadPart), "Parts" (array of cLoadPart), "Position" (cLoadVec3), "Path"
// (array of cLoadVec3), "Label" (cDeltaString), "Scale" (sFloat32) and
// "Raw" (sInt32*, a pointer the loader does not support).
class cLoadHolder : public cLoadNode
{
public:
    static constexpr int kCapacity = 4;

    cLoadHolder();

    cLoadNode* mItems[kCapacity] = {};
    std::int32_t mItemCount = 0;
    cLoadNode* mSlots[kCapacity] = {};
    std::int32_t mSlotCount = 0;
    cLoadNode* mOwned = nullptr;
    cLoadNode* mFixed = nullptr;
    cLoadPart mPart;
    cLoadPart mParts[kCapacity];
    std::int32_t mPartCount = 0;
    cLoadVec3 mPosition;
    cLoadVec3 mPath[kCapacity];
    std::int32_t mPathCount = 0;
    cFxString<char16_t> mLabel;
    float mScale = 0.0f;
    std::int32_t* mRaw = nullptr;
};

// Registers every record above once; safe to call again.
void registerLoadRecords();

} // namespace load_records
