// Textures: texture and palette objects, decoding of the console's tiled
// formats (I4, I8, IA4, IA8, RGB565, RGB5A3, RGBA8, C4, C8, C14X2, CMPR) into
// RGBA bytes, sampling with wrap modes, filters and level of detail, and the
// encoding that texture copies write. I4 is also the ROM font's sheet format.
// Texel data is big-endian, as the processor reads it.
#include <atomic>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_internal.h"

namespace gx
{
namespace
{

// The texel loops below are the graphics processor's own work on its own
// memory (GX_OWN_PIXELS in gx_internal.h): the thread sanitizer leaves them
// alone, and decodeMap tells it which bytes of the game's memory each level
// reads. They read a palette through this rather than its tHostArray, whose
// accessors the sanitizer build would call instrumented.
struct sPalette
{
    const uint16_t* entries = nullptr;
    size_t count = 0;
    uint8_t format = GX_TL_IA8;
};

struct sTiling
{
    int blockWidth;
    int blockHeight;
    int blockBytes;
};

bool knownFormat(uint32_t format)
{
    switch (format)
    {
    case GX_TF_I4:
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_RGBA8:
    case GX_TF_C4:
    case GX_TF_C8:
    case GX_TF_C14X2:
    case GX_TF_CMPR:
        return true;
    default:
        return false;
    }
}

GX_OWN_PIXELS sTiling tiling(uint32_t format)
{
    switch (format)
    {
    case GX_TF_I4:
    case GX_TF_C4:
    case GX_TF_CMPR:
        return {8, 8, 32};
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8:
        return {8, 4, 32};
    case GX_TF_RGBA8:
        return {4, 4, 64};
    default:
        return {4, 4, 32};
    }
}

GX_OWN_PIXELS uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

GX_OWN_PIXELS uint16_t be16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

GX_OWN_PIXELS uint32_t from565(uint16_t v)
{
    const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    return rgba(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255);
}

GX_OWN_PIXELS uint32_t from5A3(uint16_t v)
{
    if (v & 0x8000)
    {
        const uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return rgba(r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2, 255);
    }
    const uint32_t a = (v >> 12) & 7, r = (v >> 8) & 15, g = (v >> 4) & 15, b = v & 15;
    return rgba(r * 17, g * 17, b * 17, a << 5 | a << 2 | a >> 1);
}

GX_OWN_PIXELS uint32_t fromIA8(uint16_t v)
{
    const uint32_t a = v >> 8, i = v & 255;
    return rgba(i, i, i, a);
}

GX_OWN_PIXELS uint32_t fromPalette(const sPalette& palette, uint32_t index)
{
    if (index >= palette.count)
        return 0;
    const uint16_t e = palette.entries[index];
    switch (palette.format)
    {
    case GX_TL_RGB565:
        return from565(e);
    case GX_TL_RGB5A3:
        return from5A3(e);
    default:
        return fromIA8(e);
    }
}

// One texel of a block: tx, ty inside the block.
GX_OWN_PIXELS uint32_t blockTexel(uint32_t format, const uint8_t* block, int tx, int ty, const sPalette& tlut)
{
    switch (format)
    {
    case GX_TF_I4:
    case GX_TF_C4:
    {
        const int index = ty * 8 + tx;
        const uint8_t byte = block[index / 2];
        const uint32_t v = index % 2 == 0 ? byte >> 4 : byte & 15;
        return format == GX_TF_I4 ? rgba(v * 17, v * 17, v * 17, v * 17) : fromPalette(tlut, v);
    }
    case GX_TF_I8:
    {
        const uint32_t i = block[ty * 8 + tx];
        return rgba(i, i, i, i);
    }
    case GX_TF_C8:
        return fromPalette(tlut, block[ty * 8 + tx]);
    case GX_TF_IA4:
    {
        const uint8_t v = block[ty * 8 + tx];
        const uint32_t i = (v & 15) * 17u;
        return rgba(i, i, i, (v >> 4) * 17u);
    }
    case GX_TF_IA8:
        return fromIA8(be16(block + (ty * 4 + tx) * 2));
    case GX_TF_RGB565:
        return from565(be16(block + (ty * 4 + tx) * 2));
    case GX_TF_RGB5A3:
        return from5A3(be16(block + (ty * 4 + tx) * 2));
    case GX_TF_C14X2:
        return fromPalette(tlut, be16(block + (ty * 4 + tx) * 2) & 0x3FFF);
    case GX_TF_RGBA8:
    {
        const int i = (ty * 4 + tx) * 2;
        return rgba(block[i + 1], block[32 + i], block[32 + i + 1], block[i]);
    }
    case GX_TF_CMPR:
    {
        // Four 4×4 colour blocks: two RGB565 end points, then two bits per texel.
        const uint8_t* sub = block + ((ty / 4) * 2 + tx / 4) * 8;
        const uint16_t c0 = be16(sub), c1 = be16(sub + 2);
        const uint32_t e0 = from565(c0), e1 = from565(c1);
        const int bits = (sub[4 + ty % 4] >> (6 - 2 * (tx % 4))) & 3;
        if (bits == 0)
            return e0;
        if (bits == 1)
            return e1;
        uint32_t out = 0;
        for (int ch = 0; ch < 3; ++ch)
        {
            const uint32_t a = (e0 >> (8 * ch)) & 255, b = (e1 >> (8 * ch)) & 255;
            uint32_t v;
            if (c0 > c1)
                v = bits == 2 ? (2 * a + b) / 3 : (a + 2 * b) / 3;
            else
                v = bits == 2 ? (a + b) / 2 : 0;
            out |= v << (8 * ch);
        }
        const bool transparent = c0 <= c1 && bits == 3;
        return out | (transparent ? 0u : 255u << 24);
    }
    default:
        return 0;
    }
}

constexpr uint32_t kAnyFormat = 0xFFFFFFFFu;

// With Fixed a format, that format as a constant, so that blockTexel's choice
// of format leaves the texel loop (a movie frame is decoded every frame it
// shows); with kAnyFormat, the format given.
template <uint32_t Fixed>
GX_OWN_PIXELS void decodeBlocks(uint32_t anyFormat, const uint8_t* src, int width, int height,
                                const sPalette& tlut, uint32_t* out)
{
    const uint32_t format = Fixed != kAnyFormat ? Fixed : anyFormat;
    const sTiling t = tiling(format);
    const int blocksX = (width + t.blockWidth - 1) / t.blockWidth;
    const int blocksY = (height + t.blockHeight - 1) / t.blockHeight;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = src + static_cast<size_t>(by * blocksX + bx) * t.blockBytes;
            for (int ty = 0; ty < t.blockHeight; ++ty)
            {
                const int y = by * t.blockHeight + ty;
                if (y >= height)
                    break;
                for (int tx = 0; tx < t.blockWidth; ++tx)
                {
                    const int x = bx * t.blockWidth + tx;
                    if (x < width)
                        out[y * width + x] = blockTexel(format, block, tx, ty, tlut);
                }
            }
        }
}

#if defined(__SSE2__)
// Eight big-endian RGB565 texels as from565 gives them: the first four in
// `first`, the rest in `second`.
GX_OWN_PIXELS inline void from565x8(const uint8_t* src, __m128i& first, __m128i& second)
{
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    __m128i r = _mm_srli_epi16(v, 11);
    __m128i g = _mm_and_si128(_mm_srli_epi16(v, 5), _mm_set1_epi16(63));
    __m128i b = _mm_and_si128(v, _mm_set1_epi16(31));
    r = _mm_or_si128(_mm_slli_epi16(r, 3), _mm_srli_epi16(r, 2));
    g = _mm_or_si128(_mm_slli_epi16(g, 2), _mm_srli_epi16(g, 4));
    b = _mm_or_si128(_mm_slli_epi16(b, 3), _mm_srli_epi16(b, 2));
    const __m128i redGreen = _mm_or_si128(r, _mm_slli_epi16(g, 8));
    const __m128i blueAlpha = _mm_or_si128(b, _mm_set1_epi16(static_cast<int16_t>(0xFF00)));
    first = _mm_unpacklo_epi16(redGreen, blueAlpha);
    second = _mm_unpackhi_epi16(redGreen, blueAlpha);
}
#endif

// RGB565, the movie player's frames (one decode per frame shown): whole 4 × 4
// blocks two rows at a time, those cut by the level's edge texel by texel.
GX_OWN_PIXELS void decodeRgb565(const uint8_t* src, int width, int height, uint32_t* out)
{
#if defined(__SSE2__)
    const int blocksX = (width + 3) / 4;
    const int blocksY = (height + 3) / 4;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const uint8_t* block = src + static_cast<size_t>(by * blocksX + bx) * 32;
            const int x = bx * 4, y = by * 4;
            if (x + 4 > width || y + 4 > height)
            {
                for (int ty = 0; ty < 4 && y + ty < height; ++ty)
                    for (int tx = 0; tx < 4 && x + tx < width; ++tx)
                        out[(y + ty) * width + x + tx] = from565(be16(block + (ty * 4 + tx) * 2));
                continue;
            }
            uint32_t* row =
                out + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            for (int half = 0; half < 2; ++half, row += 2 * static_cast<size_t>(width))
            {
                __m128i first, second;
                from565x8(block + 16 * half, first, second);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row), first);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(row + width), second);
            }
        }
#else
    decodeBlocks<GX_TF_RGB565>(GX_TF_RGB565, src, width, height, sPalette(), out);
#endif
}

GX_OWN_PIXELS void decodeLevel(uint32_t format, const uint8_t* src, int width, int height,
                               const sPalette& tlut, uint32_t* out)
{
    switch (format)
    {
    case GX_TF_RGB565:
        return decodeRgb565(src, width, height, out);
    case GX_TF_RGB5A3:
        return decodeBlocks<GX_TF_RGB5A3>(format, src, width, height, tlut, out);
    case GX_TF_RGBA8:
        return decodeBlocks<GX_TF_RGBA8>(format, src, width, height, tlut, out);
    case GX_TF_CMPR:
        return decodeBlocks<GX_TF_CMPR>(format, src, width, height, tlut, out);
    default:
        return decodeBlocks<kAnyFormat>(format, src, width, height, tlut, out);
    }
}

bool isIndexed(uint32_t format)
{
    return format == GX_TF_C4 || format == GX_TF_C8 || format == GX_TF_C14X2;
}

// Whether the decode cache may keep the object's decoded levels: an image of
// a format without a palette, whose texels follow from its bytes alone.
bool cacheable(const GXTexObj& obj)
{
    return obj.image != nullptr && obj.width != 0 && obj.height != 0 && knownFormat(obj.format) &&
           !isIndexed(obj.format);
}

// The fields of the object that decodeMap's texels depend on, besides the
// image's bytes.
bool sameDecode(const GXTexObj& a, const GXTexObj& b)
{
    return a.image == b.image && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.mipmap == b.mipmap && (!a.mipmap || a.maxLod == b.maxLod);
}

std::atomic<uint32_t> sImagesDecoded{0};

// Decodes the map's object into `into`, which becomes the map's texels.
void decodeMap(sState& s, sTexMap& map, tHostArray<uint32_t>& into)
{
    sImagesDecoded.fetch_add(1, std::memory_order_relaxed);
    const GXTexObj& obj = map.obj;
    map.decoded = true;
    map.spreadReady = false;
    map.levels = 0;
    if (obj.image == nullptr || obj.width == 0 || obj.height == 0 || !knownFormat(obj.format))
        return;
    const bool indexed = isIndexed(obj.format);
    sPalette tlut;
    if (indexed && obj.tlutName < GX_MAX_TLUT)
    {
        const sTlut& loaded = s.tlut[obj.tlutName];
        tlut.entries = loaded.entries.data();
        tlut.count = loaded.entries.size();
        tlut.format = loaded.format;
    }
    int levels = 1;
    if (obj.mipmap)
    {
        const int maxLevel = obj.maxLod > 0 ? (obj.maxLod + 31) / 32 : 0;
        int w = obj.width, h = obj.height;
        while ((w > 1 || h > 1) && levels <= maxLevel && levels < 11)
        {
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
            ++levels;
        }
    }
    size_t texels = 0;
    for (int l = 0; l < levels; ++l)
    {
        map.width[l] = obj.width >> l > 0 ? obj.width >> l : 1;
        map.height[l] = obj.height >> l > 0 ? obj.height >> l : 1;
        map.levelOffset[l] = texels;
        texels += static_cast<size_t>(map.width[l]) * static_cast<size_t>(map.height[l]);
    }
    into.resize(texels);
    map.texelData = into.data();
    const uint8_t* src = static_cast<const uint8_t*>(obj.image);
    for (int l = 0; l < levels; ++l)
    {
        const uint32_t bytes = textureSize(obj.format, map.width[l], map.height[l]);
        OSHostNoteRead(src, bytes);
        decodeLevel(obj.format, src, map.width[l], map.height[l], tlut, into.data() + map.levelOffset[l]);
        src += bytes;
    }
    map.levels = levels;
    map.log2Size = std::log2(static_cast<float>(obj.width > obj.height ? obj.width : obj.height));
    map.lodBias = obj.lodBias / 32.0f;
    map.minLod = obj.minLod / 32.0f;
    map.maxLod = obj.maxLod / 32.0f;
}

// The decode cache. A frame loads a few textures into the same map over and
// over (a sprite's picture and its shadow by turns, a font's page for every
// glyph), and every load asks for a new decode. The last images decoded (of
// formats without a palette) are kept, each with a copy of the bytes it was
// decoded from, and a map loaded with one of them points to its texels when
// the image's bytes are still the same. As the console's texture cache keeps
// texels until the program invalidates it, the bytes are compared in full
// once after each invalidation (GXInvalidateTexAll, which the display
// manager issues at the start of every frame) and after anything the
// processor writes to memory (a texture or display copy): a texture
// rewritten in memory (a movie frame, a texture copy) is decoded again, so
// the texels are always decodeMap's of the bytes the image held when the
// texture cache was last invalidated. An entry a map points to is never
// reused. The entries' arrays are reserved for a 64 x 64 image together, at
// the first decode, and keep their size once grown, so that the frames after
// the first decode of each image allocate nothing; an image used since the
// last invalidation (in this frame) is given up only when no other entry can
// take the new one, so that two large images of a frame (a font's page and
// a texture copy) do not take each other's entry every frame. Used only
// while running commands, under the interrupt lock.
struct sDecodedMap
{
    bool used = false;
    uint64_t lastUse = 0;
    // The invalidation the bytes were last found the same at (or decoded).
    uint64_t checked = 0;
    GXTexObj obj = {};
    int levels = 0;
    int width[12] = {};
    int height[12] = {};
    size_t levelOffset[12] = {};
    float log2Size = 0;
    tHostArray<uint32_t> texels;
    tHostArray<uint8_t> source;
};

constexpr int kDecodedMaps = 64;
constexpr size_t kReservedTexels = 64 * 64;
constexpr size_t kReservedBytes = 64 * 64 * 4;
static_assert(kDecodedMaps > GX_MAX_TEXMAP, "a free entry is left whatever the maps point to");
sDecodedMap sDecoded[kDecodedMaps];
uint64_t sDecodeClock = 0;
bool sDecodedReserved = false;
// Moves on at each invalidation of the texture cache; from 1, so that no
// entry counts as checked before its first decode.
uint64_t sInvalidation = 1;

// The bytes of the image's levels that decodeMap reads.
size_t imageBytes(const sTexMap& map)
{
    size_t bytes = 0;
    for (int l = 0; l < map.levels; ++l)
        bytes += textureSize(map.obj.format, map.width[l], map.height[l]);
    return bytes;
}

// The texels decodeMap makes of the object (all its levels) and the image
// bytes it reads.
struct sDecodeSize
{
    size_t texels = 0;
    size_t bytes = 0;
};

sDecodeSize decodeSize(const GXTexObj& obj)
{
    const int maxLevel = obj.mipmap ? (obj.maxLod > 0 ? (obj.maxLod + 31) / 32 : 0) : 0;
    sDecodeSize size;
    int w = obj.width, h = obj.height;
    for (int level = 0; level < 11; ++level)
    {
        size.texels += static_cast<size_t>(w) * static_cast<size_t>(h);
        size.bytes += textureSize(obj.format, w, h);
        if (!obj.mipmap || level + 1 > maxLevel || (w == 1 && h == 1))
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return size;
}

// The map's levels from the cache. False when the image is not there, or
// when its bytes changed since: that entry is then given up and `stale`
// names it, so that the new decode goes where the old one was.
bool takeDecoded(sTexMap& map, sDecodedMap*& stale)
{
    const GXTexObj& obj = map.obj;
    stale = nullptr;
    for (sDecodedMap& entry : sDecoded)
    {
        if (!entry.used || !sameDecode(entry.obj, obj))
            continue;
        if (entry.checked != sInvalidation)
        {
            if (std::memcmp(entry.source.data(), obj.image, entry.source.size()) != 0)
            {
                entry.used = false;
                stale = &entry;
                return false;
            }
            entry.checked = sInvalidation;
        }
        entry.lastUse = ++sDecodeClock;
        map.decoded = true;
        map.spreadReady = false;
        map.levels = entry.levels;
        std::memcpy(map.width, entry.width, sizeof map.width);
        std::memcpy(map.height, entry.height, sizeof map.height);
        std::memcpy(map.levelOffset, entry.levelOffset, sizeof map.levelOffset);
        map.texelData = entry.texels.data();
        map.log2Size = entry.log2Size;
        map.lodBias = obj.lodBias / 32.0f;
        map.minLod = obj.minLod / 32.0f;
        map.maxLod = obj.maxLod / 32.0f;
        return true;
    }
    return false;
}

bool pointedTo(const sState& s, const sTexMap& loading, const sDecodedMap& entry)
{
    for (const sTexMap& map : s.map)
    {
        if (&map != &loading && map.texelData != nullptr && map.texelData == entry.texels.data())
            return true;
    }
    return false;
}

// An entry for a new decode of that size, which no map but `loading`
// points to: rather one whose arrays already hold as much (free, else the
// least recently used of those not used since the last invalidation), so
// that a decode allocates only when no entry has held an image that large;
// else a free one, else the least recently used not used since the last
// invalidation; else the least recently used.
sDecodedMap& freeEntry(const sState& s, const sTexMap& loading, const sDecodeSize& size)
{
    if (!sDecodedReserved)
    {
        sDecodedReserved = true;
        for (sDecodedMap& entry : sDecoded)
        {
            entry.texels.reserve(kReservedTexels);
            entry.source.reserve(kReservedBytes);
        }
    }
    sDecodedMap* best = nullptr;
    int bestRank = 6;
    for (sDecodedMap& entry : sDecoded)
    {
        if (pointedTo(s, loading, entry))
            continue;
        const bool fits = entry.texels.capacity() >= size.texels && entry.source.capacity() >= size.bytes;
        const bool inUse = entry.used && entry.checked == sInvalidation;
        const int rank = inUse ? (fits ? 4 : 5) : fits ? (entry.used ? 1 : 0) : (entry.used ? 3 : 2);
        if (rank < bestRank || (rank == bestRank && entry.used && entry.lastUse < best->lastUse))
        {
            best = &entry;
            bestRank = rank;
        }
    }
    return *best;
}

// A map's levels for its newly loaded object: from the cache, else decoded
// into a cache entry (into its own array for a palette format).
void prepareMap(sState& s, sTexMap& map)
{
    if (!cacheable(map.obj))
    {
        decodeMap(s, map, map.texels);
        return;
    }
    sDecodedMap* stale = nullptr;
    if (takeDecoded(map, stale))
        return;
    sDecodedMap& entry =
        stale != nullptr && !pointedTo(s, map, *stale) ? *stale : freeEntry(s, map, decodeSize(map.obj));
    entry.used = false;
    decodeMap(s, map, entry.texels);
    if (map.levels == 0)
        return;
    entry.used = true;
    entry.lastUse = ++sDecodeClock;
    entry.checked = sInvalidation;
    entry.obj = map.obj;
    entry.levels = map.levels;
    std::memcpy(entry.width, map.width, sizeof map.width);
    std::memcpy(entry.height, map.height, sizeof map.height);
    std::memcpy(entry.levelOffset, map.levelOffset, sizeof map.levelOffset);
    entry.log2Size = map.log2Size;
    const size_t bytes = imageBytes(map);
    entry.source.resize(bytes);
    std::memcpy(entry.source.data(), map.obj.image, bytes);
}

void sampleLevel(const sTexMap& map, int level, float s, float t, bool linear, uint32_t& out)
{
    out = sampleTexels(map.texelData + map.levelOffset[level], map.width[level], map.height[level],
                       map.obj.wrapS, map.obj.wrapT, s, t, linear);
}

} // namespace

void invalidateTextureCache()
{
    ++sInvalidation;
}

uint32_t textureSize(uint32_t format, int width, int height)
{
    if (!knownFormat(format))
        format = GX_TF_RGBA8; // copy formats are sized like the widest texels
    const sTiling t = tiling(format);
    const uint32_t blocksX = static_cast<uint32_t>((width + t.blockWidth - 1) / t.blockWidth);
    const uint32_t blocksY = static_cast<uint32_t>((height + t.blockHeight - 1) / t.blockHeight);
    return blocksX * blocksY * static_cast<uint32_t>(t.blockBytes);
}

void prepareTextures(sState& s)
{
    for (int i = 0; i < s.tev.numStages; ++i)
    {
        const uint16_t map = s.tev.stage[i].texMap;
        if (map < GX_MAX_TEXMAP && s.map[map].loaded && !s.map[map].decoded)
            prepareMap(s, s.map[map]);
    }
    for (int i = 0; i < s.tev.numIndStages; ++i)
    {
        const uint8_t map = s.tev.indMap[i];
        if (map < GX_MAX_TEXMAP && s.map[map].loaded && !s.map[map].decoded)
            prepareMap(s, s.map[map]);
    }
}

const uint64_t* spreadTexels(sTexMap& map)
{
    if (!map.spreadReady)
    {
        const size_t count = static_cast<size_t>(map.width[0]) * static_cast<size_t>(map.height[0]);
        map.spread.resize(count);
        for (size_t i = 0; i < count; ++i)
            map.spread[i] = spreadTexel(map.texelData[i]);
        map.spreadReady = true;
    }
    return map.spread.data();
}

float footprintLod(const sTexMap& map, const sCoordSlopes& slopes)
{
    if (!slopes.known || map.levels == 0)
        return map.log2Size;
    // Texels per pixel relative to the larger side, whose log2 is added
    // after: a square map's factors are one, and a power-of-two map's scale
    // exactly, so the sum rounds as the larger side alone would have it.
    const float larger = static_cast<float>(map.width[0] > map.height[0] ? map.width[0] : map.height[0]);
    const float ws = static_cast<float>(map.width[0]) / larger;
    const float hs = static_cast<float>(map.height[0]) / larger;
    const float sx = slopes.sx * ws, tx = slopes.tx * hs;
    const float sy = slopes.sy * ws, ty = slopes.ty * hs;
    const float dx2 = sx * sx + tx * tx, dy2 = sy * sy + ty * ty;
    const float rho = std::sqrt(dx2 > dy2 ? dx2 : dy2);
    return (rho > 0.0f ? std::log2(rho) : -100.0f) + map.log2Size;
}

void sampleTexture(const sTexMap& map, float s, float t, float footprint, uint8_t out[4])
{
    if (map.levels == 0)
    {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    float lod = footprint + map.lodBias;
    const uint8_t filter = lod > 0.0f ? map.obj.minFilter : map.obj.magFilter;
    const bool linear = filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN;
    uint32_t texel = 0;
    if (map.levels > 1 && filter >= GX_NEAR_MIP_NEAR && lod > 0.0f)
    {
        lod = lod < map.minLod ? map.minLod : lod;
        lod = lod > map.maxLod ? map.maxLod : lod;
        const float top = static_cast<float>(map.levels - 1);
        lod = lod > top ? top : lod;
        if (filter == GX_NEAR_MIP_LIN || filter == GX_LIN_MIP_LIN)
        {
            const int l0 = static_cast<int>(lod);
            const int l1 = l0 + 1 < map.levels ? l0 + 1 : l0;
            const int f = static_cast<int>((lod - static_cast<float>(l0)) * 256.0f);
            uint32_t a, b;
            sampleLevel(map, l0, s, t, linear, a);
            sampleLevel(map, l1, s, t, linear, b);
            for (int ch = 0; ch < 32; ch += 8)
            {
                const int v = (static_cast<int>((a >> ch) & 255) * (256 - f) +
                               static_cast<int>((b >> ch) & 255) * f + 128) >>
                              8;
                texel |= static_cast<uint32_t>(v) << ch;
            }
        }
        else
        {
            sampleLevel(map, static_cast<int>(lod + 0.5f), s, t, linear, texel);
        }
    }
    else
    {
        sampleLevel(map, 0, s, t, linear, texel);
    }
    std::memcpy(out, &texel, 4);
}

#if defined(__SSE2__)
// A whole RGBA8 block (four rows of four texels from src, rows width apart)
// as the loop below writes it: alpha-red pairs, then green-blue pairs.
GX_OWN_PIXELS void encodeRgba8Block(uint8_t* block, const uint32_t* src, int width)
{
    __m128i alphaRed[4], greenBlue[4];
    for (int ty = 0; ty < 4; ++ty)
    {
        const __m128i texels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + ty * width));
        alphaRed[ty] = _mm_or_si128(_mm_srli_epi32(texels, 24),
                                    _mm_slli_epi32(_mm_and_si128(texels, _mm_set1_epi32(0xFF)), 8));
        greenBlue[ty] = _mm_and_si128(_mm_srli_epi32(texels, 8), _mm_set1_epi32(0xFFFF));
    }
    // Sixteen-bit words through the signed pack: offset by half, then back.
    const auto pack = [](__m128i a, __m128i b)
    {
        const __m128i half = _mm_set1_epi32(0x8000);
        return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(a, half), _mm_sub_epi32(b, half)),
                             _mm_set1_epi16(static_cast<int16_t>(0x8000)));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block), pack(alphaRed[0], alphaRed[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 16), pack(alphaRed[2], alphaRed[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 32), pack(greenBlue[0], greenBlue[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block + 48), pack(greenBlue[2], greenBlue[3]));
}
#endif

GX_OWN_PIXELS void encodeTexture(uint8_t* dest, uint32_t format, int width, int height, const uint32_t* src)
{
    const sTiling t = tiling(format);
    const int blocksX = (width + t.blockWidth - 1) / t.blockWidth;
    const int blocksY = (height + t.blockHeight - 1) / t.blockHeight;
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            uint8_t* block = dest + static_cast<size_t>(by * blocksX + bx) * t.blockBytes;
#if defined(__SSE2__)
            // The render targets' format, whole blocks four texels at a time.
            if (format == GX_TF_RGBA8 && bx * 4 + 4 <= width && by * 4 + 4 <= height)
            {
                const size_t first = static_cast<size_t>(by) * 4 * static_cast<size_t>(width) + bx * 4;
                encodeRgba8Block(block, src + first, width);
                continue;
            }
#endif
            std::memset(block, 0, static_cast<size_t>(t.blockBytes));
            for (int ty = 0; ty < t.blockHeight; ++ty)
                for (int tx = 0; tx < t.blockWidth; ++tx)
                {
                    const int x = bx * t.blockWidth + tx, y = by * t.blockHeight + ty;
                    const uint32_t c = x < width && y < height ? src[y * width + x] : 0;
                    const uint32_t r = c & 255, g = (c >> 8) & 255, b = (c >> 16) & 255, a = c >> 24;
                    const uint32_t i = (r * 77 + g * 150 + b * 29 + 128) >> 8;
                    const int k = ty * t.blockWidth + tx;
                    uint16_t v16 = 0;
                    switch (format)
                    {
                    case GX_TF_I4:
                        block[k / 2] |= static_cast<uint8_t>(k % 2 == 0 ? (i >> 4) << 4 : i >> 4);
                        continue;
                    case GX_TF_I8:
                        block[k] = static_cast<uint8_t>(i);
                        continue;
                    case GX_TF_IA4:
                        block[k] = static_cast<uint8_t>((a >> 4) << 4 | i >> 4);
                        continue;
                    case GX_TF_IA8:
                        v16 = static_cast<uint16_t>(a << 8 | i);
                        break;
                    case GX_TF_RGB565:
                        v16 = static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
                        break;
                    case GX_TF_RGB5A3:
                        if (a >= 224)
                            v16 = static_cast<uint16_t>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3);
                        else
                            v16 = static_cast<uint16_t>((a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 |
                                                        b >> 4);
                        break;
                    default: // RGBA8: alpha-red pairs, then green-blue pairs
                        block[k * 2] = static_cast<uint8_t>(a);
                        block[k * 2 + 1] = static_cast<uint8_t>(r);
                        block[32 + k * 2] = static_cast<uint8_t>(g);
                        block[32 + k * 2 + 1] = static_cast<uint8_t>(b);
                        continue;
                    }
                    block[k * 2] = static_cast<uint8_t>(v16 >> 8);
                    block[k * 2 + 1] = static_cast<uint8_t>(v16);
                }
        }
    OSHostNoteWritten(dest, static_cast<size_t>(blocksX) * static_cast<size_t>(blocksY) *
                                    static_cast<size_t>(t.blockBytes));
}

} // namespace gx

using namespace gx;

namespace
{

int16_t lodFixed(float lod)
{
    const float clamped = lod < -4.0f ? -4.0f : lod > 10.0f ? 10.0f : lod;
    return static_cast<int16_t>(std::lrintf(clamped * 32.0f));
}

} // namespace

uint32_t GXHostImagesDecoded()
{
    return sImagesDecoded.load(std::memory_order_relaxed);
}

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap)
{
    record("GXInitTexObj", "%p, %p, %u, %u, %d, %d, %d, %u", static_cast<void*>(obj), image, width, height,
           format, wrapS, wrapT, mipmap);
    std::memset(obj, 0, sizeof *obj);
    obj->image = image;
    obj->width = width;
    obj->height = height;
    obj->format = static_cast<uint8_t>(format);
    obj->wrapS = static_cast<uint8_t>(wrapS);
    obj->wrapT = static_cast<uint8_t>(wrapT);
    obj->mipmap = mipmap;
    obj->minFilter = mipmap ? GX_LIN_MIP_LIN : GX_LINEAR;
    obj->magFilter = GX_LINEAR;
    obj->maxAniso = GX_ANISO_1;
    obj->minLod = 0;
    obj->maxLod = mipmap ? lodFixed(10.0f) : 0;
    obj->lodBias = 0;
    obj->flags = 0;
}

void GXInitTexObjCI(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap, uint32_t tlutName)
{
    record("GXInitTexObjCI", "%p, %p, %u, %u, %d, %d, %d, %u, %u", static_cast<void*>(obj), image, width,
           height, format, wrapS, wrapT, mipmap, tlutName);
    {
        const cNestedCalls nested;
        GXInitTexObj(obj, image, width, height, format, wrapS, wrapT, mipmap);
    }
    obj->flags |= 1;
    obj->tlutName = static_cast<uint16_t>(tlutName);
}

void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso)
{
    record("GXInitTexObjLOD", "%p, %d, %d, %g, %g, %g, %u, %u, %d", static_cast<void*>(obj), minFilter,
           magFilter, minLod, maxLod, lodBias, biasClamp, edgeLod, maxAniso);
    obj->minFilter = static_cast<uint8_t>(minFilter);
    obj->magFilter = static_cast<uint8_t>(magFilter);
    obj->minLod = lodFixed(minLod);
    obj->maxLod = lodFixed(maxLod);
    obj->lodBias = lodFixed(lodBias);
    obj->maxAniso = static_cast<uint8_t>(maxAniso);
    obj->flags = static_cast<uint8_t>((obj->flags & 1) | (biasClamp ? 2 : 0) | (edgeLod ? 4 : 0));
}

void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter)
{
    record("GXInitTexObjFilter", "%p, %d, %d", static_cast<void*>(obj), minFilter, magFilter);
    obj->minFilter = static_cast<uint8_t>(minFilter);
    obj->magFilter = static_cast<uint8_t>(magFilter);
}

void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT)
{
    record("GXInitTexObjWrapMode", "%p, %d, %d", static_cast<void*>(obj), wrapS, wrapT);
    obj->wrapS = static_cast<uint8_t>(wrapS);
    obj->wrapT = static_cast<uint8_t>(wrapT);
}

void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map)
{
    record("GXLoadTexObj", "%p, %d", static_cast<const void*>(obj), map);
    const GXTexObj copy = *obj;
    submit(20,
           [copy, map](sState& s)
           {
               if (map < 0 || map >= GX_MAX_TEXMAP)
                   return;
               sTexMap& m = s.map[map];
               m.obj = copy;
               m.loaded = true;
               m.decoded = false;
           });
}

void GXInitTlutObj(GXTlutObj* tlut, const void* lut, GXTlutFmt format, uint16_t numEntries)
{
    record("GXInitTlutObj", "%p, %p, %d, %u", static_cast<void*>(tlut), lut, format, numEntries);
    std::memset(tlut, 0, sizeof *tlut);
    tlut->lut = lut;
    tlut->format = static_cast<uint8_t>(format);
    tlut->numEntries = numEntries;
}

void GXLoadTlut(const GXTlutObj* tlut, uint32_t tlutName)
{
    record("GXLoadTlut", "%p, %u", static_cast<const void*>(tlut), tlutName);
    const GXTlutObj copy = *tlut;
    submit(10,
           [copy, tlutName](sState& s)
           {
               if (tlutName >= GX_MAX_TLUT)
                   return;
               // The palette is copied into texture memory now, as the hardware loads it.
               sTlut& t = s.tlut[tlutName];
               t.format = copy.format;
               t.entries.resize(copy.lut != nullptr ? copy.numEntries : 0);
               const uint8_t* src = static_cast<const uint8_t*>(copy.lut);
               for (size_t i = 0; i < t.entries.size(); ++i)
                   t.entries[i] = static_cast<uint16_t>(src[2 * i] << 8 | src[2 * i + 1]);
               // Maps decoded with the old palette read the new one on their next draw.
               for (sTexMap& m : s.map)
                   if ((m.obj.flags & 1) && m.obj.tlutName == tlutName)
                       m.decoded = false;
           });
}

uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod)
{
    if (!mipmap)
        return textureSize(format, width, height);
    uint32_t total = 0;
    int w = width, h = height;
    for (int level = 0; level < maxLod && level < 11; ++level)
    {
        total += textureSize(format, w, h);
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    return total;
}
