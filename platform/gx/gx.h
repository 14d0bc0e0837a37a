// Host stand-in for the console's graphics library: a deterministic software
// graphics processor fed through a command FIFO. The calls keep the console's
// names, arguments and numbers (gx_enum.h); only the calls whose names start
// with GXHost (gx_host.h) exist solely on the host.
//
// Memory the processor reads (vertex arrays, display lists, textures, palettes)
// is read in the console's byte order, big-endian, when the command that needs
// it executes, as the graphics processor reads main memory. Values passed in
// calls (immediate-mode vertices, colours, matrices) are host values.
//
// Commands are issued by one thread at a time. They run at once unless an
// armed break point holds them back; they then run, on whichever thread moves
// or disables the break point, once it no longer holds them.
#pragma once

#include <cstdint>

#include "platform/gx/gx_enum.h"
#include "platform/gx/mtx.h"
#include "platform/gx/render_mode.h"

struct GXColor
{
    uint8_t r, g, b, a;
};

struct GXColorS10
{
    int16_t r, g, b, a;
};

// The CPU's view of the command FIFO (opaque; the console's size).
struct GXFifoObj
{
    uint8_t opaque[128];
};

// Texture object, as built by GXInitTexObj* and read when loaded into a map.
struct GXTexObj
{
    const void* image;
    uint16_t width;
    uint16_t height;
    uint8_t format;
    uint8_t wrapS;
    uint8_t wrapT;
    uint8_t mipmap;
    uint8_t minFilter;
    uint8_t magFilter;
    uint8_t maxAniso;
    uint8_t flags;  // bit 0 colour-indexed, bit 1 bias clamp, bit 2 edge LOD
    int16_t minLod; // level-of-detail values in 1/32 steps
    int16_t maxLod;
    int16_t lodBias;
    uint16_t tlutName;
    uint32_t reserved;
};
static_assert(sizeof(GXTexObj) == 32, "texture object is 32 bytes");

struct GXTlutObj
{
    const void* lut;
    uint8_t format;
    uint8_t reserved;
    uint16_t numEntries;
};
static_assert(sizeof(GXTlutObj) == 12 || sizeof(GXTlutObj) == 16, "palette object");

struct GXLightObj
{
    GXColor color;
    float pos[3];
    float dir[3];
    float a[3]; // angle attenuation
    float k[3]; // distance attenuation
    uint32_t reserved[3];
};
static_assert(sizeof(GXLightObj) == 64, "light object is 64 bytes");

struct GXVtxDescList
{
    GXAttr attr;
    GXAttrType type;
};

struct GXVtxAttrFmtList
{
    GXAttr attr;
    GXCompCnt cnt;
    GXCompType compType;
    uint8_t frac;
};
static_assert(sizeof(GXVtxAttrFmtList) == 16, "format list entries are four 32-bit words");

using GXBreakPtCallback = void (*)();
using GXDrawSyncCallback = void (*)(uint16_t token);

// ---------------------------------------------------------------------------
// Start-up, FIFO, synchronisation
// ---------------------------------------------------------------------------

// Resets every register to the library's defaults and takes the FIFO memory.
GXFifoObj* GXInit(void* base, uint32_t size);
GXFifoObj* GXGetCPUFifo();
// Read and write pointers inside the FIFO memory; the write pointer is where
// the next command goes, the read pointer where the processor stands.
void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr);
void GXFlush();
// Runs everything the break point does not hold back.
void GXDrawDone();
void GXPixModeSync();
void GXInvalidateVtxCache();
void GXInvalidateTexAll();

// Commands written after the break point do not execute until it is moved
// past them or disabled. Reaching it calls the break-point callback once, as
// an interrupt (under OSDisableInterrupts).
void GXEnableBreakPt(void* writePtr);
void GXDisableBreakPt();
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback callback);

// The token is written when the processor reaches it; the callback then runs
// as an interrupt.
void GXSetDrawSync(uint16_t token);
uint16_t GXReadDrawSync();
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback callback);

// The write-gather pipe writes straight to memory on the host.
volatile void* GXRedirectWriteGatherPipe(void* ptr);
void GXRestoreWriteGatherPipe();

// ---------------------------------------------------------------------------
// Vertices
// ---------------------------------------------------------------------------

void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxDescv(const GXVtxDescList* list);
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, uint8_t frac);
void GXSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list);
// Base and stride of an indexed attribute's array (elements big-endian).
void GXSetArray(GXAttr attr, const void* base, uint8_t stride);

// Immediate mode: after GXBegin, each vertex's data follows in attribute
// order, in the formats of the vertex format; GXEnd sends the primitive.
void GXBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count);
void GXEnd();
void GXPosition3f32(float x, float y, float z);
void GXPosition2f32(float x, float y);
void GXPosition3s16(int16_t x, int16_t y, int16_t z);
void GXPosition1x16(uint16_t index);
void GXPosition1x8(uint8_t index);
void GXNormal3f32(float x, float y, float z);
void GXNormal1x16(uint16_t index);
void GXNormal1x8(uint8_t index);
void GXColor4u8(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void GXColor3u8(uint8_t r, uint8_t g, uint8_t b);
void GXColor1u32(uint32_t rgba);
void GXColor1x16(uint16_t index);
void GXColor1x8(uint8_t index);
void GXTexCoord2f32(float s, float t);
void GXTexCoord2s16(int16_t s, int16_t t);
void GXTexCoord1x16(uint16_t index);
void GXTexCoord1x8(uint8_t index);
void GXMatrixIndex1x8(uint8_t index);

// Runs a display list: draw commands (byte 0 the command, a big-endian
// 16-bit vertex count, then the vertices), padded with no-operation bytes.
void GXCallDisplayList(const void* list, uint32_t size);

// ---------------------------------------------------------------------------
// Transform and lighting
// ---------------------------------------------------------------------------

void GXLoadPosMtxImm(const Mtx mtx, uint32_t id);
void GXLoadNrmMtxImm(const Mtx mtx, uint32_t id);
void GXSetCurrentMtx(uint32_t id);
void GXLoadTexMtxImm(const Mtx mtx, uint32_t id, GXTexMtxType type);

void GXSetProjection(const Mtx44 mtx, GXProjectionType type);
// Seven floats: type (0 perspective, 1 orthographic) and six matrix terms.
void GXSetProjectionv(const float* projection);
void GXGetProjectionv(float* projection);

void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ);
// For field rendering: the viewport moves half a line up for field 0.
void GXSetViewportJitter(float left, float top, float width, float height, float nearZ, float farZ,
                         uint32_t field);
// Six floats: left, top, width, height, near, far.
void GXGetViewportv(float* viewport);
void GXSetScissor(uint32_t left, uint32_t top, uint32_t width, uint32_t height);
void GXGetScissor(uint32_t* left, uint32_t* top, uint32_t* width, uint32_t* height);
void GXSetScissorBoxOffset(int32_t xOffset, int32_t yOffset);
void GXSetCullMode(GXCullMode mode);
void GXGetCullMode(GXCullMode* mode);

void GXSetNumChans(uint8_t count);
void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, uint32_t lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);

void GXInitLightColor(GXLightObj* light, GXColor color);
void GXInitLightPos(GXLightObj* light, float x, float y, float z);
void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz);
void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2);
void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2);
void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2);
// A specular light: direction and half-angle vector.
void GXInitSpecularDirHA(GXLightObj* light, float nx, float ny, float nz, float hx, float hy, float hz);
void GXLoadLightObjImm(const GXLightObj* light, GXLightID id);

void GXSetNumTexGens(uint8_t count);
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, uint32_t mtx, GXBool normalize,
                       uint32_t postMtx);
void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, uint32_t mtx);

// ---------------------------------------------------------------------------
// Textures
// ---------------------------------------------------------------------------

void GXInitTexObj(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                  GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* image, uint16_t width, uint16_t height, GXTexFmt format,
                    GXTexWrapMode wrapS, GXTexWrapMode wrapT, GXBool mipmap, uint32_t tlutName);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, float minLod, float maxLod,
                     float lodBias, GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso);
void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter);
void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode wrapS, GXTexWrapMode wrapT);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
void GXInitTlutObj(GXTlutObj* tlut, const void* lut, GXTlutFmt format, uint16_t numEntries);
void GXLoadTlut(const GXTlutObj* tlut, uint32_t tlutName);
// Bytes of a texture image in the console's tiled layout, with its mip-map
// levels down to maxLod when mipmap is set.
uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod);

// ---------------------------------------------------------------------------
// Texture environment
// ---------------------------------------------------------------------------

void GXSetNumTevStages(uint8_t count);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, uint32_t map, GXChannelID color);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out);
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha);
void GXSetTevDirect(GXTevStageID stage);
void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format,
                      GXIndTexBiasSel biasSel, GXIndTexMtxID mtxSel, GXIndTexWrap wrapS, GXIndTexWrap wrapT,
                      GXBool addPrev, GXBool utcLod, GXIndTexAlphaSel alphaSel);
void GXSetNumIndStages(uint8_t count);
void GXSetIndTexOrder(GXIndTexStageID indStage, GXTexCoordID coord, GXTexMapID map);
void GXSetIndTexCoordScale(GXIndTexStageID indStage, GXIndTexScale scaleS, GXIndTexScale scaleT);
void GXSetIndTexMtx(GXIndTexMtxID id, const float offset[2][3], int8_t scaleExp);

void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1);
void GXSetZCompLoc(GXBool beforeTex);
void GXSetFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color);

// ---------------------------------------------------------------------------
// Pixel engine and frame buffers
// ---------------------------------------------------------------------------

void GXSetZMode(GXBool compare, GXCompare func, GXBool update);
void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op);
void GXSetColorUpdate(GXBool update);
void GXSetAlphaUpdate(GXBool update);
void GXSetDstAlpha(GXBool enable, uint8_t alpha);
void GXSetPixelFmt(GXPixelFmt pixelFmt, GXZFmt16 zFmt);

void GXSetCopyClear(GXColor color, uint32_t clearZ);
void GXSetCopyClamp(uint32_t clamp);
void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7]);
void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
void GXSetDispCopyDst(uint16_t width, uint16_t height);
// Returns the number of lines the display copy writes.
uint32_t GXSetDispCopyYScale(float yScale);
// Copies the source rectangle to the external frame buffer as Y'CbCr 4:2:2,
// scaled vertically; clear resets the rectangle to the copy-clear colour and depth.
void GXCopyDisp(void* dest, GXBool clear);
void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height);
// With mipmap set the copy is box-filtered to half size (width and height
// are then the halved sizes).
void GXSetTexCopyDst(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap);
void GXCopyTex(void* dest, GXBool clear);

// ---------------------------------------------------------------------------
// Render modes
// ---------------------------------------------------------------------------

extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXNtsc480IntAa;
extern GXRenderModeObj GXNtsc480Prog;
extern GXRenderModeObj GXNtsc480ProgAa;
extern GXRenderModeObj GXMpal480IntDf;
extern GXRenderModeObj GXMpal480IntAa;
extern GXRenderModeObj GXMpal480Prog;
extern GXRenderModeObj GXMpal480ProgAa;
extern GXRenderModeObj GXEurgb60Hz480IntDf;
extern GXRenderModeObj GXEurgb60Hz480IntAa;
extern GXRenderModeObj GXEurgb60Hz480Prog;
extern GXRenderModeObj GXEurgb60Hz480ProgAa;

// Shrinks the frame by the overscan lines and pixels and moves the video
// origin accordingly.
void GXAdjustForOverscan(const GXRenderModeObj* in, GXRenderModeObj* out, uint16_t hor, uint16_t ver);
// The vertical scale that turns efbHeight lines into xfbHeight lines.
float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight);
uint16_t GXGetNumXfbLines(uint16_t efbHeight, float yScale);
