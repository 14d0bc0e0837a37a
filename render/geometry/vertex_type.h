// Vertex formats and the vertex types that interpret them.
//
// A format is a set of flag bits, one per vertex field. Fields, the arrays of
// a vertex data block and the indices of a vertex in a display list all come
// in the order of kHcVertexFields, with the blend weights (which the graphics
// processor never sees) last.
#pragma once

#include <cstdint>

#include "platform/gx/gx_enum.h"

enum eHcVertexFormatFlags : uint32_t
{
    HC_VERTEX_POSITION = 0x1,
    HC_VERTEX_NORMAL = 0x10,
    HC_VERTEX_NBT = 0x20, // normal, binormal and tangent
    HC_VERTEX_COLOUR = 0x100,
    HC_VERTEX_TEXCOORD0 = 0x1000,
    HC_VERTEX_TEXCOORD1 = 0x2000,
    HC_VERTEX_TEXCOORD2 = 0x4000,
    HC_VERTEX_TEXCOORD3 = 0x8000,
    HC_VERTEX_BLEND_WEIGHTS = 0x10000000,
};

// What a field holds.
enum eHcVertexUsage : uint8_t
{
    HC_USAGE_POSITION = 0,
    HC_USAGE_NORMAL = 1,
    HC_USAGE_COLOUR = 2,
    HC_USAGE_BLEND_WEIGHTS = 3,
    HC_USAGE_TEXCOORD = 4,
    HC_USAGE_NBT = 24,
    HC_USAGE_NONE = 255, // asked for a field the type does not have
};

// One field the graphics processor reads, with its element and its formats.
struct sHcVertexField
{
    uint32_t mBit;
    eHcVertexUsage mUsage;
    uint8_t mUsageIndex;
    uint8_t mBytes; // of one element in an array
    GXAttr mAttribute;
    GXCompCnt mCount;
    GXCompType mType;
};

inline constexpr int kHcNumVertexFields = 8;
// Bytes of one vertex's blend weights: eight floats, one per blending matrix.
inline constexpr uint32_t kHcWeightRecordBytes = 32;
inline constexpr sHcVertexField kHcVertexFields[kHcNumVertexFields] = {
    {HC_VERTEX_POSITION, HC_USAGE_POSITION, 0, 12, GX_VA_POS, GX_POS_XYZ, GX_F32},
    {HC_VERTEX_NORMAL, HC_USAGE_NORMAL, 0, 12, GX_VA_NRM, GX_NRM_XYZ, GX_F32},
    {HC_VERTEX_NBT, HC_USAGE_NBT, 0, 36, GX_VA_NBT, GX_NRM_NBT, GX_F32},
    {HC_VERTEX_COLOUR, HC_USAGE_COLOUR, 0, 4, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8},
    {HC_VERTEX_TEXCOORD0, HC_USAGE_TEXCOORD, 0, 8, GX_VA_TEX0, GX_TEX_ST, GX_F32},
    {HC_VERTEX_TEXCOORD1, HC_USAGE_TEXCOORD, 1, 8, static_cast<GXAttr>(GX_VA_TEX0 + 1), GX_TEX_ST, GX_F32},
    {HC_VERTEX_TEXCOORD2, HC_USAGE_TEXCOORD, 2, 8, static_cast<GXAttr>(GX_VA_TEX0 + 2), GX_TEX_ST, GX_F32},
    {HC_VERTEX_TEXCOORD3, HC_USAGE_TEXCOORD, 3, 8, static_cast<GXAttr>(GX_VA_TEX0 + 3), GX_TEX_ST, GX_F32},
};

// Fields of a format that the graphics processor reads (weights not counted).
inline unsigned int hcCountHardwareFields(uint32_t flags)
{
    unsigned int count = 0;
    for (const sHcVertexField& field : kHcVertexFields)
        count += (flags & field.mBit) != 0 ? 1 : 0;
    return count;
}

class cHcVertexType
{
public:
    virtual unsigned int getNumFields() = 0;
    virtual unsigned int getFieldUsage(unsigned int field) = 0;
    virtual unsigned int getFieldUsageIndex(unsigned int field) = 0;
    virtual bool operator==(cHcVertexType& other) = 0;
    virtual unsigned int getStorageType() = 0;
    virtual unsigned int calcSingleVertexSize() = 0;
    virtual unsigned int getPlatformSpecificFieldType(unsigned int field) = 0;
    virtual unsigned int getFieldSize(unsigned int field) = 0;
    virtual bool hasInstanceVariants() { return false; }
    virtual bool hasPerPassVariants() { return false; }
    virtual ~cHcVertexType() = default;
};

// A vertex type given by format flags. The fields are worked out on the
// first question about them; several threads may ask at once.
class cHcVertexTypeWii : public cHcVertexType
{
public:
    static constexpr uint8_t kNotDecoded = 255;
    static constexpr int kMaxFields = 18;

    cHcVertexTypeWii() = default;
    explicit cHcVertexTypeWii(unsigned int flags) : mFormatFlags(flags) {}
    cHcVertexTypeWii(const cHcVertexTypeWii& other) : cHcVertexType(), mFormatFlags(other.mFormatFlags) {}
    cHcVertexTypeWii& operator=(const cHcVertexTypeWii&) = delete;

    unsigned int getNumFields() override;
    unsigned int getFieldUsage(unsigned int field) override;
    unsigned int getFieldUsageIndex(unsigned int field) override;
    bool operator==(cHcVertexType& other) override;
    unsigned int getStorageType() override { return 0; }
    unsigned int calcSingleVertexSize() override;
    unsigned int getPlatformSpecificFieldType(unsigned int field) override { return getFieldUsage(field); }
    // Bytes of the field in a vertex; an unknown usage, or a position in a
    // format without the position bit, is a broken invariant.
    unsigned int getFieldSize(unsigned int field) override;

    uint32_t mFormatFlags = 0;
    uint8_t mNumFields = kNotDecoded;
    uint8_t mFieldUsage[kMaxFields] = {};
    uint8_t mFieldUsageIndex[kMaxFields] = {};

private:
    // The number of fields, decoding them first when needed.
    unsigned int decode();
};

// Position (three floats at bytes 0, 4 and 8), colour (bytes 12 to 15: alpha,
// blue, green, red) and one texture coordinate pair (bytes 16 and 20): 24
// bytes, format 0x1101.
class cHcVertexWiiPrelitSingleUV
{
public:
    static cHcVertexTypeWii& getVertexType();
};
