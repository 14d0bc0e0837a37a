/*
 * Works out, once per vertex type, which fields a set of format flags gives and in what order, and
 * answers every field question from that result. Each query goes through decode. Decode first
 * reads the field count without a lock using acquire order, then checks it again under one mutex
 * that all types share. A field's size follows from its usage, and a vertex's size is the sum of
 * its field sizes.
 */
#include "render/geometry/vertex_type.h"

#include <atomic>

#include "foundation/debug/debug_stream.h"
#include "foundation/threads/mutex.h"

namespace
{

// Decoding is rare (once per type), so one lock serves every type.
cFxMutex& decodeMutex()
{
    static cFxMutex mutex;
    return mutex;
}

} // namespace

unsigned int cHcVertexTypeWii::decode()
{
    // The count is written last, with release order, so that a thread that
    // reads a decoded count also sees the fields.
    const uint8_t known = std::atomic_ref<uint8_t>(mNumFields).load(std::memory_order_acquire);
    if (known != kNotDecoded)
        return known;
    cFxMutexLock lock(decodeMutex());
    // The count is checked again under the lock because another thread may have finished decoding
    // between the first read and taking the lock; its result is returned unchanged.
    if (mNumFields != kNotDecoded)
        return mNumFields;
    uint8_t count = 0;
    for (const sHcVertexField& field : kHcVertexFields)
    {
        if ((mFormatFlags & field.mBit) == 0)
            continue;
        mFieldUsage[count] = field.mUsage;
        mFieldUsageIndex[count] = field.mUsageIndex;
        ++count;
    }
    // Blend weights go after every hardware field, with usage index 0. For example, POSITION |
    // COLOUR | TEXCOORD0 | BLEND_WEIGHTS gives position, colour, texcoord 0 and weights, so the
    // count is 4.
    if ((mFormatFlags & HC_VERTEX_BLEND_WEIGHTS) != 0)
    {
        mFieldUsage[count] = HC_USAGE_BLEND_WEIGHTS;
        mFieldUsageIndex[count] = 0;
        ++count;
    }
    std::atomic_ref<uint8_t>(mNumFields).store(count, std::memory_order_release);
    return count;
}

unsigned int cHcVertexTypeWii::getNumFields()
{
    return decode();
}

unsigned int cHcVertexTypeWii::getFieldUsage(unsigned int field)
{
    return field < decode() ? mFieldUsage[field] : static_cast<unsigned int>(HC_USAGE_NONE);
}

unsigned int cHcVertexTypeWii::getFieldUsageIndex(unsigned int field)
{
    return field < decode() ? mFieldUsageIndex[field] : 0;
}

bool cHcVertexTypeWii::operator==(cHcVertexType& other)
{
    const auto* wii = dynamic_cast<const cHcVertexTypeWii*>(&other);
    return wii != nullptr && wii->mFormatFlags == mFormatFlags;
}

unsigned int cHcVertexTypeWii::getFieldSize(unsigned int field)
{
    const unsigned int usage = getFieldUsage(field);
    switch (usage)
    {
    case HC_USAGE_POSITION:
        FxAssertMsg((mFormatFlags & HC_VERTEX_POSITION) != 0,
                    "Vertex type 0x%x has a position field without the "
                    "position bit",
                    static_cast<unsigned>(mFormatFlags));
        return 12;
    case HC_USAGE_NORMAL:
        return 12;
    case HC_USAGE_COLOUR:
        return 4;
    case HC_USAGE_BLEND_WEIGHTS:
        // Blend weights add no bytes here, so they leave calcSingleVertexSize unchanged.
        return 0;
    case HC_USAGE_TEXCOORD:
        return 8;
    case HC_USAGE_NBT:
        return 36;
    default:
        FxAssertMsg(false, "Vertex type 0x%x: field %u has no usage the renderer knows (%u)",
                    static_cast<unsigned>(mFormatFlags), field, usage);
        return 0;
    }
}

unsigned int cHcVertexTypeWii::calcSingleVertexSize()
{
    unsigned int size = 0;
    const unsigned int count = getNumFields();
    // For the prelit single-UV type this sums 12 + 4 + 8 = 24 bytes.
    for (unsigned int i = 0; i < count; ++i)
        size += getFieldSize(i);
    return size;
}

cHcVertexTypeWii& cHcVertexWiiPrelitSingleUV::getVertexType()
{
    static cHcVertexTypeWii type(HC_VERTEX_POSITION | HC_VERTEX_COLOUR | HC_VERTEX_TEXCOORD0);
    return type;
}
