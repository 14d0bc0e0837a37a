// Vertex loading: vertex descriptors and attribute formats, indexed arrays,
// immediate mode and display lists. Immediate-mode calls are written into the
// same byte stream a display list holds, so one reader serves both.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_internal.h"
#include "platform/os/os.h"

namespace gx
{
namespace
{

uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t be32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

float beFloat(const uint8_t* p)
{
    const uint32_t bits = be32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

int componentSize(uint8_t type)
{
    switch (type)
    {
    case GX_U8:
    case GX_S8:
        return 1;
    case GX_U16:
    case GX_S16:
        return 2;
    default:
        return 4;
    }
}

int componentCount(int attr, const sAttrFormat& f)
{
    if (attr == GX_VA_POS)
        return f.count == GX_POS_XY ? 2 : 3;
    if (attr == GX_VA_NRM)
        return f.count == GX_NRM_XYZ ? 3 : 9;
    return f.count == GX_TEX_S ? 1 : 2; // texture coordinates
}

int colorSize(uint8_t type)
{
    switch (type)
    {
    case GX_RGB565:
    case GX_RGBA4:
        return 2;
    case GX_RGB8:
    case GX_RGBA6:
        return 3;
    default:
        return 4;
    }
}

// Bytes of one attribute's data as stored (directly in the stream or as an
// array element).
int elementSize(int attr, const sAttrFormat& f)
{
    if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1)
        return colorSize(f.type);
    return componentCount(attr, f) * componentSize(f.type);
}

float readComponent(const uint8_t* p, uint8_t type, float scale)
{
    switch (type)
    {
    case GX_U8:
        return p[0] * scale;
    case GX_S8:
        return static_cast<int8_t>(p[0]) * scale;
    case GX_U16:
        return be16(p) * scale;
    case GX_S16:
        return static_cast<int16_t>(be16(p)) * scale;
    default:
        return beFloat(p);
    }
}

void readColor(const uint8_t* p, uint8_t type, float out[4])
{
    auto expand = [](uint32_t v, int bits)
    { return static_cast<float>((v << (8 - bits)) | (v >> (2 * bits - 8))); };
    switch (type)
    {
    case GX_RGB565:
    {
        const uint16_t v = be16(p);
        out[0] = expand(v >> 11, 5);
        out[1] = expand((v >> 5) & 63, 6);
        out[2] = expand(v & 31, 5);
        out[3] = 255;
        break;
    }
    case GX_RGB8:
    case GX_RGBX8:
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
        break;
    case GX_RGBA4:
    {
        const uint16_t v = be16(p);
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<float>(((v >> (12 - 4 * i)) & 15) * 17);
        break;
    }
    case GX_RGBA6:
    {
        const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        for (int i = 0; i < 4; ++i)
            out[i] = expand((v >> (18 - 6 * i)) & 63, 6);
        break;
    }
    default:
        for (int i = 0; i < 4; ++i)
            out[i] = p[i];
        break;
    }
}

// Reads one vertex from the stream at p; returns the bytes consumed, or 0
// when the vertex does not fit before end.
size_t readVertex(const sState& s, int fmt, const uint8_t* p, const uint8_t* end, sVertexIn& v)
{
    const uint8_t* start = p;
    const sVertexState& vs = s.vtx;
    for (int attr = GX_VA_PNMTXIDX; attr <= GX_VA_TEX7; ++attr)
    {
        const uint8_t type = vs.desc[attr];
        if (type == GX_NONE)
            continue;
        if (attr <= GX_VA_TEX7MTXIDX)
        {
            if (p + 1 > end)
                return 0;
            if (attr == GX_VA_PNMTXIDX)
                v.pnMtx = *p;
            else
                v.texMtx[attr - GX_VA_TEX0MTXIDX] = *p;
            ++p;
            continue;
        }
        const sAttrFormat& f = vs.format[fmt][attr];
        const int size = elementSize(attr, f);
        const bool nbt3 = attr == GX_VA_NRM && f.count == GX_NRM_NBT3 && type != GX_DIRECT;
        const int indexCount = nbt3 ? 3 : 1;
        const uint8_t* data[3] = {};
        if (type == GX_DIRECT)
        {
            if (p + size > end)
                return 0;
            data[0] = p;
            p += size;
        }
        else
        {
            const int indexSize = type == GX_INDEX8 ? 1 : 2;
            if (p + indexSize * indexCount > end)
                return 0;
            for (int i = 0; i < indexCount; ++i)
            {
                const uint32_t index = indexSize == 1 ? p[0] : be16(p);
                p += indexSize;
                data[i] = vs.arrayBase[attr] + static_cast<size_t>(index) * vs.arrayStride[attr];
            }
            if (vs.arrayBase[attr] == nullptr)
                continue;
        }
        if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1)
        {
            readColor(data[0], f.type, v.clr[attr - GX_VA_CLR0]);
            continue;
        }
        float scale = 1.0f / static_cast<float>(1u << (f.frac & 31));
        if (attr == GX_VA_NRM) // normals have fixed fractions
            scale = f.type == GX_S8 ? 1.0f / 64 : f.type == GX_S16 ? 1.0f / 16384 : 1.0f;
        const int count = componentCount(attr, f);
        const int csize = componentSize(f.type);
        float* out = attr == GX_VA_POS ? v.pos : attr == GX_VA_NRM ? v.nrm : v.tex[attr - GX_VA_TEX0];
        for (int i = 0; i < count; ++i)
        {
            const uint8_t* component = nbt3 ? data[i / 3] + (i % 3) * csize : data[0] + i * csize;
            out[i] = readComponent(component, f.type, scale);
        }
        if (attr == GX_VA_POS && count == 2)
            v.pos[2] = 0.0f;
    }
    return static_cast<size_t>(p - start);
}

void assemble(sState& s, uint8_t primitive, const sVertexOut* v, int n)
{
    switch (primitive)
    {
    case GX_QUADS:
        for (int i = 0; i + 3 < n; i += 4)
        {
            drawTriangle(s, v[i], v[i + 1], v[i + 2]);
            drawTriangle(s, v[i], v[i + 2], v[i + 3]);
        }
        break;
    case GX_TRIANGLES:
        for (int i = 0; i + 2 < n; i += 3)
            drawTriangle(s, v[i], v[i + 1], v[i + 2]);
        break;
    case GX_TRIANGLESTRIP:
        for (int i = 2; i < n; ++i)
        {
            // Every other triangle is flipped so that the strip keeps one winding.
            if (i % 2 == 0)
                drawTriangle(s, v[i - 2], v[i - 1], v[i]);
            else
                drawTriangle(s, v[i - 1], v[i - 2], v[i]);
        }
        break;
    case GX_TRIANGLEFAN:
        for (int i = 2; i < n; ++i)
            drawTriangle(s, v[0], v[i - 1], v[i]);
        break;
    case GX_LINES:
        for (int i = 0; i + 1 < n; i += 2)
            drawLine(s, v[i], v[i + 1]);
        break;
    case GX_LINESTRIP:
        for (int i = 0; i + 1 < n; ++i)
            drawLine(s, v[i], v[i + 1]);
        break;
    case GX_POINTS:
        for (int i = 0; i < n; ++i)
            drawPoint(s, v[i]);
        break;
    default:
        break;
    }
}

// Vertices of the draw being read; the processor keeps one in flight.
tHostArray<sVertexOut> sVertices;

// The primitive being written by immediate-mode calls. Written only by the
// thread issuing commands.
tHostArray<uint8_t> sImmediate;
bool sInBegin = false;

// What GXInit sizes the working arrays for: a primitive of a few hundred
// sprites.
constexpr size_t kReservedVertices = 4096;

// A primitive that must wait. A small one carries a copy of its bytes right
// after it in the same block; a large one takes the immediate buffer itself,
// and the writer goes on in a spare buffer, so that a long strip is neither
// copied nor given fresh memory each frame.
struct sQueuedPrimitive : sCommand
{
    size_t size = 0;
    tHostArray<uint8_t> bytes; // a large primitive's own buffer; empty for a small one
};

// Primitives from this size up are handed over rather than copied.
constexpr size_t kHandedOverBytes = 64 * 1024;

// Buffers of primitives that have run, kept for the writer's next large
// primitives. Guarded by the interrupt lock: a queued primitive may run and
// give its buffer back on the thread that releases the break point.
constexpr int kSpareBuffers = 8;
tHostArray<uint8_t> sSpare[kSpareBuffers];
int sSpareCount = 0;

void giveBackBuffer(tHostArray<uint8_t>& buffer)
{
    const int level = OSDisableInterrupts();
    if (sSpareCount < kSpareBuffers)
        sSpare[sSpareCount++].swap(buffer);
    OSRestoreInterrupts(level);
}

// The writer's buffer after a hand-over: a spare, or a new one that grows
// to the size of the frame's large primitives over the first frames.
void takeSpareBuffer()
{
    const int level = OSDisableInterrupts();
    if (sSpareCount > 0)
        sImmediate.swap(sSpare[--sSpareCount]);
    OSRestoreInterrupts(level);
    sImmediate.clear();
}

void put(const void* bytes, size_t count)
{
    sImmediate.append(static_cast<const uint8_t*>(bytes), count);
}

void putBe16(uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    put(b, 2);
}

// Big-endian floats into the primitive, count at once.
void putBeFloats(const float* values, size_t count)
{
    uint8_t* at = sImmediate.extend(4 * count);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(at + 4 * i, &bits, 4);
    }
}

void putU8(uint8_t v)
{
    put(&v, 1);
}

// Sizes of the commands a display list may hold besides draws, which this
// processor skips: register loads and nested list calls.
int skippedCommandSize(uint8_t command, const uint8_t* p, const uint8_t* end)
{
    switch (command & 0xF8)
    {
    case 0x08: // command-processor register
        return 5;
    case 0x10: // transform-unit registers: count - 1, address, values
        return p + 2 <= end ? 4 + 4 * (be16(p) + 1) : -1;
    case 0x20:
    case 0x28:
    case 0x30:
    case 0x38: // indexed matrix loads
        return 4;
    case 0x40: // nested display list
        return 8;
    case 0x48: // vertex cache invalidation
        return 0;
    case 0x60: // pixel-engine register
        return 4;
    default:
        return -1;
    }
}

} // namespace

std::atomic<bool> gDrawsDropped{false};

namespace
{
// Read and moved on by the thread issuing commands; atomic so that a test
// thread may look.
std::atomic<uint32_t> sVertexStateStamp{0};
} // namespace

void noteVertexStateChanged()
{
    sVertexStateStamp.fetch_add(1, std::memory_order_relaxed);
}

void runDrawCommands(sState& s, const uint8_t* data, size_t size)
{
    if (gDrawsDropped.load(std::memory_order_relaxed) || drawIsSkipped(s))
        return;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    while (p < end)
    {
        const uint8_t command = *p++;
        if (command == 0)
            continue;
        if (command < GX_QUADS || command >= 0xC0)
        {
            const int skip = skippedCommandSize(command, p, end);
            if (skip < 0 || p + skip > end)
                return; // an unknown command: the rest of the list cannot be read
            p += skip;
            continue;
        }
        if (p + 2 > end)
            return;
        const uint8_t primitive = command & 0xF8;
        const int fmt = command & 7;
        const int count = be16(p);
        p += 2;
        sVertices.resize(static_cast<size_t>(count));
        beginPrimitive(s);
        for (int i = 0; i < count; ++i)
        {
            sVertexIn in;
            const size_t used = readVertex(s, fmt, p, end, in);
            if (used == 0)
                return; // the list ends inside a vertex: draw nothing of it
            p += used;
            transformVertex(s, in, sVertices[static_cast<size_t>(i)]);
        }
        assemble(s, primitive, sVertices.data(), count);
    }
}

} // namespace gx

using namespace gx;

void GXClearVtxDesc()
{
    recordCall("GXClearVtxDesc");
    noteVertexStateChanged();
    submit(5,
           [](sState& s)
           {
               std::memset(s.vtx.desc, 0, sizeof s.vtx.desc);
               s.vtx.nbt = false;
           });
}

void GXSetVtxDesc(GXAttr attr, GXAttrType type)
{
    record("GXSetVtxDesc", "%d, %d", attr, type);
    noteVertexStateChanged();
    submit(5,
           [attr, type](sState& s)
           {
               if (attr == GX_VA_NBT)
               {
                   s.vtx.desc[GX_VA_NRM] = static_cast<uint8_t>(type);
                   s.vtx.nbt = type != GX_NONE;
               }
               else if (attr >= 0 && attr <= GX_VA_TEX7)
               {
                   s.vtx.desc[attr] = static_cast<uint8_t>(type);
               }
           });
}

void GXSetVtxDescv(const GXVtxDescList* list)
{
    if (recording())
    {
        char text[400] = "";
        size_t used = 0;
        for (const GXVtxDescList* e = list; e != nullptr && e->attr != GX_VA_NULL && used < 360; ++e)
            used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, "%s{%d, %d}",
                                                      used > 0 ? ", " : "", e->attr, e->type));
        record("GXSetVtxDescv", "%s", text);
    }
    const cNestedCalls nested;
    for (; list != nullptr && list->attr != GX_VA_NULL; ++list)
        GXSetVtxDesc(list->attr, list->type);
}

void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, uint8_t frac)
{
    record("GXSetVtxAttrFmt", "%d, %d, %d, %d, %u", fmt, attr, cnt, type, frac);
    noteVertexStateChanged();
    submit(5,
           [=](sState& s)
           {
               if (fmt < 0 || fmt >= GX_MAX_VTXFMT)
                   return;
               GXAttr target = attr;
               GXCompCnt count = cnt;
               if (attr == GX_VA_NBT)
               {
                   target = GX_VA_NRM;
                   if (count == GX_NRM_XYZ)
                       count = GX_NRM_NBT;
               }
               if (target < GX_VA_POS || target > GX_VA_TEX7)
                   return;
               s.vtx.format[fmt][target] = {static_cast<uint8_t>(count), static_cast<uint8_t>(type), frac};
           });
}

void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list)
{
    if (recording())
    {
        char text[400] = "";
        size_t used = 0;
        for (const GXVtxAttrFmtList* e = list; e != nullptr && e->attr != GX_VA_NULL && used < 340; ++e)
            used += static_cast<size_t>(std::snprintf(text + used, sizeof text - used, "%s{%d, %d, %d, %u}",
                                                      used > 0 ? ", " : "", e->attr, e->cnt, e->compType,
                                                      e->frac));
        record("GXSetVtxAttrFmtv", "%d, %s", fmt, text);
    }
    const cNestedCalls nested;
    for (; list != nullptr && list->attr != GX_VA_NULL; ++list)
        GXSetVtxAttrFmt(fmt, list->attr, list->cnt, list->compType, list->frac);
}

void gx::reserveVertexMemory()
{
    sVertices.reserve(kReservedVertices);
    sImmediate.reserve(kReservedVertices * 32);
}

void GXSetArray(GXAttr attr, const void* base, uint8_t stride)
{
    record("GXSetArray", "%d, %p, %u", attr, base, stride);
    noteVertexStateChanged();
    submit(9,
           [=](sState& s)
           {
               const int index = attr == GX_VA_NBT ? GX_VA_NRM : attr;
               if (index < 0 || index >= GX_VA_MAX_ATTR)
                   return;
               s.vtx.arrayBase[index] = static_cast<const uint8_t*>(base);
               s.vtx.arrayStride[index] = stride;
           });
}

void GXBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count)
{
    record("GXBegin", "%d, %d, %u", type, fmt, count);
    sImmediate.clear();
    putU8(static_cast<uint8_t>(type | (fmt & 7)));
    putBe16(count);
    sInBegin = true;
}

void GXEnd()
{
    recordCall("GXEnd");
    if (!sInBegin)
        return;
    sInBegin = false;
    const uint32_t size = static_cast<uint32_t>(sImmediate.size());
    const sSubmit place = beginSubmit(size);
    if (place.now)
    {
        // Drawn at once from the primitive's own buffer, which the next
        // GXBegin reuses: no allocation per primitive.
        runDrawCommands(gState, sImmediate.data(), size);
        endSubmit(place);
        return;
    }
    const bool handedOver = size >= kHandedOverBytes;
    sQueuedPrimitive* command =
        new (queuedCommandMemory(sizeof(sQueuedPrimitive) + (handedOver ? 0 : size))) sQueuedPrimitive;
    command->size = size;
    if (handedOver)
    {
        command->bytes.swap(sImmediate);
        takeSpareBuffer();
    }
    else
        std::memcpy(reinterpret_cast<uint8_t*>(command + 1), sImmediate.data(), size);
    command->run = [](sCommand* c, sState& s)
    {
        auto* primitive = static_cast<sQueuedPrimitive*>(c);
        const uint8_t* bytes = primitive->bytes.size() != 0 ? primitive->bytes.data()
                                                            : reinterpret_cast<const uint8_t*>(primitive + 1);
        runDrawCommands(s, bytes, primitive->size);
    };
    command->destroy = [](sCommand* c)
    {
        auto* primitive = static_cast<sQueuedPrimitive*>(c);
        if (primitive->bytes.size() != 0)
            giveBackBuffer(primitive->bytes);
        primitive->~sQueuedPrimitive();
        releaseCommandMemory(c);
    };
    enqueueLocked(command, place);
}

void GXPosition3f32(float x, float y, float z)
{
    record("GXPosition3f32", "%g, %g, %g", x, y, z);
    const float v[3] = {x, y, z};
    putBeFloats(v, 3);
}

void GXPosition2f32(float x, float y)
{
    record("GXPosition2f32", "%g, %g", x, y);
    const float v[2] = {x, y};
    putBeFloats(v, 2);
}

void GXPosition3s16(int16_t x, int16_t y, int16_t z)
{
    record("GXPosition3s16", "%d, %d, %d", x, y, z);
    putBe16(static_cast<uint16_t>(x));
    putBe16(static_cast<uint16_t>(y));
    putBe16(static_cast<uint16_t>(z));
}

void GXPosition1x16(uint16_t index)
{
    record("GXPosition1x16", "%u", index);
    putBe16(index);
}

void GXPosition1x8(uint8_t index)
{
    record("GXPosition1x8", "%u", index);
    putU8(index);
}

void GXNormal3f32(float x, float y, float z)
{
    record("GXNormal3f32", "%g, %g, %g", x, y, z);
    const float v[3] = {x, y, z};
    putBeFloats(v, 3);
}

void GXNormal1x16(uint16_t index)
{
    record("GXNormal1x16", "%u", index);
    putBe16(index);
}

void GXNormal1x8(uint8_t index)
{
    record("GXNormal1x8", "%u", index);
    putU8(index);
}

void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    record("GXColor4u8", "%u, %u, %u, %u", r, g, b, a);
    const uint8_t c[4] = {r, g, b, a};
    put(c, 4);
}

void GXColor3u8(uint8_t r, uint8_t g, uint8_t b)
{
    record("GXColor3u8", "%u, %u, %u", r, g, b);
    const uint8_t c[3] = {r, g, b};
    put(c, 3);
}

void GXColor1u32(uint32_t rgba)
{
    record("GXColor1u32", "0x%08x", rgba);
    const uint8_t c[4] = {static_cast<uint8_t>(rgba >> 24), static_cast<uint8_t>(rgba >> 16),
                          static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba)};
    put(c, 4);
}

void GXColor1x16(uint16_t index)
{
    record("GXColor1x16", "%u", index);
    putBe16(index);
}

void GXColor1x8(uint8_t index)
{
    record("GXColor1x8", "%u", index);
    putU8(index);
}

void GXTexCoord2f32(float s, float t)
{
    record("GXTexCoord2f32", "%g, %g", s, t);
    const float v[2] = {s, t};
    putBeFloats(v, 2);
}

void GXTexCoord2s16(int16_t s, int16_t t)
{
    record("GXTexCoord2s16", "%d, %d", s, t);
    putBe16(static_cast<uint16_t>(s));
    putBe16(static_cast<uint16_t>(t));
}

void GXTexCoord1x16(uint16_t index)
{
    record("GXTexCoord1x16", "%u", index);
    putBe16(index);
}

void GXTexCoord1x8(uint8_t index)
{
    record("GXTexCoord1x8", "%u", index);
    putU8(index);
}

void GXMatrixIndex1x8(uint8_t index)
{
    record("GXMatrixIndex1x8", "%u", index);
    putU8(index);
}

void GXCallDisplayList(const void* list, uint32_t size)
{
    record("GXCallDisplayList", "%p, %u", list, size);
    submit(9,
           [list, size](sState& s)
           {
               if (list != nullptr)
                   runDrawCommands(s, static_cast<const uint8_t*>(list), size);
           });
}

uint32_t GXHostVertexStateStamp()
{
    return sVertexStateStamp.load(std::memory_order_relaxed);
}

void GXHostSetDrawsDropped(bool on)
{
    gDrawsDropped.store(on, std::memory_order_relaxed);
}
