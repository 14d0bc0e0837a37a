// Register state of the software graphics processor, one plain struct per
// pipeline stage, and the entry points by which the stages hand work on.
// Internal to platform/gx.
//
// Nothing here allocates through the global operator new: the engine
// replaces it with its own heaps, and the graphics processor's memory was
// never the game's to account for.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/gx/gx.h"
#include "platform/os/race_check.h"

namespace gx
{

// ---------------------------------------------------------------------------
// Host memory
// ---------------------------------------------------------------------------

// The graphics processor cannot go on without its host memory: says what
// could not be had, then aborts.
[[noreturn]] inline void hostOutOfMemory(const char* what)
{
    std::fprintf(stderr, "GX: no host memory for %s\n", what);
    std::abort();
}

// A growable byte or element buffer on malloc; elements must be trivially
// copyable.
template <typename T> class tHostArray
{
public:
    tHostArray() = default;
    tHostArray(const tHostArray&) = delete;
    tHostArray& operator=(const tHostArray&) = delete;
    tHostArray(tHostArray&& other) noexcept { swap(other); }
    tHostArray& operator=(tHostArray&& other) noexcept
    {
        swap(other);
        return *this;
    }
    ~tHostArray() { std::free(mData); }

    void swap(tHostArray& other) noexcept
    {
        std::swap(mData, other.mData);
        std::swap(mSize, other.mSize);
        std::swap(mCapacity, other.mCapacity);
    }
    void reserve(size_t capacity)
    {
        if (capacity <= mCapacity)
            return;
        void* grown = std::realloc(mData, capacity * sizeof(T));
        if (grown == nullptr)
            hostOutOfMemory("an array of the graphics processor");
        mData = static_cast<T*>(grown);
        mCapacity = capacity;
    }
    // Grows by at least half again, so that a frame whose working arrays grow
    // a little at a time reaches their high-water mark in a few steps.
    void resize(size_t size)
    {
        if (size > mCapacity)
            reserve(size > mCapacity + mCapacity / 2 ? size : mCapacity + mCapacity / 2);
        mSize = size;
    }
    void push(const T& value)
    {
        if (mSize == mCapacity)
            reserve(mCapacity < 64 ? 64 : mCapacity * 2);
        mData[mSize++] = value;
    }
    void append(const T* values, size_t count)
    {
        if (mSize + count > mCapacity)
            reserve(mSize + count > mCapacity * 2 ? mSize + count : mCapacity * 2);
        for (size_t i = 0; i < count; ++i)
            mData[mSize + i] = values[i];
        mSize += count;
    }
    // Room for count more elements at the end, returned uninitialised.
    T* extend(size_t count)
    {
        if (mSize + count > mCapacity)
            reserve(mSize + count > mCapacity * 2 ? mSize + count : mCapacity * 2);
        T* at = mData + mSize;
        mSize += count;
        return at;
    }
    void clear() { mSize = 0; }
    T* data() { return mData; }
    const T* data() const { return mData; }
    size_t size() const { return mSize; }
    size_t capacity() const { return mCapacity; }
    T& operator[](size_t i) { return mData[i]; }
    const T& operator[](size_t i) const { return mData[i]; }

private:
    T* mData = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
};

// ---------------------------------------------------------------------------
// Register state
// ---------------------------------------------------------------------------

constexpr int kEfbWidth = 640;
constexpr int kEfbHeight = 528;
constexpr size_t kEfbPixels = static_cast<size_t>(kEfbWidth) * kEfbHeight;

struct sAttrFormat
{
    uint8_t count = 1;
    uint8_t type = GX_F32;
    uint8_t frac = 0;
};

struct sVertexState
{
    uint8_t desc[GX_VA_MAX_ATTR] = {}; // GXAttrType per attribute
    bool nbt = false;                  // the normal attribute carries binormal and tangent
    sAttrFormat format[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
    const uint8_t* arrayBase[GX_VA_MAX_ATTR] = {};
    uint8_t arrayStride[GX_VA_MAX_ATTR] = {};
};

struct sLight
{
    float color[4] = {};
    float pos[3] = {};
    float dir[3] = {};
    float a[3] = {1, 0, 0};
    float k[3] = {1, 0, 0};
};

struct sChannel
{
    bool enable = false;
    uint8_t ambSrc = GX_SRC_REG;
    uint8_t matSrc = GX_SRC_VTX;
    uint32_t lightMask = 0;
    uint8_t diffFn = GX_DF_NONE;
    uint8_t attnFn = GX_AF_NONE;
};

struct sTexGen
{
    uint8_t func = GX_TG_MTX2x4;
    uint8_t src = GX_TG_TEX0;
    uint32_t mtx = GX_IDENTITY;
    bool normalize = false;
    uint32_t postMtx = GX_PTIDENTITY;
};

struct sTransformState
{
    float posMtx[64][4] = {};  // matrix memory, in rows: position and texture matrices
    float nrmMtx[32][3] = {};  // normal matrices, three rows each
    float postMtx[64][4] = {}; // post-transform texture matrices
    uint32_t currentPosMtx = 0;
    uint32_t currentTexMtx[8] = {GX_IDENTITY, GX_IDENTITY, GX_IDENTITY, GX_IDENTITY,
                                 GX_IDENTITY, GX_IDENTITY, GX_IDENTITY, GX_IDENTITY};
    float projection[7] = {};
    float viewport[6] = {};
    uint32_t scissor[4] = {};
    int32_t scissorOffset[2] = {};
    uint8_t cullMode = GX_CULL_BACK;
    uint8_t numChans = 0;
    sChannel chan[4]; // COLOR0, COLOR1, ALPHA0, ALPHA1
    uint8_t ambColor[2][4] = {};
    uint8_t matColor[2][4] = {};
    sLight lights[8];
    uint8_t numTexGens = 1;
    sTexGen texGen[8];
};

// A texture map: the object loaded into it and its decoded levels.
struct sTexMap
{
    GXTexObj obj = {};
    bool loaded = false;
    bool decoded = false;
    float log2Size = 0;
    int levels = 0;
    int width[12] = {};
    int height[12] = {};
    // RGBA bytes per texel, all levels one after another: the map's own
    // array (texels) for a palette format, else an entry of the decode cache
    // of texture_decode.cpp, which keeps it while the map points to it.
    const uint32_t* texelData = nullptr;
    tHostArray<uint32_t> texels;
    tHostArray<uint64_t> spread; // level 0 as spreadTexel gives it, made when first asked for
    bool spreadReady = false;
    size_t levelOffset[12] = {};
    float lodBias = 0;
    float minLod = 0;
    float maxLod = 0;
};

// A palette as copied into texture memory by GXLoadTlut.
struct sTlut
{
    uint8_t format = GX_TL_IA8;
    tHostArray<uint16_t> entries;
};

struct sTevStage
{
    uint8_t colorIn[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC};
    uint8_t alphaIn[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA};
    uint8_t colorOp = GX_TEV_ADD, colorBias = 0, colorScale = 0, colorClamp = 1, colorOut = 0;
    uint8_t alphaOp = GX_TEV_ADD, alphaBias = 0, alphaScale = 0, alphaClamp = 1, alphaOut = 0;
    uint8_t texCoord = GX_TEXCOORD_NULL;
    uint16_t texMap = GX_TEXMAP_NULL;
    uint8_t channel = GX_COLOR_NULL;
    uint8_t kcsel = GX_TEV_KCSEL_1;
    uint8_t kasel = GX_TEV_KASEL_1;
    uint8_t rasSwap = 0, texSwap = 0;
    // Indirect texturing is kept as state; its offsets are applied approximately.
    bool indirect = false;
    uint8_t indStage = 0, indFormat = 0, indBias = 0, indMtx = 0, indWrapS = 0, indWrapT = 0;
    bool indAddPrev = false, indUtcLod = false;
    uint8_t indAlpha = 0;
};

struct sTevState
{
    uint8_t numStages = 1;
    sTevStage stage[16];
    int16_t reg[4][4] = {}; // PREV, REG0..2 as signed 11-bit values
    uint8_t konst[4][4] = {};
    uint8_t swapTable[4][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}};
    uint8_t numIndStages = 0;
    uint8_t indCoord[4] = {}, indMap[4] = {}, indScaleS[4] = {}, indScaleT[4] = {};
    float indMtx[3][2][3] = {};
    int8_t indMtxScale[3] = {};
    uint8_t alphaComp[2] = {GX_ALWAYS, GX_ALWAYS};
    uint8_t alphaRef[2] = {};
    uint8_t alphaOp = GX_AOP_AND;
    bool zCompBeforeTex = true;
    uint8_t fogType = GX_FOG_NONE;
    float fogStart = 0, fogEnd = 0, fogNear = 0, fogFar = 0;
    uint8_t fogColor[4] = {};
};

struct sPixelState
{
    bool zCompare = true;
    uint8_t zFunc = GX_LEQUAL;
    bool zUpdate = true;
    uint8_t blendType = GX_BM_NONE;
    uint8_t blendSrc = GX_BL_ONE;
    uint8_t blendDst = GX_BL_ZERO;
    uint8_t logicOp = GX_LO_COPY;
    bool colorUpdate = true;
    bool alphaUpdate = true;
    bool dstAlphaEnable = false;
    uint8_t dstAlpha = 0;
    uint8_t pixelFmt = GX_PF_RGB8_Z24;
    uint8_t zFmt = GX_ZC_LINEAR;
};

struct sCopyState
{
    uint8_t clearColor[4] = {};
    uint32_t clearZ = 0xFFFFFF;
    uint32_t clamp = GX_CLAMP_TOP | GX_CLAMP_BOTTOM;
    bool aa = false;
    bool vf = false;
    uint8_t vfilter[7] = {0, 0, 21, 22, 21, 0, 0};
    uint16_t dispSrc[4] = {};
    uint16_t dispDst[2] = {};
    uint32_t yScaleStep = 256; // source lines per output line, in 1/256
    uint16_t texSrc[4] = {};
    uint16_t texDst[2] = {};
    uint32_t texFormat = GX_TF_RGBA8;
    bool texMipmap = false;
};

constexpr size_t kHugePage = size_t(2) << 20;

// The embedded frame buffer's planes live apart from the registers: zero
// storage (not initialised data, whose pages a first write copies from the
// program file), aligned to and filling whole huge pages, so that the first
// clear takes two page faults rather than some 700 (see GXInit).
struct alignas(kHugePage) sEfbStorage
{
    uint32_t color[kEfbPixels];
    uint32_t depth[kEfbPixels];
    uint8_t unused[2 * kHugePage - 2 * kEfbPixels * sizeof(uint32_t)];
};
static_assert(sizeof(sEfbStorage) == 2 * kHugePage);
extern sEfbStorage gEfb;

// Pixel loops the thread sanitizer leaves alone: the rasteriser as a whole
// (rasterizer.cpp, compiled without it in the Tsan build) and, marked with
// this, the pixel engine's write, the clears, the copies' reads of the
// frame buffer and the texel loops of texture decoding. Under the sanitizer
// they cost nine tenths of a frame, and they cannot race: everything they
// touch is the graphics processor's own (the frame buffer's two planes, the
// decoded copies of textures, the palettes loaded into texture memory, the
// register state and scan tables), read and written only by commands, and
// every command runs under the interrupt lock (command_fifo.cpp), whichever
// thread drains the FIFO; GXHostPeekEfb reads under the same lock. Memory a
// game thread shares stays checked, so a race on it is still reported:
// vertex arrays and display lists (vertex_loader.cpp, instrumented), the
// palette's copy from the game's memory (GXLoadTlut, instrumented), a
// texture's image in the game's memory (each level's bytes told to the
// sanitizer as read, OSHostNoteRead, before its texels are decoded),
// the copies' writes to the game's memory (told as written,
// OSHostNoteWritten: a texture copy's texels, encodeTexture, and the display
// copy handed to the video interface, framebuffer_copy.cpp), and the lock
// itself. A marked function inlines only marked helpers: the
// sanitizer build calls an unmarked one, instrumented (std::fill_n, or a
// tHostArray's accessors, say), so loops here are written out and read
// plain pointers, or call lambdas marked too (a lambda is a function of its
// own, unmarked by the function it is written in).
#define GX_OWN_PIXELS OS_HOST_UNCHECKED

struct sState
{
    sVertexState vtx;
    sTransformState xf;
    sTexMap map[8];
    sTlut tlut[GX_MAX_TLUT];
    sTevState tev;
    sPixelState pe;
    sCopyState copy;
    uint32_t* efbColor = gEfb.color; // RGBA bytes
    uint32_t* efbDepth = gEfb.depth; // 24-bit depth
    // The rows [efbWrittenTop, efbWrittenBottom) of the embedded frame buffer
    // hold all that was written since GXHostReset last zeroed it, so that the
    // reset zeroes those rows only. GXInit leaves them, as it leaves the
    // buffer.
    int efbWrittenTop = kEfbHeight;
    int efbWrittenBottom = 0;
    // Counts the writes noted below, so that a clear can tell that nothing
    // was written since the last one (see efbClearIsRedundant).
    uint64_t efbWrites = 0;
    uint16_t drawSyncToken = 0;
};

// Every write to the embedded frame buffer (drawing, clears, a test's own
// pattern) notes the rows it may touch.
inline void noteEfbRowsWritten(sState& s, int top, int bottom)
{
    ++s.efbWrites;
    if (top < s.efbWrittenTop)
        s.efbWrittenTop = top < 0 ? 0 : top;
    if (bottom > s.efbWrittenBottom)
        s.efbWrittenBottom = bottom > kEfbHeight ? kEfbHeight : bottom;
}

// What the library keeps on the processor's side of what it last sent, for
// the Get calls. Written and read by the thread issuing commands.
struct sShadow
{
    float projection[7] = {};
    float viewport[6] = {};
    uint32_t scissor[4] = {};
    uint8_t cullMode = GX_CULL_BACK;
    uint16_t dispSrcHeight = 0;
};
extern sShadow gShadow;

// The processor's state. Written only by executing commands, which run under
// the interrupt lock (see command_fifo.cpp).
extern sState gState;

// Resets the registers to the library's defaults (as GXInit).
void resetState(sState& s);

// ---------------------------------------------------------------------------
// Command intake
// ---------------------------------------------------------------------------

struct sCommand
{
    sCommand* next = nullptr;
    uint64_t seq = 0;
    void (*run)(sCommand*, sState&) = nullptr;
    void (*destroy)(sCommand*) = nullptr;
};

template <typename F> struct tCommand : sCommand
{
    explicit tCommand(F&& f) : fn(std::move(f)) {}
    F fn;
};

// Whether calls made now are recorded: the record is on and no library call
// is making them. Inline, so that a call's arguments are formatted only then.
// The thread's nesting is asked through a call, not an extern thread_local
// read inline: the record is rarely on, and the sanitizer build mistakes such
// a read from another file for a load through a null pointer.
extern std::atomic<bool> gRecordingOn;
bool insideLibraryCall();
inline bool recording()
{
    return gRecordingOn.load(std::memory_order_relaxed) && !insideLibraryCall();
}
// Appends one call with its arguments, already formatted, to the record.
// While one exists on a thread, calls made by a library call (GXSetTevOp,
// the list forms, ...) are not recorded: the record shows what the caller called.
class cNestedCalls
{
public:
    cNestedCalls();
    ~cNestedCalls();
    cNestedCalls(const cNestedCalls&) = delete;
    cNestedCalls& operator=(const cNestedCalls&) = delete;
};

void recordCall(const char* name);
void recordFormatted(const char* name, const char* format, ...) __attribute__((format(printf, 2, 3)));
template <typename... tArgs> [[gnu::always_inline]] inline void record(const char* name, const char* format,
                                                                      tArgs... args)
{
    if (recording())
        recordFormatted(name, format, args...);
}

// A command's place in the FIFO, taken under the interrupt lock, which stays
// held until endSubmit or enqueueLocked. `now`: nothing is pending and no
// break point is in the way, so the caller runs the command at once and
// calls endSubmit; otherwise it builds the command in queuedCommandMemory and
// hands it to enqueueLocked. One lock for the whole of a command, run or
// queued; a command that runs at once and submits others (a callback) nests.
struct sSubmit
{
    int level = 0;
    uint64_t seq = 0;
    bool now = false;
};
sSubmit beginSubmit(uint32_t bytes);
void endSubmit(const sSubmit& submit);
// Queues the command at the submit's place, lets go of the lock, and runs
// what the break point allows.
void enqueueLocked(sCommand* command, const sSubmit& submit);

// Memory for a command that must wait, 16-byte aligned, taken under the
// submit's lock: from the stand-in's own fixed ring, so that a frame makes
// no C-library allocation, or from the C library only while the break point
// holds back more than the ring holds. Either is given back by
// releaseCommandMemory.
void* queuedCommandMemory(size_t bytes);
void releaseCommandMemory(void* memory);

// Sends one command of the given size in FIFO bytes. The function runs on the
// processor's state, now or when the break point lets it.
template <typename F> void submit(uint32_t bytes, F&& fn)
{
    const sSubmit place = beginSubmit(bytes);
    if (place.now)
    {
        fn(gState);
        endSubmit(place);
        return;
    }
    using tC = tCommand<std::decay_t<F>>;
    static_assert(alignof(tC) <= 16);
    tC* command = new (queuedCommandMemory(sizeof(tC))) tC(std::forward<F>(fn));
    command->run = [](sCommand* c, sState& s) { static_cast<tC*>(c)->fn(s); };
    command->destroy = [](sCommand* c)
    {
        static_cast<tC*>(c)->~tC();
        releaseCommandMemory(c);
    };
    enqueueLocked(command, place);
}

// ---------------------------------------------------------------------------
// Stages
// ---------------------------------------------------------------------------

// Vertex loading: runs the draw commands of a display list or of one
// immediate-mode primitive.
void runDrawCommands(sState& s, const uint8_t* data, size_t size);
// Moves GXHostVertexStateStamp on: every call that sets vertex-loading
// state, and GXInit.
void noteVertexStateChanged();
// GXHostSetDrawsDropped's switch.
extern std::atomic<bool> gDrawsDropped;
// Pictures nobody looks at (GXHostSetPictureWanted; command_fifo.cpp), for
// the stages, all under the interrupt lock. True when the draw commands of
// the picture being drawn are to be skipped; the draw notes the scissor box
// as missing its drawing.
bool drawIsSkipped(sState& s);
// The display copy's part: true when the copy of the rectangle is skipped
// (the clear, if asked for, is then the caller's); notes the destination's
// bytes as skipped or made either way.
bool displayCopyIsSkipped(sState& s, const uint8_t* dest, uint32_t bytes, int x, int y, int w, int h);
// A texture copy's read of a rectangle of the frame buffer: trips the guard
// when drawing there was skipped.
void noteEfbRead(int x, int y, int w, int h, const char* what);
// True when a clear of the rectangle to these values changes nothing: no
// write since the last clear, which covered it with the same values. Else
// remembers this clear, which the caller then makes (noting its rows once).
// Either way the rectangle no longer misses skipped drawing.
bool efbClearIsRedundant(sState& s, int x, int y, int w, int h, uint32_t color, uint32_t z);

// Sizes the vertex loader's working arrays for a busy frame (GXInit), so that
// frames seldom grow them.
void reserveVertexMemory();

struct sVertexIn
{
    float pos[3] = {};
    float nrm[9] = {}; // normal, binormal, tangent
    float clr[2][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}};
    float tex[8][2] = {};
    uint8_t pnMtx = 0;
    uint8_t texMtx[8] = {};
};

struct sVertexOut
{
    float clip[4];
    float clr[2][4]; // 0 to 255
    float tex[8][3]; // s, t, q
};

// Transform and lighting of one vertex.
void transformVertex(const sState& s, const sVertexIn& in, sVertexOut& out);

// Set-up and rasterizing.
void beginPrimitive(sState& s);
void drawTriangle(sState& s, const sVertexOut& a, const sVertexOut& b, const sVertexOut& c);
void drawLine(sState& s, const sVertexOut& a, const sVertexOut& b);
void drawPoint(sState& s, const sVertexOut& a);

// Texture decoding and sampling. A loaded map is decoded when a draw first
// needs it, so a palette loaded after the texture still applies.
void prepareTextures(sState& s);
// The texture cache's invalidation: decoded images are compared with their
// bytes again at their next load. GXInvalidateTexAll, and whatever the
// processor writes to memory (texture and display copies, a reset).
void invalidateTextureCache();

// How one texture coordinate (s, t as the texture reads them, 0 to 1 across
// it) changes per screen pixel in x and in y, constant over a triangle.
// Lines and points have none.
struct sCoordSlopes
{
    bool known = false;
    float sx = 0, tx = 0, sy = 0, ty = 0;
};

// The level of detail at which map is read through a coordinate of these
// slopes, before the map's bias: log2 of the larger of the pixel's two
// footprints in level-0 texels, s counted in the map's width and t in its
// height. Without slopes, log2 of the map's larger side.
float footprintLod(const sTexMap& map, const sCoordSlopes& slopes);

// Samples map at texel coordinates (s, t scaled by the level-0 size) and the
// level of detail footprintLod gives; writes RGBA bytes.
void sampleTexture(const sTexMap& map, float s, float t, float footprint, uint8_t out[4]);
// Level 0 of a decoded map with every texel spread for the bilinear blend,
// kept until the map is decoded again.
const uint64_t* spreadTexels(sTexMap& map);

// One alpha comparison of the texture environment's two.
inline bool alphaCompare(uint8_t func, int a, int ref)
{
    switch (func)
    {
    case GX_NEVER:
        return false;
    case GX_LESS:
        return a < ref;
    case GX_EQUAL:
        return a == ref;
    case GX_LEQUAL:
        return a <= ref;
    case GX_GREATER:
        return a > ref;
    case GX_NEQUAL:
        return a != ref;
    case GX_GEQUAL:
        return a >= ref;
    default:
        return true;
    }
}

inline int wrapCoord(int i, int size, uint8_t mode)
{
    switch (mode)
    {
    case GX_REPEAT:
        if ((size & (size - 1)) == 0)
            return i & (size - 1);
        i %= size;
        return i < 0 ? i + size : i;
    case GX_MIRROR:
    {
        int period = i % (2 * size);
        if (period < 0)
            period += 2 * size;
        return period < size ? period : 2 * size - 1 - period;
    }
    default:
        return i < 0 ? 0 : i >= size ? size - 1 : i;
    }
}

// Floor for texel addressing; far-off and undefined coordinates are held
// inside a range that converts safely.
[[gnu::always_inline]] inline int floorToInt(float f)
{
    constexpr float kLimit = 16777216.0f;
    if (!(f > -kLimit))
        f = -kLimit;
    if (!(f < kLimit))
        f = kLimit;
    const int i = static_cast<int>(f);
    return i - (f < static_cast<float>(i) ? 1 : 0);
}

// The 1/128 weight of the next texel at u, whose floor (held in range by
// floorToInt) is i. Beyond the float grid the weight falls outside 0..128;
// it is held inside int's range there (and defined for an undefined u), where
// a bare conversion would be undefined.
[[gnu::always_inline]] inline int bilinearWeight(float u, int i)
{
    const float w = (u - static_cast<float>(i)) * 128.0f;
    if (!(w < 2147483648.0f))
        return 2147483647;
    return w > -2147483648.0f ? static_cast<int>(w) : -2147483647 - 1;
}

// Bilinear blend of four RGBA texels with 1/128 weights, two channels at a
// time in 32-bit lanes (each lane stays below 2^23). Any weights, even the
// out-of-range ones a coordinate beyond the float grid gives.
inline uint32_t bilinearAnyWeights(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int wu, int wv)
{
    auto spread = [](uint32_t t, int shift)
    { return uint64_t{(t >> shift) & 0xFFu} | uint64_t{(t >> (shift + 16)) & 0xFFu} << 32; };
    uint32_t result = 0;
    for (int shift = 0; shift < 16; shift += 8)
    {
        const uint64_t top = spread(a, shift) * static_cast<uint64_t>(int64_t{128} - wu) +
                             spread(b, shift) * static_cast<uint64_t>(wu);
        const uint64_t bottom = spread(c, shift) * static_cast<uint64_t>(int64_t{128} - wu) +
                                spread(d, shift) * static_cast<uint64_t>(wu);
        const uint64_t v = top * static_cast<uint64_t>(int64_t{128} - wv) +
                           bottom * static_cast<uint64_t>(wv) + (uint64_t{8192} | uint64_t{8192} << 32);
        result |= static_cast<uint32_t>((v >> 14) & 0xFF) << shift;
        result |= static_cast<uint32_t>((v >> 46) & 0xFF) << (shift + 16);
    }
    return result;
}

// An RGBA texel with each channel in its own 16-bit lane, as the bilinear
// blend takes it.
inline uint64_t spreadTexel(uint32_t t)
{
    uint64_t x = t;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    return (x | x << 8) & 0x00FF00FF00FF00FFull;
}

// The blend below for texels already spread, weights in 0..128, before its
// channels are packed: 0 and 2 in even, 1 and 3 in odd, at bits 14 and 46.
struct sBilinearLanes
{
    uint64_t even, odd;
};

[[gnu::always_inline]] inline sBilinearLanes bilinearLanes(uint64_t a, uint64_t b, uint64_t c, uint64_t d,
                                                           int wu, int wv)
{
    constexpr uint64_t kHalves = 0x0000FFFF0000FFFFull;
    const uint64_t u0 = static_cast<uint64_t>(128 - wu), u1 = static_cast<uint64_t>(wu);
    const uint64_t v0 = static_cast<uint64_t>(128 - wv), v1 = static_cast<uint64_t>(wv);
    const uint64_t top = a * u0 + b * u1;
    const uint64_t bottom = c * u0 + d * u1;
    constexpr uint64_t kRound = uint64_t{8192} | uint64_t{8192} << 32;
    return {(top & kHalves) * v0 + (bottom & kHalves) * v1 + kRound,
            (top >> 16 & kHalves) * v0 + (bottom >> 16 & kHalves) * v1 + kRound};
}

[[gnu::always_inline]] inline uint32_t bilinearSpread(uint64_t a, uint64_t b, uint64_t c, uint64_t d, int wu,
                                                      int wv)
{
    const sBilinearLanes l = bilinearLanes(a, b, c, d, wu, wv);
    return static_cast<uint32_t>((l.even >> 14 & 0xFF) | (l.odd >> 14 & 0xFF) << 8 |
                                 (l.even >> 46 & 0xFF) << 16 | (l.odd >> 46 & 0xFF) << 24);
}

// The same blend for weights in 0..128, as every finite coordinate within
// 2^24 texels gives: the horizontal step takes all four channels at once in
// 16-bit lanes (each below 2^15), the vertical step two at a time.
inline uint32_t bilinear(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int wu, int wv)
{
    if (static_cast<unsigned>(wu) > 128u || static_cast<unsigned>(wv) > 128u)
        return bilinearAnyWeights(a, b, c, d, wu, wv);
    return bilinearSpread(spreadTexel(a), spreadTexel(b), spreadTexel(c), spreadTexel(d), wu, wv);
}

// One texel of a decoded level at normalised (s, t): nearest, or bilinear
// with 1/128 weights.
inline uint32_t sampleTexels(const uint32_t* texels, int w, int h, uint8_t ws, uint8_t wt, float s, float t,
                             bool linear)
{
    const float u = s * static_cast<float>(w);
    const float v = t * static_cast<float>(h);
    if (!linear)
        return texels[wrapCoord(floorToInt(v), h, wt) * w + wrapCoord(floorToInt(u), w, ws)];
    const float uf = u - 0.5f, vf = v - 0.5f;
    const int iu = floorToInt(uf), iv = floorToInt(vf);
    const int wu = bilinearWeight(uf, iu), wv = bilinearWeight(vf, iv);
    const int x0 = wrapCoord(iu, w, ws), x1 = wrapCoord(iu + 1, w, ws);
    const int y0 = wrapCoord(iv, h, wt), y1 = wrapCoord(iv + 1, h, wt);
    return bilinear(texels[y0 * w + x0], texels[y0 * w + x1], texels[y1 * w + x0], texels[y1 * w + x1], wu,
                    wv);
}

// A colour channel (0 to 255 nominal) as a byte, rounded.
inline int channelByte(float f)
{
    if (!(f > 0.0f))
        return 0;
    if (!(f < 255.0f))
        return 255;
    return static_cast<int>(f + 0.5f);
}

// The stage arithmetic's lerp: a × (1 − c) + b × c with c in 0..255.
inline int tevLerp(int a, int b, int c)
{
    const int cc = c + (c >> 7);
    return (a * (256 - cc) + b * cc + 128) >> 8;
}

// a × b / 255, rounded, as the blender multiplies.
GX_OWN_PIXELS inline int blendMul(int a, int b)
{
    const int v = a * b + 128;
    return (v + (v >> 8)) >> 8;
}

// Red, green and blue of an RGBA word in three 16-bit lanes, as the packed
// blend takes them: red, blue, green.
inline uint64_t blendLanes(uint32_t c)
{
    return (c & 0x00FF00FFu) | uint64_t{c & 0xFF00u} << 24;
}

// Back from blend lanes to an RGBA word of alpha 255.
inline uint32_t fromBlendLanes(uint64_t c)
{
    return static_cast<uint32_t>((c & 0x00FF00FFu) | (c >> 24 & 0xFF00u)) | 0xFF000000u;
}

// Source-alpha blending of a 24-bit colour, as the blender does it channel by
// channel (blendMul(src, a) + blendMul(dst, 255 - a), at most 255), on blend
// lanes: each product and its rounding stay below 2^16, so no lane carries
// into the next. As blendMul(x, a) <= blendMul(255, a) = a, the sum is never
// above 255 and needs no clamp. The result's alpha is 255.
inline uint32_t blendSourceAlphaLanes(uint64_t src, uint32_t dst, int a)
{
    constexpr uint64_t kBytes = 0x00FF00FF00FF00FFull;
    constexpr uint64_t kRound = 0x0000008000800080ull;
    auto mul = [](uint64_t x, int f)
    {
        const uint64_t v = x * static_cast<uint64_t>(f) + kRound;
        return (v + (v >> 8 & kBytes)) >> 8 & kBytes;
    };
    return fromBlendLanes(mul(src, a) + mul(blendLanes(dst), 255 - a));
}

inline uint32_t blendSourceAlpha(uint32_t src, uint32_t dst, int a)
{
    return blendSourceAlphaLanes(blendLanes(src), dst, a);
}

// The texel index and 1/128 weight the float path reads at a coordinate:
// u = value * size (less 0.5 when bilinear), its floor and fraction, as u in
// 2^-32 texel: the index in the high word, the weight in bits 25 to 31 (a
// weight of 128, from a fraction just below one rounded up, comes as the next
// index at weight 0, which blends the same). False for a wild coordinate: 2^23
// texels or more, infinite or undefined.
inline bool texelFixed(float value, float size, bool linear, int64_t& fixed)
{
    const float u = value * size;
    const float uf = linear ? u - 0.5f : u;
    if (!(uf < 8388608.0f && uf > -8388608.0f))
        return false;
    // floorToInt, whose limits are out of reach here.
    int i = static_cast<int>(uf);
    i -= uf < static_cast<float>(i) ? 1 : 0;
    const int w = linear ? static_cast<int>((uf - static_cast<float>(i)) * 128.0f) : 0;
    fixed = int64_t{i} * (int64_t{1} << 32) + int64_t{w} * (int64_t{1} << 25);
    return true;
}

// One texture coordinate stepped along a span as the float path steps it
// (value += step per pixel) and read as texelFixed reads it. Where every float
// sum over a run of pixels is exact, the float path rounds nowhere in that
// run, so the run is stepped in integers; elsewhere runs are floating: the
// caller steps the float value and converts it pixel by pixel. A wild
// coordinate ends the stepping; the caller takes the rest of the span through
// the float path.
class cCoordStepper
{
public:
    // False when the first pixel is wild.
    bool start(float value, float step, int log2Size, bool linear, int count);
    // Moves on n pixels (1 to run()); false when the next pixel is wild.
    bool advance(int n);

    bool floating() const { return mFloating; }
    // Integer runs: this pixel as texelFixed gives it, and the amount added
    // per pixel for the next run() - 1 pixels.
    int64_t fixed() const { return mFixed; }
    int64_t increment() const { return mIncrement; }
    // Floating runs: this pixel's coordinate and the step.
    float value() const { return mValue; }
    float step() const { return mStep; }
    float size() const { return static_cast<float>(1 << mLog2Size); }
    // Pixels of the run from this one, at least 1.
    int run() const { return mRun; }

private:
    bool plan();

    float mValue = 0; // this pixel's coordinate
    float mStep = 0;
    int mLog2Size = 0;
    bool mLinear = false;
    bool mFloating = false;
    int mLeft = 0;  // pixels left in the span, this one included
    int mShift = 0; // an integer run's unit is 2^-mShift texel; 0 for a constant
    int64_t mFixed = 0;
    int64_t mIncrement = 0;
    int mRun = 0;
};

// Writes a texture copy's texels in the tiled layout of format to dest, the
// game's memory, and tells the thread sanitizer that they were written.
void encodeTexture(uint8_t* dest, uint32_t format, int width, int height, const uint32_t* rgba);
uint32_t textureSize(uint32_t format, int width, int height);

// Texture environment: the pixel's colour from the rasterized colours and the
// texture coordinates; false when the alpha compare discards the pixel.
// Levels of detail of every texture read of a primitive, by stage and by
// indirect stage, each from its own map's size.
struct sLookupLods
{
    float stage[16];
    float indirect[4];
};

struct sPixelIn
{
    float clr[2][4];
    float tex[8][2];
    const sLookupLods* lod;
    float depth; // 0 to 1, for fog
    float viewZ;
};
bool shadePixel(const sState& s, const sPixelIn& in, uint8_t out[4]);

// Fog over a pixel's colour (result[0..2], 0 to 255), for a fog type other
// than none. Perspective fog measures eye distance (viewZ, w); orthographic
// fog the depth (0 to 1) between the near and far planes. The general stage
// loop and the fast paths both call this, so they fog alike.
[[gnu::always_inline]] inline void applyFog(const sTevState& t, float depth, float viewZ, int result[4])
{
    const bool ortho = (t.fogType & 8) != 0;
    const float z = ortho ? t.fogNear + depth * (t.fogFar - t.fogNear) : viewZ;
    const float range = t.fogEnd - t.fogStart;
    float x = range != 0.0f ? (z - t.fogStart) / range : 0.0f;
    x = x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    float f;
    switch (t.fogType & 7)
    {
    case 4:
        f = 1.0f - std::exp2(-8.0f * x);
        break;
    case 5:
        f = 1.0f - std::exp2(-8.0f * x * x);
        break;
    case 6:
        f = std::exp2(-8.0f * (1.0f - x));
        break;
    case 7:
        f = std::exp2(-8.0f * (1.0f - x) * (1.0f - x));
        break;
    default:
        f = x;
        break;
    }
    const int k = static_cast<int>(f * 256.0f);
    for (int i = 0; i < 3; ++i)
        result[i] = (result[i] * (256 - k) + t.fogColor[i] * k + 128) >> 8;
}

// Pixel engine.
inline bool depthTest(const sState& s, int x, int y, uint32_t z)
{
    const uint32_t d = s.efbDepth[y * kEfbWidth + x];
    switch (s.pe.zFunc)
    {
    case GX_NEVER:
        return false;
    case GX_LESS:
        return z < d;
    case GX_EQUAL:
        return z == d;
    case GX_LEQUAL:
        return z <= d;
    case GX_GREATER:
        return z > d;
    case GX_NEQUAL:
        return z != d;
    case GX_GEQUAL:
        return z >= d;
    default:
        return true;
    }
}

// Whether the depth buffer takes part: a compare that always passes and
// writes nothing leaves every pixel as no compare would.
inline bool depthActive(const sState& s)
{
    return s.pe.zCompare && !(s.pe.zFunc == GX_ALWAYS && !s.pe.zUpdate);
}

// Test-only: every pixel of every primitive through the general stage loop
// and pixel engine, so that tests can hold the fast paths against it.
extern bool gForceGeneralPath;

void writePixel(sState& s, int x, int y, const uint8_t rgba[4], uint32_t z);
uint32_t quantiseColor(const sState& s, const uint8_t rgba[4]);

} // namespace gx
