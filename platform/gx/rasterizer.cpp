// Set-up and rasterizing: clipping in clip space, the viewport, culling, and
// triangles scanned with fixed-point edge functions (four sub-pixel bits,
// pixel centres sampled, top-left fill rule). Colours and texture
// coordinates are interpolated perspective-correct; depth linearly in screen
// space.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gx/gx_internal.h"

namespace gx
{

bool gForceGeneralPath = false;

namespace
{

constexpr int kMaxVaryings = 2 + 8 + 24;
constexpr float kGuardBand = 4.0f;

// What a primitive interpolates, fixed by beginPrimitive.
struct sLayout
{
    int numColors = 0;
    int numTex = 0;
    bool projective[8] = {}; // q varies: divide s and t by it
    int count = 0;           // varyings: 1/w, depth, colours, texture coordinates
};

sLayout sPrim;

// The commonest stage served without the general stage loop: one stage whose
// colour and alpha are each the rasterized value, the texture or their
// product, added into the previous register without bias or scale; no
// indirect texturing, a single-level texture, fog of any kind. The
// rasterized colour is the first channel's, or zero for a stage that reads
// no channel (or one the primitive lacks). Its results equal the general
// path's bit for bit.
enum eFastInput : uint8_t
{
    kFastRas,
    kFastTex,
    kFastProduct,
};

struct sFastPath
{
    bool enabled = false;
    eFastInput color = kFastRas;
    eFastInput alpha = kFastRas;
    bool textured = false;
    bool rasZero = false; // the rasterized colour is zero at every pixel
    bool fog = false;
    bool pow2Repeat = false;
    int coord = 0;
    int mapIndex = 0;
    const sTexMap* map = nullptr;
    const uint64_t* spread = nullptr; // the map's spread texels, for a bilinear read
    bool alphaPass[256] = {};
    bool alphaAlways = false; // alphaPass holds for every value
    // The alpha test alphaPass was built for: most primitives keep it, and
    // rebuilding the table for each costs more than a small quad's pixels.
    bool alphaKnown = false;
    uint8_t alphaKey[5] = {};
};

sFastPath sFast;

bool identitySwap(const uint8_t* table)
{
    return table[0] == 0 && table[1] == 1 && table[2] == 2 && table[3] == 3;
}

bool fastInput(const uint8_t* in, uint8_t zero, uint8_t ras, uint8_t tex, eFastInput& out)
{
    if (in[0] != zero || in[2] == zero)
    {
        if (in[0] == zero && in[1] == zero && in[2] == zero && (in[3] == ras || in[3] == tex))
        {
            out = in[3] == ras ? kFastRas : kFastTex;
            return true;
        }
        return false;
    }
    if (in[1] == tex && in[2] == ras && in[3] == zero)
    {
        out = kFastProduct;
        return true;
    }
    return false;
}

void chooseFastPath(const sState& s)
{
    sFastPath& f = sFast;
    f.enabled = false;
    const sTevState& t = s.tev;
    const sTevStage& st = t.stage[0];
    if (gForceGeneralPath || t.numStages != 1 || st.indirect)
        return;
    if (!identitySwap(t.swapTable[st.rasSwap]) || !identitySwap(t.swapTable[st.texSwap]))
        return;
    if (st.colorOp != GX_TEV_ADD || st.colorBias != GX_TB_ZERO || st.colorScale != GX_CS_SCALE_1 ||
        !st.colorClamp || st.colorOut != GX_TEVPREV)
        return;
    if (st.alphaOp != GX_TEV_ADD || st.alphaBias != GX_TB_ZERO || st.alphaScale != GX_CS_SCALE_1 ||
        !st.alphaClamp || st.alphaOut != GX_TEVPREV)
        return;
    if (!fastInput(st.colorIn, GX_CC_ZERO, GX_CC_RASC, GX_CC_TEXC, f.color) ||
        !fastInput(st.alphaIn, GX_CA_ZERO, GX_CA_RASA, GX_CA_TEXA, f.alpha))
        return;
    // The general loop reads channel c's colour as zero where the primitive
    // has fewer than c + 1 colours, and no colour for any other channel.
    if (st.channel == GX_COLOR1A1 && sPrim.numColors >= 2)
        return;
    f.rasZero = st.channel != GX_COLOR0A0 || sPrim.numColors < 1;
    f.fog = t.fogType != GX_FOG_NONE;
    f.textured = st.texMap < GX_MAX_TEXMAP && st.texCoord < GX_MAX_TEXCOORD;
    if (f.textured)
    {
        f.mapIndex = st.texMap;
        f.map = &s.map[st.texMap];
        f.coord = st.texCoord;
        // A single level is read whatever the level of detail; of that, only
        // the choice between the two filters remains, made per triangle from
        // the level of detail the general path uses.
        if (f.coord >= sPrim.numTex || f.map->levels > 1)
            return;
        const int w = f.map->width[0], h = f.map->height[0];
        f.pow2Repeat = f.map->levels == 1 && f.map->obj.wrapS == GX_REPEAT && f.map->obj.wrapT == GX_REPEAT &&
                       (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
    }
    const uint8_t key[5] = {t.alphaComp[0], t.alphaComp[1], t.alphaRef[0], t.alphaRef[1], t.alphaOp};
    f.enabled = true;
    if (f.alphaKnown && std::equal(key, key + 5, f.alphaKey))
        return;
    std::copy(key, key + 5, f.alphaKey);
    f.alphaKnown = true;
    for (int a = 0; a < 256; ++a)
    {
        const bool p0 = alphaCompare(t.alphaComp[0], a, t.alphaRef[0]);
        const bool p1 = alphaCompare(t.alphaComp[1], a, t.alphaRef[1]);
        switch (t.alphaOp)
        {
        case GX_AOP_AND:
            f.alphaPass[a] = p0 && p1;
            break;
        case GX_AOP_OR:
            f.alphaPass[a] = p0 || p1;
            break;
        case GX_AOP_XOR:
            f.alphaPass[a] = p0 != p1;
            break;
        default:
            f.alphaPass[a] = p0 == p1;
            break;
        }
    }
    f.alphaAlways = std::all_of(f.alphaPass, f.alphaPass + 256, [](bool pass) { return pass; });
}

struct sClipVertex
{
    float clip[4];
    float attr[kMaxVaryings]; // colours and s, t, q, not yet divided by w
};

struct sScreenVertex
{
    float x, y;
    float v[kMaxVaryings]; // 1/w, depth, then attributes times 1/w
};

void toClip(const sVertexOut& in, sClipVertex& out)
{
    std::memcpy(out.clip, in.clip, sizeof out.clip);
    float* a = out.attr;
    for (int c = 0; c < sPrim.numColors; ++c)
        for (int i = 0; i < 4; ++i)
            *a++ = in.clr[c][i];
    for (int t = 0; t < sPrim.numTex; ++t)
        for (int i = 0; i < 3; ++i)
            *a++ = in.tex[t][i];
}

// Signed distance to one clip plane; inside where not negative.
float planeDistance(const sClipVertex& v, int plane)
{
    const float* c = v.clip;
    switch (plane)
    {
    case 0:
        return c[2] + c[3]; // near
    case 1:
        return -c[2]; // far
    case 2:
        return c[0] + kGuardBand * c[3];
    case 3:
        return kGuardBand * c[3] - c[0];
    case 4:
        return c[1] + kGuardBand * c[3];
    default:
        return kGuardBand * c[3] - c[1];
    }
}

void lerpVertex(const sClipVertex& a, const sClipVertex& b, float t, int attrs, sClipVertex& out)
{
    for (int i = 0; i < 4; ++i)
        out.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * t;
    for (int i = 0; i < attrs; ++i)
        out.attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
}

// Clips a convex polygon against every plane; returns the new vertex count.
int clipPolygon(sClipVertex* poly, int n, sClipVertex* scratch)
{
    const int attrs = sPrim.count - 2;
    for (int plane = 0; plane < 6 && n >= 3; ++plane)
    {
        bool allInside = true;
        for (int i = 0; i < n; ++i)
            allInside = allInside && planeDistance(poly[i], plane) >= 0.0f;
        if (allInside)
            continue;
        int m = 0;
        for (int i = 0; i < n; ++i)
        {
            const sClipVertex& a = poly[i];
            const sClipVertex& b = poly[(i + 1) % n];
            const float da = planeDistance(a, plane);
            const float db = planeDistance(b, plane);
            if (da >= 0.0f)
                scratch[m++] = a;
            if ((da >= 0.0f) != (db >= 0.0f))
                lerpVertex(a, b, da / (da - db), attrs, scratch[m++]);
        }
        for (int i = 0; i < m; ++i)
            poly[i] = scratch[i];
        n = m;
    }
    return n;
}

void toScreen(const sState& s, const sClipVertex& in, sScreenVertex& out)
{
    const float* vp = s.xf.viewport;
    const float w = in.clip[3] > 1e-20f ? in.clip[3] : 1e-20f;
    const float invW = 1.0f / w;
    out.x = vp[0] + 0.5f * vp[2] + in.clip[0] * invW * 0.5f * vp[2];
    out.y = vp[1] + 0.5f * vp[3] - in.clip[1] * invW * 0.5f * vp[3];
    const float d = 1.0f + in.clip[2] * invW; // 0 at the near plane, 1 at the far one
    out.v[0] = invW;
    out.v[1] = vp[4] + d * (vp[5] - vp[4]);
    for (int i = 2; i < sPrim.count; ++i)
        out.v[i] = in.attr[i - 2] * invW;
}

struct sBounds
{
    int x0, y0, x1, y1; // screen pixels, half open
};

bool scissorBounds(const sState& s, sBounds& b)
{
    const uint32_t* sc = s.xf.scissor;
    const int32_t ox = s.xf.scissorOffset[0];
    const int32_t oy = s.xf.scissorOffset[1];
    int x0 = static_cast<int>(sc[0]);
    int y0 = static_cast<int>(sc[1]);
    int x1 = x0 + static_cast<int>(sc[2]);
    int y1 = y0 + static_cast<int>(sc[3]);
    x0 = x0 > ox ? x0 : ox;
    y0 = y0 > oy ? y0 : oy;
    x1 = x1 < ox + kEfbWidth ? x1 : ox + kEfbWidth;
    y1 = y1 < oy + kEfbHeight ? y1 : oy + kEfbHeight;
    b = {x0, y0, x1, y1};
    return x0 < x1 && y0 < y1;
}

uint32_t depthValue(float d)
{
    const float z = d * 16777215.0f;
    if (!(z > 0.0f))
        return 0;
    return z < 16777215.0f ? static_cast<uint32_t>(z) : 16777215u;
}

// The levels of detail of the primitive's texture reads, each from the
// slopes of its coordinate (slopes[0, count)) and the size of its own map.
void lookupLods(const sState& s, const sCoordSlopes* slopes, int count, sLookupLods& lod)
{
    static const sCoordSlopes kNoSlopes;
    auto of = [&](uint16_t map, uint8_t coord) {
        return map < GX_MAX_TEXMAP ? footprintLod(s.map[map], coord < count ? slopes[coord] : kNoSlopes)
                                   : 0.0f;
    };
    const sTevState& t = s.tev;
    for (int st = 0; st < t.numStages; ++st)
        lod.stage[st] = of(t.stage[st].texMap, t.stage[st].texCoord);
    for (int is = 0; is < t.numIndStages; ++is)
        lod.indirect[is] = of(t.indMap[is], t.indCoord[is]);
}

// The slopes of every texture coordinate over the triangle (s and t divided
// by q at the vertices), and from them the levels of detail of its reads.
void triangleLods(const sState& s, const sScreenVertex* v[3], sLookupLods& lod)
{
    const float x1 = v[1]->x - v[0]->x, y1 = v[1]->y - v[0]->y;
    const float x2 = v[2]->x - v[0]->x, y2 = v[2]->y - v[0]->y;
    const float det = x1 * y2 - x2 * y1;
    const int base = 2 + 4 * sPrim.numColors;
    sCoordSlopes slopes[8];
    for (int t = 0; t < sPrim.numTex; ++t)
    {
        slopes[t].known = true;
        if (det == 0.0f)
            continue;
        float st[3][2];
        for (int i = 0; i < 3; ++i)
        {
            const float* a = v[i]->v + base + 3 * t;
            const float q = a[2] != 0.0f ? a[2] : 1e-20f;
            st[i][0] = a[0] / q;
            st[i][1] = a[1] / q;
        }
        float d[2][2];
        for (int c = 0; c < 2; ++c)
        {
            const float f1 = st[1][c] - st[0][c], f2 = st[2][c] - st[0][c];
            d[c][0] = (f1 * y2 - f2 * y1) / det;
            d[c][1] = (f2 * x1 - f1 * x2) / det;
        }
        slopes[t].sx = d[0][0];
        slopes[t].tx = d[1][0];
        slopes[t].sy = d[0][1];
        slopes[t].ty = d[1][1];
    }
    lookupLods(s, slopes, sPrim.numTex, lod);
}

void shadeAt(sState& s, int x, int y, const float* v, const sLookupLods& lod)
{
    const uint32_t z = depthValue(v[1]);
    const int ex = x - s.xf.scissorOffset[0];
    const int ey = y - s.xf.scissorOffset[1];
    const bool zTest = s.pe.zCompare;
    if (zTest && s.tev.zCompBeforeTex && !depthTest(s, ex, ey, z))
        return;
    sPixelIn in;
    const float w = 1.0f / v[0];
    const float* a = v + 2;
    for (int c = 0; c < sPrim.numColors; ++c, a += 4)
        for (int i = 0; i < 4; ++i)
            in.clr[c][i] = a[i] * w;
    for (int c = sPrim.numColors; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            in.clr[c][i] = 0.0f;
    for (int t = 0; t < sPrim.numTex; ++t, a += 3)
    {
        float invQ = 1.0f;
        if (sPrim.projective[t])
        {
            const float q = a[2] * w;
            invQ = q != 0.0f ? 1.0f / q : 0.0f;
        }
        in.tex[t][0] = a[0] * w * invQ;
        in.tex[t][1] = a[1] * w * invQ;
    }
    for (int t = sPrim.numTex; t < 8; ++t)
        in.tex[t][0] = in.tex[t][1] = 0.0f;
    in.lod = &lod;
    in.depth = v[1];
    in.viewZ = w;
    uint8_t rgba[4];
    if (!shadePixel(s, in, rgba))
        return;
    if (zTest && !s.tev.zCompBeforeTex && !depthTest(s, ex, ey, z))
        return;
    writePixel(s, ex, ey, rgba, z);
}

// Bilinear or nearest sampling of a repeating power-of-two texture: the
// general sampler's arithmetic with the wrap reduced to a mask.
template <bool Linear>
[[gnu::always_inline]] inline uint32_t sampleRepeatPow2(const uint32_t* texels, const uint64_t* spread, int w,
                                                        int h, float s, float t)
{
    const float u = s * static_cast<float>(w);
    const float v = t * static_cast<float>(h);
    const int mw = w - 1, mh = h - 1;
    if constexpr (!Linear)
        return texels[(floorToInt(v) & mh) * w + (floorToInt(u) & mw)];
    const float uf = u - 0.5f, vf = v - 0.5f;
    const int iu = floorToInt(uf), iv = floorToInt(vf);
    const int wu = bilinearWeight(uf, iu), wv = bilinearWeight(vf, iv);
    const int x0 = iu & mw, x1 = (iu + 1) & mw, y0 = (iv & mh) * w, y1 = ((iv + 1) & mh) * w;
    if (static_cast<unsigned>(wu) > 128u || static_cast<unsigned>(wv) > 128u)
        return bilinearAnyWeights(texels[y0 + x0], texels[y0 + x1], texels[y1 + x0], texels[y1 + x1], wu, wv);
    return bilinearSpread(spread[y0 + x0], spread[y0 + x1], spread[y1 + x0], spread[y1 + x1], wu, wv);
}

// How the fast path writes: kWriteGeneral through the pixel engine; the
// others inline for a 24-bit colour buffer with both updates on and no
// destination alpha, replacing, blending by source alpha, or adding the
// source weighted by its alpha or whole (particles).
enum eFastWrite
{
    kWriteReplace,
    kWriteAlphaBlend,
    kWriteGeneral,
    kWriteAdditive,
    kWriteAddWhole,
};

eFastWrite fastWrite(const sState& s)
{
    const sPixelState& pe = s.pe;
    if (pe.pixelFmt != GX_PF_RGB8_Z24 || !pe.colorUpdate || !pe.alphaUpdate || pe.dstAlphaEnable)
        return kWriteGeneral;
    if (pe.blendType == GX_BM_NONE)
        return kWriteReplace;
    if (pe.blendType == GX_BM_BLEND && pe.blendSrc == GX_BL_SRCALPHA && pe.blendDst == GX_BL_INVSRCALPHA)
        return kWriteAlphaBlend;
    if (pe.blendType == GX_BM_BLEND && pe.blendSrc == GX_BL_SRCALPHA && pe.blendDst == GX_BL_ONE)
        return kWriteAdditive;
    if (pe.blendType == GX_BM_BLEND && pe.blendSrc == GX_BL_ONE && pe.blendDst == GX_BL_ONE)
        return kWriteAddWhole;
    return kWriteGeneral;
}

#if defined(__SSE2__)
// Four-pixel pieces of the span kernels (SSE2): each gives the bytes its
// per-pixel counterpart gives.

// The stage as (texel x mul + add + 128) >> 8 per channel on 16-bit lanes,
// two pixels a register: mul 0 and add 256 ras give the rasterized byte,
// mul 256 the texel, mul ras + (ras >> 7) their tevLerp product. No lane
// passes 2^16.
struct sStageLanes
{
    __m128i mul, add;
};

sStageLanes stageLanes(eFastInput color, eFastInput alpha, const int* ras)
{
    alignas(16) int16_t mul[8], add[8];
    for (int i = 0; i < 8; ++i)
    {
        const eFastInput mode = i % 4 < 3 ? color : alpha;
        const int r = ras[i % 4];
        mul[i] = static_cast<int16_t>(mode == kFastRas ? 0 : mode == kFastTex ? 256 : r + (r >> 7));
        add[i] = static_cast<int16_t>(mode == kFastRas ? r * 256 : 0);
    }
    return {_mm_load_si128(reinterpret_cast<const __m128i*>(mul)),
            _mm_load_si128(reinterpret_cast<const __m128i*>(add))};
}

[[gnu::always_inline]] inline __m128i stageOut(const sStageLanes& stage, __m128i texels)
{
    return _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(texels, stage.mul), stage.add), _mm_set1_epi16(128)), 8);
}

// Clears the bits of pixels whose stage alpha (lanes 3 and 7 of each pair) fails the compare.
[[gnu::always_inline]] inline int alphaPassBits(int bits, __m128i out01, __m128i out23)
{
    const bool* pass = sFast.alphaPass;
    const int a[4] = {_mm_extract_epi16(out01, 3), _mm_extract_epi16(out01, 7), _mm_extract_epi16(out23, 3),
                      _mm_extract_epi16(out23, 7)};
    for (int i = 0; i < 4; ++i)
        bits &= pass[a[i]] ? ~0 : ~(1 << i);
    return bits;
}

// a x f / 255 rounded, as blendMul, on 16-bit lanes.
[[gnu::always_inline]] inline __m128i blendMulLanes(__m128i x, __m128i f)
{
    const __m128i v = _mm_add_epi16(_mm_mullo_epi16(x, f), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// The write of two pixels' stage results (16-bit channels) over their
// destination words: the colour fastWrite's mode gives, alpha 255.
template <eFastWrite W> [[gnu::always_inline]] inline __m128i writtenLanes(__m128i out, __m128i dst)
{
    if constexpr (W == kWriteReplace)
        return out;
    else
    {
        const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(out, 0xFF), 0xFF);
        const __m128i full = _mm_set1_epi16(255);
        const __m128i srcFactor = W == kWriteAddWhole ? full : alpha;
        const __m128i dstFactor = W == kWriteAlphaBlend ? _mm_sub_epi16(full, alpha) : full;
        return _mm_min_epi16(_mm_add_epi16(blendMulLanes(out, srcFactor), blendMulLanes(dst, dstFactor)),
                             full);
    }
}

// The depth compare of four lanes (24-bit values) as bits.
inline int depthPassBits(uint8_t func, __m128i z, __m128i d)
{
    const __m128i bias = _mm_set1_epi32(static_cast<int>(0x80000000u));
    z = _mm_xor_si128(z, bias);
    d = _mm_xor_si128(d, bias);
    auto bits = [](__m128i m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); };
    switch (func)
    {
    case GX_NEVER:
        return 0;
    case GX_LESS:
        return bits(_mm_cmplt_epi32(z, d));
    case GX_EQUAL:
        return bits(_mm_cmpeq_epi32(z, d));
    case GX_LEQUAL:
        return bits(_mm_cmpgt_epi32(z, d)) ^ 0xF;
    case GX_GREATER:
        return bits(_mm_cmpgt_epi32(z, d));
    case GX_NEQUAL:
        return bits(_mm_cmpeq_epi32(z, d)) ^ 0xF;
    case GX_GEQUAL:
        return bits(_mm_cmplt_epi32(z, d)) ^ 0xF;
    default:
        return 0xF;
    }
}

// depthValue of four lanes.
[[gnu::always_inline]] inline __m128i depthLanes(__m128 d)
{
    const __m128 top = _mm_set1_ps(16777215.0f);
    const __m128 z = _mm_mul_ps(d, top);
    const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(z, _mm_setzero_ps()));
    const __m128i below = _mm_castps_si128(_mm_cmplt_ps(z, top));
    const __m128i value = _mm_or_si128(_mm_and_si128(below, _mm_cvttps_epi32(z)),
                                       _mm_andnot_si128(below, _mm_set1_epi32(16777215)));
    return _mm_and_si128(positive, value);
}

[[gnu::always_inline]] inline __m128i laneMask(int bits)
{
    const __m128i lanes = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lanes), lanes);
}

#endif

// How 1/w and the colour vary over a triangle. Affine: 1/w is exactly 1 (an
// orthographic projection), so the division is left out; the products are
// unchanged. Flat: affine, and the first colour's planes are zero, so its
// bytes are the same at every pixel and are converted once. Level flat: 1/w
// and the first colour are the same at every pixel (their planes are zero:
// a plane facing the camera), so w and the colour's bytes are worked out
// once, as each pixel would.
enum eVarying
{
    kPerspective,
    kAffine,
    kAffineFlat,
    kLevelFlat,
};

template <eFastInput C, eFastInput A, bool Linear, eFastWrite W, eVarying P>
inline void shadeFast(sState& s, int x, int y, const float* v, const int* flat, float levelW)
{
    constexpr bool Affine = P == kAffine || P == kAffineFlat;
    constexpr bool kTextured = C != kFastRas || A != kFastRas;
    const sFastPath& f = sFast;
    const bool zTest = depthActive(s);
    const uint32_t z = zTest ? depthValue(v[1]) : 0;
    const int ex = x - s.xf.scissorOffset[0];
    const int ey = y - s.xf.scissorOffset[1];
    // Where the alpha compare passes every value, the test after texturing
    // sees what it would see before it: nothing is written between the two.
    if (zTest && (s.tev.zCompBeforeTex || f.alphaAlways) && !depthTest(s, ex, ey, z))
        return;
    const float w = Affine ? 1.0f : P == kLevelFlat ? levelW : 1.0f / v[0];
    int ras[4];
    for (int i = 0; i < 4; ++i)
        ras[i] = P == kAffineFlat || P == kLevelFlat ? flat[i] : f.rasZero ? 0 : channelByte(v[2 + i] * w);
    uint32_t texel = 0xFFFFFFFFu;
    if constexpr (kTextured)
    {
        if (f.textured)
        {
            const float* a = v + 2 + 4 * sPrim.numColors + 3 * f.coord;
            float invQ = 1.0f;
            if (sPrim.projective[f.coord])
            {
                const float q = a[2] * w;
                invQ = q != 0.0f ? 1.0f / q : 0.0f;
            }
            const float ts = a[0] * w * invQ, tt = a[1] * w * invQ;
            const sTexMap& m = *f.map;
            if (m.levels == 0)
                texel = 0;
            else if (f.pow2Repeat)
                texel = sampleRepeatPow2<Linear>(m.texelData, f.spread, m.width[0], m.height[0], ts, tt);
            else
                texel = sampleTexels(m.texelData, m.width[0], m.height[0], m.obj.wrapS, m.obj.wrapT, ts, tt,
                                     Linear);
        }
    }
    int out[4];
    for (int i = 0; i < 4; ++i)
    {
        const int tex = static_cast<int>((texel >> (8 * i)) & 255);
        const eFastInput mode = i < 3 ? C : A;
        out[i] = mode == kFastRas ? ras[i] : mode == kFastTex ? tex : tevLerp(0, tex, ras[i]);
    }
    if (!f.alphaPass[out[3]])
        return;
    if (zTest && !s.tev.zCompBeforeTex && !f.alphaAlways && !depthTest(s, ex, ey, z))
        return;
    if (f.fog)
        applyFog(s.tev, v[1], w, out);
    if constexpr (W == kWriteGeneral)
    {
        const uint8_t rgba[4] = {static_cast<uint8_t>(out[0]), static_cast<uint8_t>(out[1]),
                                 static_cast<uint8_t>(out[2]), static_cast<uint8_t>(out[3])};
        writePixel(s, ex, ey, rgba, z);
    }
    else
    {
        const size_t index = static_cast<size_t>(ey) * kEfbWidth + static_cast<size_t>(ex);
        if (zTest && s.pe.zUpdate)
            s.efbDepth[index] = z;
        uint32_t color = 0xFF000000u;
        const uint32_t dst = s.efbColor[index];
        for (int i = 0; i < 3; ++i)
        {
            int c = out[i];
            if constexpr (W == kWriteAlphaBlend || W == kWriteAdditive || W == kWriteAddWhole)
            {
                // The pixel engine's factors: the source's, its alpha or one
                // (255); the destination's, 1 - source alpha or one.
                const int srcFactor = W == kWriteAddWhole ? 255 : out[3];
                const int dstFactor = W == kWriteAlphaBlend ? 255 - out[3] : 255;
                c = blendMul(out[i], srcFactor) +
                    blendMul(static_cast<int>((dst >> (8 * i)) & 255), dstFactor);
                c = c > 255 ? 255 : c;
            }
            color |= static_cast<uint32_t>(c) << (8 * i);
        }
        s.efbColor[index] = color;
    }
}

// The edge functions and attribute planes of one triangle, walked row by row.
struct sScan
{
    int x0, x1, y0, y1, n;
    int64_t rowStart[3], stepX[3], stepY[3];
    int bias[3];
    float ddx[kMaxVaryings], ddy[kMaxVaryings], row[kMaxVaryings];
};

// The row's covered pixels as offsets [first, last) from scan.x0: where all
// three edge functions (plus their fill-rule bias) are not negative, solved in
// exact integers so coverage is the same as testing pixel by pixel.
void rowSpan(const sScan& scan, int& first, int& last)
{
    int64_t lo = 0, hi = scan.x1 - scan.x0;
    for (int e = 0; e < 3; ++e)
    {
        const int64_t start = scan.rowStart[e] + scan.bias[e];
        const int64_t step = scan.stepX[e];
        if (step > 0)
        {
            if (start < 0)
                lo = std::max(lo, (-start + step - 1) / step);
        }
        else if (step < 0)
            hi = start < 0 ? 0 : std::min(hi, start / -step + 1);
        else if (start < 0)
            hi = 0;
    }
    first = static_cast<int>(lo);
    last = static_cast<int>(std::max(lo, hi));
}

// Steps the interpolants count pixels along a row.
template <int N> inline void stepVaryings(const sScan& scan, float* cur, int n, int count)
{
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < (N > 0 ? N : n); ++i)
            cur[i] += scan.ddx[i];
}

// Shades pixels [from, last) of row y, from the row's start values stepped
// pixel by pixel: the sums must round the same way wherever shading starts.
template <int N, typename Shade>
inline void shadeRow(const sScan& scan, int y, int from, int last, float* cur, Shade& shade)
{
    const int n = N > 0 ? N : scan.n;
    std::memcpy(cur, scan.row, sizeof(float) * static_cast<size_t>(n));
    stepVaryings<N>(scan, cur, n, from);
    for (int x = scan.x0 + from; x < scan.x0 + last; ++x)
    {
        shade(x, y, cur);
        for (int i = 0; i < n; ++i)
            cur[i] += scan.ddx[i];
    }
}

inline void nextRow(sScan& scan)
{
    for (int e = 0; e < 3; ++e)
        scan.rowStart[e] += scan.stepY[e];
    for (int i = 0; i < scan.n; ++i)
        scan.row[i] += scan.ddy[i];
}

// N, when not 0: the varyings stepped per pixel as a constant the compiler
// can unroll (at least scan.n; the rest are zero).
template <int N = 0, typename Shade> void scanRows(sScan& scan, Shade&& shade)
{
    float cur[kMaxVaryings];
    for (int y = scan.y0; y < scan.y1; ++y)
    {
        int first, last;
        rowSpan(scan, first, last);
        if (first < last)
            shadeRow<N>(scan, y, first, last, cur, shade);
        nextRow(scan);
    }
}

// The commonest 2D draw taken a span at a time: an orthographic triangle of
// one flat colour (or none) whose texture is a single level at an undivided
// coordinate, no depth test and no fog, written replacing or blending by
// source alpha. Only the texture coordinate is stepped: for a repeating
// power-of-two level in fixed point where that is exact (cCoordStepper), for
// any other level in float (scanFloatRows); texels are spread ahead for the
// bilinear blend (the float kernel's upright rows blend without them), and
// the stage's result per texture channel comes from a table. The bytes are
// shadeFast's.
struct sSpanKernel
{
    const uint32_t* texels;
    const uint64_t* spread; // for the float kernel: null until a pixel needs it (spreadOf)
    sTexMap* map;
    int log2W, log2H;
    int width, height; // for the float kernel: any size and wrap
    uint8_t wrapS, wrapT;
    int s, t;                 // varyings of the coordinate
    const uint64_t* color[3]; // red, green, blue in blend lanes, by texture channel
    const uint8_t* alpha;
#if defined(__SSE2__)
    sStageLanes stage; // the same stage, for four pixels at a time
#endif
};

// The stage's output per texture channel for one flat colour, kept while the
// stage and the colour stay the same (as sprites of one colour do).
struct sStageTables
{
    bool valid = false;
    eFastInput color = kFastRas, alpha = kFastRas;
    int ras[4] = {};
    uint64_t lanes[3][256];
    uint8_t alpha8[256];
};

sStageTables sTables;

const sStageTables& stageTables(const int* ras)
{
    sStageTables& t = sTables;
    if (t.valid && t.color == sFast.color && t.alpha == sFast.alpha && std::equal(ras, ras + 4, t.ras))
        return t;
    t.valid = true;
    t.color = sFast.color;
    t.alpha = sFast.alpha;
    std::copy(ras, ras + 4, t.ras);
    // Red, green and blue go to blend lanes 0, 2 and 1.
    static constexpr int kLaneShift[3] = {0, 32, 16};
    for (int tex = 0; tex < 256; ++tex)
    {
        for (int i = 0; i < 4; ++i)
        {
            const eFastInput mode = i < 3 ? t.color : t.alpha;
            const int out = mode == kFastRas ? ras[i] : mode == kFastTex ? tex : tevLerp(0, tex, ras[i]);
            if (i < 3)
                t.lanes[i][tex] = static_cast<uint64_t>(out) << kLaneShift[i];
            else
                t.alpha8[tex] = static_cast<uint8_t>(out);
        }
    }
    return t;
}

// How a coordinate goes along a run: stepped in integers, the same at every
// pixel, or stepped and converted in float.
enum eCoordRun
{
    kCoordInteger,
    kCoordConstant,
    kCoordFloat,
};

template <eCoordRun M, bool Linear> struct tCoordRun
{
    explicit tCoordRun(const cCoordStepper& c)
        : fixed(c.fixed()), increment(M == kCoordInteger ? c.increment() : 0), value(c.value()),
          step(c.step()), size(c.size())
    {
    }
    // This pixel as texelFixed reads it; false when wild.
    bool at(int64_t& out) const
    {
        if constexpr (M == kCoordFloat)
            return texelFixed(value, size, Linear, out);
        out = fixed;
        return true;
    }
    void next()
    {
        if constexpr (M == kCoordFloat)
            value += step;
        else
            fixed += increment;
    }

    int64_t fixed, increment;
    float value, step, size;
};

// One run of a span; returns the pixels shaded, fewer than run when a
// coordinate turns wild. With t constant (the texture's rows not turned
// against the screen's) everything read from it is fetched once.
template <bool Linear, eFastWrite W, eCoordRun S, eCoordRun T>
int shadeRun(const sSpanKernel& k, const cCoordStepper& su, const cCoordStepper& tv, uint32_t* out, int run)
{
    // Copies, so that writing the frame buffer does not make the compiler read them again.
    const uint64_t* const spread = k.spread;
    const uint32_t* const texels = k.texels;
    const unsigned log2W = static_cast<unsigned>(k.log2W);
    const uint32_t mw = (1u << k.log2W) - 1, mh = (1u << k.log2H) - 1;
    const uint64_t *const red = k.color[0], *const green = k.color[1], *const blue = k.color[2];
    const uint8_t* const alphaOut = k.alpha;
    const bool* const alphaPass = sFast.alphaPass;
    tCoordRun<S, Linear> cu(su);
    tCoordRun<T, Linear> cv(tv);
    for (int p = 0; p < run; ++p, cu.next(), cv.next(), ++out)
    {
        int64_t fu, fv;
        if (!cu.at(fu) || !cv.at(fv))
            return p;
        const auto iu = static_cast<uint32_t>(fu >> 32), iv = static_cast<uint32_t>(fv >> 32);
        uint32_t tex[4];
        if constexpr (Linear)
        {
            const uint64_t wu = static_cast<uint64_t>(fu >> 25) & 127,
                           wv = static_cast<uint64_t>(fv >> 25) & 127;
            const uint32_t x0 = iu & mw, x1 = (iu + 1) & mw;
            const uint64_t* row0 = spread + (static_cast<size_t>(iv & mh) << log2W);
            const uint64_t* row1 = spread + (static_cast<size_t>((iv + 1) & mh) << log2W);
            const sBilinearLanes l = bilinearLanes(row0[x0], row0[x1], row1[x0], row1[x1],
                                                   static_cast<int>(wu), static_cast<int>(wv));
            tex[0] = static_cast<uint32_t>(l.even >> 14) & 0xFF;
            tex[1] = static_cast<uint32_t>(l.odd >> 14) & 0xFF;
            tex[2] = static_cast<uint32_t>(l.even >> 46) & 0xFF;
            tex[3] = static_cast<uint32_t>(l.odd >> 46) & 0xFF;
        }
        else
        {
            const uint32_t texel = texels[(static_cast<size_t>(iv & mh) << log2W) + (iu & mw)];
            for (int i = 0; i < 4; ++i)
                tex[i] = texel >> (8 * i) & 0xFF;
        }
        const int a = alphaOut[tex[3]];
        if (!alphaPass[a])
            continue;
        const uint64_t color = red[tex[0]] | green[tex[1]] | blue[tex[2]];
        if constexpr (W == kWriteAlphaBlend)
            *out = blendSourceAlphaLanes(color, *out, a);
        else
            *out = fromBlendLanes(color);
    }
    return run;
}

template <bool Linear, eFastWrite W, eCoordRun S>
int shadeRunT(const sSpanKernel& k, const cCoordStepper& su, const cCoordStepper& tv, uint32_t* out, int run)
{
    if (tv.floating())
        return shadeRun<Linear, W, S, kCoordFloat>(k, su, tv, out, run);
    if (tv.increment() == 0)
        return shadeRun<Linear, W, S, kCoordConstant>(k, su, tv, out, run);
    return shadeRun<Linear, W, S, kCoordInteger>(k, su, tv, out, run);
}

template <bool Linear, eFastWrite W>
int shadeSpan(sState& s, const sSpanKernel& k, int x, int y, int count, float s0, float t0, float ds,
              float dt)
{
    cCoordStepper su, tv;
    if (!su.start(s0, ds, k.log2W, Linear, count) || !tv.start(t0, dt, k.log2H, Linear, count))
        return 0;
    uint32_t* out = s.efbColor + static_cast<size_t>(y - s.xf.scissorOffset[1]) * kEfbWidth +
                    static_cast<size_t>(x - s.xf.scissorOffset[0]);
    int done = 0;
    for (;;)
    {
        const int run = std::min(su.run(), tv.run());
        const int shaded = su.floating() ? shadeRunT<Linear, W, kCoordFloat>(k, su, tv, out, run)
                                         : shadeRunT<Linear, W, kCoordInteger>(k, su, tv, out, run);
        done += shaded;
        if (shaded < run || done == count)
            return done;
        out += run;
        if (!su.advance(run) || !tv.advance(run))
            return done;
    }
}

// The float kernel: any other single level (clamped, mirrored, of any size),
// its coordinate stepped in float as the general path steps it and read as
// sampleTexels reads it, over the same stage tables.

// Where a coordinate reads a level along one axis: the two texels of the
// bilinear blend (the same one twice when nearest) and the weight of the
// second.
struct sTexelPair
{
    int i0, i1, weight;
};

template <bool Linear> inline sTexelPair texelPair(float value, float size, int count, uint8_t wrap)
{
    const float u = value * size;
    if constexpr (Linear)
    {
        const float uf = u - 0.5f;
        const int i = floorToInt(uf);
        return {wrapCoord(i, count, wrap), wrapCoord(i + 1, count, wrap), bilinearWeight(uf, i)};
    }
    const int i = wrapCoord(floorToInt(u), count, wrap);
    return {i, i, 0};
}

template <eFastWrite W, bool Identity>
[[gnu::always_inline]] inline void writeTexel(const sSpanKernel& k, uint32_t texel, uint32_t* out);

// One pixel from its texel columns and rows (the rows' indices premultiplied
// by the width). Identity: colour and alpha are the texture's own, so the
// tables are left out.
template <bool Linear, eFastWrite W, bool Identity>
[[gnu::always_inline]] inline void shadeTexelPair(const sSpanKernel& k, sTexelPair c, sTexelPair r,
                                                  uint32_t* out)
{
    uint32_t texel;
    if constexpr (Linear)
    {
        if (static_cast<unsigned>(c.weight) <= 128u && static_cast<unsigned>(r.weight) <= 128u)
        {
            const uint64_t* const spread = k.spread;
            const sBilinearLanes l =
                bilinearLanes(spread[r.i0 + c.i0], spread[r.i0 + c.i1], spread[r.i1 + c.i0],
                              spread[r.i1 + c.i1], c.weight, r.weight);
            texel = static_cast<uint32_t>((l.even >> 14 & 0xFF) | (l.odd >> 14 & 0xFF) << 8 |
                                          (l.even >> 46 & 0xFF) << 16 | (l.odd >> 46 & 0xFF) << 24);
        }
        else
        {
            const uint32_t* const t = k.texels;
            texel = bilinearAnyWeights(t[r.i0 + c.i0], t[r.i0 + c.i1], t[r.i1 + c.i0], t[r.i1 + c.i1],
                                       c.weight, r.weight);
        }
    }
    else
        texel = k.texels[r.i0 + c.i0];
    writeTexel<W, Identity>(k, texel, out);
}

// The stage, the alpha compare and the write of one filtered texel.
template <eFastWrite W, bool Identity>
[[gnu::always_inline]] inline void writeTexel(const sSpanKernel& k, uint32_t texel, uint32_t* out)
{
    if constexpr (Identity)
    {
        const int a = static_cast<int>(texel >> 24);
        if (!sFast.alphaAlways && !sFast.alphaPass[a])
            return;
        if constexpr (W == kWriteAlphaBlend)
            *out = blendSourceAlpha(texel, *out, a);
        else
            *out = texel | 0xFF000000u;
    }
    else
    {
        const int a = k.alpha[texel >> 24];
        if (!sFast.alphaPass[a])
            return;
        const uint64_t color =
            k.color[0][texel & 0xFF] | k.color[1][texel >> 8 & 0xFF] | k.color[2][texel >> 16 & 0xFF];
        if constexpr (W == kWriteAlphaBlend)
            *out = blendSourceAlphaLanes(color, *out, a);
        else
            *out = fromBlendLanes(color);
    }
}

template <bool Linear> inline sTexelPair texelRows(const sSpanKernel& k, float t)
{
    sTexelPair r = texelPair<Linear>(t, static_cast<float>(k.height), k.height, k.wrapT);
    r.i0 *= k.width;
    r.i1 *= k.width;
    return r;
}

// A span whose s and t both vary along it: both found pixel by pixel.
template <bool Linear, eFastWrite W, bool Identity>
void shadeFloatSpan(const sSpanKernel& k, uint32_t* out, int count, float s0, float t0, float ds, float dt)
{
    const float fw = static_cast<float>(k.width);
    for (int p = 0; p < count; ++p, ++out)
    {
        shadeTexelPair<Linear, W, Identity>(k, texelPair<Linear>(s0, fw, k.width, k.wrapS),
                                            texelRows<Linear>(k, t0), out);
        s0 += ds;
        t0 += dt;
    }
}

// A triangle upright on the screen (s varies along the rows only, t down the
// columns only), as pictures and movie frames are drawn: the value at a
// pixel is its row's start value stepped once per column, the same in every
// row (adding the zero step down the rows keeps it, or turns -0 to +0, which
// reads the same), so the texel columns are found once for the scan's
// columns and kept while the next triangle (a quad's other half) has the
// same ones.
struct sColumnTable
{
    bool valid = false;
    float start = 0, step = 0;
    int count = 0, width = 0;
    uint8_t wrap = 0;
    bool linear = false;
    // Bilinear: every weight in 0..128 (as every coordinate within 2^24
    // texels gives), so the rows may be blended apart (filterUprightRow).
    bool weightsInRange = false;
    // i0 <= i1 in every column and neither ever falls from one column to
    // the next, so a span's texel columns run from its first i0 to its last i1.
    bool ascending = false;
    // Every column blends texel i0 with i0 + 1, or with itself (at a
    // clamped or mirrored edge, where any weights give that texel), so a
    // column's two texels lie side by side (sUprightPaired).
    bool paired = false;
    sTexelPair column[kEfbWidth];
    // The horizontal weights (128 - weight, weight) as two 16-bit halves;
    // paired, the same for i0 + 1 and (128, 0) for a texel with itself.
    uint32_t weights[kEfbWidth];
    uint32_t pairWeights[kEfbWidth];
};

sColumnTable sColumns;

template <bool Linear>
const sColumnTable& texelColumns(const sSpanKernel& k, float start, float step, int count)
{
    sColumnTable& c = sColumns;
    if (c.valid && std::bit_cast<uint32_t>(c.start) == std::bit_cast<uint32_t>(start) &&
        std::bit_cast<uint32_t>(c.step) == std::bit_cast<uint32_t>(step) && c.count >= count &&
        c.width == k.width && c.wrap == k.wrapS && c.linear == Linear)
        return c;
    c.valid = true;
    c.start = start;
    c.step = step;
    c.count = count;
    c.width = k.width;
    c.wrap = k.wrapS;
    c.linear = Linear;
    const float fw = static_cast<float>(k.width);
    float s = start;
    bool inRange = true, ascending = true, paired = true;
    for (int i = 0; i < count; ++i, s += step)
    {
        const sTexelPair p = texelPair<Linear>(s, fw, k.width, k.wrapS);
        c.column[i] = p;
        inRange = inRange && static_cast<unsigned>(p.weight) <= 128u;
        ascending = ascending && p.i0 <= p.i1 &&
                    (i == 0 || (c.column[i - 1].i0 <= p.i0 && c.column[i - 1].i1 <= p.i1));
        c.weights[i] = static_cast<uint32_t>(128 - p.weight) | static_cast<uint32_t>(p.weight) << 16;
        c.pairWeights[i] = p.i1 == p.i0 ? 128u : c.weights[i];
        paired = paired && (p.i1 == p.i0 || p.i1 == p.i0 + 1);
    }
    c.weightsInRange = Linear && inRange;
    c.ascending = ascending;
    c.paired = paired;
    return c;
}

template <bool Linear, eFastWrite W, bool Identity>
void shadeColumns(const sSpanKernel& k, const sTexelPair* columns, sTexelPair rows, uint32_t* out, int count)
{
    for (int p = 0; p < count; ++p)
        shadeTexelPair<Linear, W, Identity>(k, columns[p], rows, out + p);
}

const uint64_t* spreadOf(sSpanKernel& k)
{
    if (k.spread == nullptr)
        k.spread = spreadTexels(*k.map);
    return k.spread;
}

// The bilinear blend of an upright row taken in two passes. For weights in
// 0..128 the blend is the exact integer sum
//     (v0 u0 a + v0 u1 b + v1 u0 c + v1 u1 d + 8192) >> 14
// (v the row weights, u the column weights; nothing is rounded before the
// shift), so it may be summed down the texel columns first: once per texel
// column of the span, v0 a + v1 c (at most 128 × 255, a 16-bit lane), then
// across per pixel. The bytes are bilinearLanes'.
constexpr int kMaxUprightTexels = 2 * kEfbWidth + 8;
// The column sums, four 16-bit channels per texel column.
alignas(16) uint16_t sUprightVertical[4 * kMaxUprightTexels + 8];
// Paired: each column's sums beside the next column's, channel by channel.
alignas(16) uint16_t sUprightPaired[8 * kMaxUprightTexels + 8];
alignas(16) uint32_t sUprightFiltered[kEfbWidth + 4];

// Channel ch of texel x of two texel rows, weighted v0 and v1.
[[gnu::always_inline]] inline uint16_t texelSum(const uint32_t* row0, const uint32_t* row1, int v0, int v1, int x,
                                                int ch)
{
    return static_cast<uint16_t>(v0 * static_cast<int>(row0[x] >> (8 * ch) & 0xFF) +
                                 v1 * static_cast<int>(row1[x] >> (8 * ch) & 0xFF));
}

#if defined(__SSE2__)
// The weighted sums of texels [0, 4) of a and c: texels 0 and 1 in low,
// 2 and 3 in high, four 16-bit channels each.
[[gnu::always_inline]] inline void texelSums4(const uint32_t* a, const uint32_t* c, __m128i w0, __m128i w1,
                                              __m128i& low, __m128i& high)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ta = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i tc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
    low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(ta, zero), w0),
                        _mm_mullo_epi16(_mm_unpacklo_epi8(tc, zero), w1));
    high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(ta, zero), w0),
                         _mm_mullo_epi16(_mm_unpackhi_epi8(tc, zero), w1));
}
#endif

// Texel columns [0, count) of two texel rows, weighted 128 - v1 and v1, as
// four 16-bit channels per texel.
void blendTexelRows(const uint32_t* row0, const uint32_t* row1, int v1, int count, uint16_t* out)
{
    const int v0 = 128 - v1;
    int x = 0;
#if defined(__SSE2__)
    const __m128i w0 = _mm_set1_epi16(static_cast<int16_t>(v0)),
                  w1 = _mm_set1_epi16(static_cast<int16_t>(v1));
    for (; x + 4 <= count; x += 4)
    {
        __m128i lo, hi;
        texelSums4(row0 + x, row1 + x, w0, w1, lo, hi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x + 8), hi);
    }
#endif
    for (; x < count; ++x)
        for (int ch = 0; ch < 4; ++ch)
            out[4 * x + ch] = texelSum(row0, row1, v0, v1, x, ch);
}

// The column sums of texel columns [0, count) of two texel rows, as
// blendTexelRows gives them, each beside the next column's (zeros after the
// last): red of x, red of x + 1, green of x, ... as the paired blend reads
// them.
void blendPairedRows(const uint32_t* row0, const uint32_t* row1, int v1, int count, uint16_t* out)
{
    const int v0 = 128 - v1;
    int x = 0;
#if defined(__SSE2__)
    const __m128i w0 = _mm_set1_epi16(static_cast<int16_t>(v0)),
                  w1 = _mm_set1_epi16(static_cast<int16_t>(v1));
    // Texels x to x + 3 and, a texel on, x + 1 to x + 4: that one must lie in the span.
    for (; x + 5 <= count; x += 4)
    {
        __m128i low, high, nextLow, nextHigh;
        texelSums4(row0 + x, row1 + x, w0, w1, low, high);
        texelSums4(row0 + x + 1, row1 + x + 1, w0, w1, nextLow, nextHigh);
        __m128i* to = reinterpret_cast<__m128i*>(out + 8 * x);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(low, nextLow));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, nextLow));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, nextHigh));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, nextHigh));
    }
#endif
    auto sum = [&](int j, int ch) { return j < count ? texelSum(row0, row1, v0, v1, j, ch) : uint16_t{0}; };
    for (; x < count; ++x)
        for (int ch = 0; ch < 4; ++ch)
        {
            out[8 * x + 2 * ch] = sum(x, ch);
            out[8 * x + 2 * ch + 1] = sum(x + 1, ch);
        }
}

// One pixel from a pair of channel sums (a's channel, b's channel, ...)
// and the weights (u0, u1) as two 16-bit halves.
[[gnu::always_inline]] inline uint32_t blendPair(const uint16_t* pair, uint32_t weights)
{
    const uint32_t u0 = weights & 0xFFFF, u1 = weights >> 16;
    uint32_t texel = 0;
    for (int ch = 0; ch < 4; ++ch)
        texel |= ((u0 * pair[2 * ch] + u1 * pair[2 * ch + 1] + 8192) >> 14) << (8 * ch);
    return texel;
}

// The pixels of a span, each from the channel pairs pairOf(p) gives and its
// weights, as RGBA words with orMask added.
template <typename PairOf>
[[gnu::always_inline]] inline void blendPairs(PairOf pairOf, const uint32_t* weights, int count,
                                              uint32_t* out, uint32_t orMask)
{
    int p = 0;
#if defined(__SSE2__)
    const __m128i round = _mm_set1_epi32(8192);
    const __m128i mask = _mm_set1_epi32(static_cast<int>(orMask));
    auto pixel = [&](int q)
    {
        const __m128i sum = _mm_madd_epi16(pairOf(q), _mm_set1_epi32(static_cast<int>(weights[q])));
        return _mm_srli_epi32(_mm_add_epi32(sum, round), 14);
    };
    for (; p + 4 <= count; p += 4)
    {
        const __m128i first = _mm_packs_epi32(pixel(p), pixel(p + 1));
        const __m128i second = _mm_packs_epi32(pixel(p + 2), pixel(p + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p),
                         _mm_or_si128(_mm_packus_epi16(first, second), mask));
    }
    for (; p < count; ++p)
    {
        alignas(16) uint16_t pair[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(pair), pairOf(p));
        out[p] = blendPair(pair, weights[p]) | orMask;
    }
#else
    for (; p < count; ++p)
        out[p] = blendPair(pairOf(p), weights[p]) | orMask;
#endif
}

// Filters span [first, first + count) of an upright row into out, with
// orMask added to every word; false where it cannot (a weight out of range,
// or the span's texel columns far more than its pixels, as a texture
// squeezed onto few of them): the caller blends pixel by pixel.
bool filterUprightRow(const sSpanKernel& k, const sColumnTable& table, int first, int count, sTexelPair r,
                      uint32_t* out, uint32_t orMask)
{
    if (!table.weightsInRange || static_cast<unsigned>(r.weight) > 128u)
        return false;
    const sTexelPair* columns = table.column + first;
    int lo, hi;
    if (table.ascending)
    {
        lo = columns[0].i0;
        hi = columns[count - 1].i1;
    }
    else
    {
        lo = hi = columns[0].i0;
        for (int p = 0; p < count; ++p)
        {
            lo = std::min({lo, columns[p].i0, columns[p].i1});
            hi = std::max({hi, columns[p].i0, columns[p].i1});
        }
    }
    const int texels = hi - lo + 1;
    if (texels > std::min(kMaxUprightTexels, 2 * count + 8))
        return false;
    if (table.paired)
    {
        uint16_t* const paired = sUprightPaired;
        blendPairedRows(k.texels + r.i0 + lo, k.texels + r.i1 + lo, r.weight, texels, paired);
#if defined(__SSE2__)
        auto pairOf = [&](int q)
        { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(paired + 8 * (columns[q].i0 - lo))); };
#else
        auto pairOf = [&](int q) { return paired + 8 * (columns[q].i0 - lo); };
#endif
        blendPairs(pairOf, table.pairWeights + first, count, out, orMask);
        return true;
    }
    uint16_t* const sums = sUprightVertical;
    blendTexelRows(k.texels + r.i0 + lo, k.texels + r.i1 + lo, r.weight, texels, sums);
#if defined(__SSE2__)
    auto pairOf = [&](int q)
    {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + 4 * (columns[q].i0 - lo)));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums + 4 * (columns[q].i1 - lo)));
        return _mm_unpacklo_epi16(a, b);
    };
#else
    uint16_t pair[8];
    auto pairOf = [&](int q)
    {
        for (int ch = 0; ch < 4; ++ch)
        {
            pair[2 * ch] = sums[4 * (columns[q].i0 - lo) + ch];
            pair[2 * ch + 1] = sums[4 * (columns[q].i1 - lo) + ch];
        }
        return static_cast<const uint16_t*>(pair);
    };
#endif
    blendPairs(pairOf, table.weights + first, count, out, orMask);
    return true;
}

template <eFastWrite W, bool Identity> void writeFilteredRow(const sSpanKernel& k, uint32_t* out, int count)
{
    int p = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; p + 4 <= count; p += 4)
    {
        const __m128i texels = _mm_load_si128(reinterpret_cast<const __m128i*>(sUprightFiltered + p));
        const __m128i out01 = stageOut(k.stage, _mm_unpacklo_epi8(texels, zero));
        const __m128i out23 = stageOut(k.stage, _mm_unpackhi_epi8(texels, zero));
        const int pass = sFast.alphaAlways ? 0xF : alphaPassBits(0xF, out01, out23);
        if (pass == 0)
            continue;
        __m128i* const to = reinterpret_cast<__m128i*>(out + p);
        const __m128i old = _mm_loadu_si128(to);
        const __m128i colors =
            _mm_or_si128(_mm_packus_epi16(writtenLanes<W>(out01, _mm_unpacklo_epi8(old, zero)),
                                          writtenLanes<W>(out23, _mm_unpackhi_epi8(old, zero))),
                         opaque);
        const __m128i mask = laneMask(pass);
        _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(mask, colors), _mm_andnot_si128(mask, old)));
    }
#endif
    for (; p < count; ++p)
        writeTexel<W, Identity>(k, sUprightFiltered[p], out + p);
}

// The rows of a scan through the float kernel.
template <bool Linear, eFastWrite W, bool Identity> void scanFloatRows(sState& s, sScan& scan, sSpanKernel& k)
{
    const bool upright = scan.ddy[k.s] == 0.0f && scan.ddx[k.t] == 0.0f;
    const sColumnTable* table =
        upright ? &texelColumns<Linear>(k, scan.row[k.s], scan.ddx[k.s], scan.x1 - scan.x0) : nullptr;
    for (int y = scan.y0; y < scan.y1; ++y)
    {
        int first, last;
        rowSpan(scan, first, last);
        if (first < last)
        {
            uint32_t* out = s.efbColor + static_cast<size_t>(y - s.xf.scissorOffset[1]) * kEfbWidth +
                            static_cast<size_t>(scan.x0 + first - s.xf.scissorOffset[0]);
            if (upright)
            {
                const sTexelPair rows = texelRows<Linear>(k, scan.row[k.t]);
                // An opaque replace is written as filtered, alpha set.
                const bool direct = Identity && W == kWriteReplace && sFast.alphaAlways;
                if (Linear && filterUprightRow(k, *table, first, last - first, rows,
                                               direct ? out : sUprightFiltered, direct ? 0xFF000000u : 0u))
                {
                    if (!direct)
                        writeFilteredRow<W, Identity>(k, out, last - first);
                }
                else
                {
                    if (Linear)
                        spreadOf(k);
                    shadeColumns<Linear, W, Identity>(k, table->column + first, rows, out, last - first);
                }
            }
            else
            {
                if (Linear)
                    spreadOf(k);
                float s0 = scan.row[k.s], t0 = scan.row[k.t];
                for (int p = 0; p < first; ++p)
                {
                    s0 += scan.ddx[k.s];
                    t0 += scan.ddx[k.t];
                }
                shadeFloatSpan<Linear, W, Identity>(k, out, last - first, s0, t0, scan.ddx[k.s],
                                                    scan.ddx[k.t]);
            }
        }
        nextRow(scan);
    }
}

template <bool Linear, eFastWrite W, typename Shade>
void scanSpans(sState& s, sScan& scan, const sSpanKernel& k, Shade&& shade)
{
    float cur[kMaxVaryings];
    for (int y = scan.y0; y < scan.y1; ++y)
    {
        int first, last;
        rowSpan(scan, first, last);
        if (first < last)
        {
            float s0 = scan.row[k.s], t0 = scan.row[k.t];
            for (int p = 0; p < first; ++p)
            {
                s0 += scan.ddx[k.s];
                t0 += scan.ddx[k.t];
            }
            const int done = shadeSpan<Linear, W>(s, k, scan.x0 + first, y, last - first, s0, t0,
                                                  scan.ddx[k.s], scan.ddx[k.t]);
            // A wild coordinate: the rest of the span as the float path takes it.
            if (first + done < last)
                shadeRow<0>(scan, y, first + done, last, cur, shade);
        }
        nextRow(scan);
    }
}

template <eFastInput C, eFastInput A, bool Linear, eFastWrite W, int N>
void scanVarying(sState& s, sScan& scan, eVarying varying, const int* flat, float levelW)
{
    switch (varying)
    {
    case kAffineFlat:
        scanRows<N>(scan, [&s, flat](int x, int y, const float* v)
                    { shadeFast<C, A, Linear, W, kAffineFlat>(s, x, y, v, flat, 1.0f); });
        break;
    case kAffine:
        scanRows<N>(scan, [&s, flat](int x, int y, const float* v)
                    { shadeFast<C, A, Linear, W, kAffine>(s, x, y, v, flat, 1.0f); });
        break;
    case kLevelFlat:
        scanRows<N>(scan, [&s, flat, levelW](int x, int y, const float* v)
                    { shadeFast<C, A, Linear, W, kLevelFlat>(s, x, y, v, flat, levelW); });
        break;
    default:
        scanRows<N>(scan, [&s, flat](int x, int y, const float* v)
                    { shadeFast<C, A, Linear, W, kPerspective>(s, x, y, v, flat, 1.0f); });
        break;
    }
}

// How the triangle's 1/w and first colour vary, and that colour's bytes when
// flat (and w, when level).
eVarying varyingOf(const sScan& scan, int flatRas[4], float& levelW)
{
    const bool affine = scan.row[0] == 1.0f && scan.ddx[0] == 0.0f && scan.ddy[0] == 0.0f;
    // A zero or infinite 1/w is left to the per-pixel division: a zero step
    // may flip a zero's sign, which the division would show.
    const bool level = !affine && scan.ddx[0] == 0.0f && scan.ddy[0] == 0.0f && scan.row[0] != 0.0f &&
                       std::isfinite(scan.row[0]);
    levelW = level ? 1.0f / scan.row[0] : 1.0f;
    if (sFast.rasZero)
    {
        std::fill(flatRas, flatRas + 4, 0);
        return affine ? kAffineFlat : level ? kLevelFlat : kPerspective;
    }
    bool flat = true;
    for (int i = 0; i < 4; ++i)
    {
        // Adding a zero step keeps the value (or only flips the sign of a
        // zero, which a product with w keeps a zero and a channel byte 0),
        // so every pixel converts the row's start value.
        flat = flat && scan.ddx[2 + i] == 0.0f && scan.ddy[2 + i] == 0.0f;
        flatRas[i] = channelByte(affine ? scan.row[2 + i] : scan.row[2 + i] * levelW);
    }
    if (affine)
        return flat ? kAffineFlat : kAffine;
    return level && flat ? kLevelFlat : kPerspective;
}

#if defined(__SSE2__)
// The level kernel: a triangle whose 1/w and colour are the same at every
// pixel (kLevelFlat: a model or a sprite facing the camera, as the field
// seen from above) with a repeating power-of-two single-level texture at an
// undivided coordinate, no fog, written replacing, blending by source alpha
// or adding, with or without a depth test. A row's coordinate and depth are
// first stepped in float as shadeRow steps them (one sum at a time: the
// roundings are the same), then taken four pixels at a time: the products
// with w, the texel indices and weights, the bilinear blend (down the texel
// columns, then across, as the exact integer sum of bilinearLanes), the
// stage, the depth and alpha compares and the write. A block where a
// coordinate is wild goes through shadeFast pixel by pixel.
alignas(16) float sLevelS[kEfbWidth + 8], sLevelT[kEfbWidth + 8], sLevelD[kEfbWidth + 8];

struct sLevelKernel
{
    const uint32_t* texels;
    int log2W;
    int maskW, maskH;
    float sizeW, sizeH;
    float w;
    sStageLanes stage;
    bool zTest, zUpdate;
    uint8_t zFunc;
    bool alphaAlways;
};

// A kernel over the map's single level, a repeating power of two (null:
// untextured), with the pixel engine's depth and the fast path's alpha
// compare.
sLevelKernel levelKernel(const sState& s, const sTexMap* map)
{
    sLevelKernel k{};
    if (map != nullptr)
    {
        k.texels = map->texelData;
        k.log2W = std::countr_zero(static_cast<unsigned>(map->width[0]));
        k.maskW = map->width[0] - 1;
        k.maskH = map->height[0] - 1;
        k.sizeW = static_cast<float>(map->width[0]);
        k.sizeH = static_cast<float>(map->height[0]);
    }
    k.zTest = depthActive(s);
    k.zUpdate = s.pe.zUpdate;
    k.zFunc = s.pe.zFunc;
    k.alphaAlways = sFast.alphaAlways;
    return k;
}

// floorToInt for lanes within 2^23 of zero.
[[gnu::always_inline]] inline __m128i floorLanes(__m128 f)
{
    const __m128i i = _mm_cvttps_epi32(f);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
}

// The weights of four pixels' bilinear blends, each pixel's in its own
// 32-bit lane: vertical (128 - v, v) as 16-bit lanes for the columns,
// horizontal (128 - u, u) as two 16-bit halves for madd.
struct sBlendWeights
{
    __m128i v0, v1, u;
};

[[gnu::always_inline]] inline sBlendWeights blendWeights(__m128i wu, __m128i wv)
{
    const __m128i v = _mm_packs_epi32(wv, wv);
    const __m128i v1 = _mm_unpacklo_epi16(v, v);
    return {_mm_sub_epi16(_mm_set1_epi16(128), v1), v1,
            _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(128), wu), _mm_slli_epi32(wu, 16))};
}

// The blend of texel pairs top and bottom (two RGBA words each, low
// first) weighted v0 and v1 down the columns (16-bit lanes) and u across
// (two 16-bit halves): four 32-bit channels.
[[gnu::always_inline]] inline __m128i bilinearColumns(__m128i top, __m128i bottom, __m128i v0, __m128i v1,
                                                      __m128i u)
{
    const __m128i zero = _mm_setzero_si128();
    // Each column weighted: at most 128 x 255 per lane.
    const __m128i columns = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), v0),
                                          _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), v1));
    const __m128i pairs = _mm_unpacklo_epi16(columns, _mm_srli_si128(columns, 8));
    return _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, u), _mm_set1_epi32(8192)), 14);
}

// Texels x and x + 1 (wrapping to 0 past maskW) of a row, low first.
[[gnu::always_inline]] inline __m128i texelPairAt(const uint32_t* row, int x, int maskW)
{
    if (x < maskW)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(row[x])),
                              _mm_cvtsi32_si128(static_cast<int>(row[0])));
}

// The bilinear blend of pixel I: texels x and x + 1 (wrapping to 0 past
// maskW) of rows r0 and r1, four 32-bit channels; the exact integer sum of
// bilinearLanes, taken down the columns first.
template <int I>
[[gnu::always_inline]] inline __m128i bilinearTexel(const uint32_t* r0, const uint32_t* r1, int x, int maskW,
                                                    const sBlendWeights& w)
{
    const __m128i top = texelPairAt(r0, x, maskW), bottom = texelPairAt(r1, x, maskW);
    constexpr int kLane = I * 0x55;
    return bilinearColumns(top, bottom, _mm_shuffle_epi32(w.v0, kLane), _mm_shuffle_epi32(w.v1, kLane),
                           _mm_shuffle_epi32(w.u, kLane));
}

// The compares and the write of pixels [0, valid) of a block whose stage
// results (16-bit channels) are out01 and out23 and depths z. Wide: the
// frame buffer's row goes on for all four, so a short block is read and
// written whole, the pixels past it written back unchanged.
template <eFastWrite W>
[[gnu::always_inline]] inline void writeStagedBlock(const sLevelKernel& k, __m128i out01, __m128i out23,
                                                    int valid, bool wide, uint32_t* color, uint32_t* depth,
                                                    __m128i z)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const int validBits = (1 << valid) - 1;
    const int pass = k.alphaAlways ? validBits : alphaPassBits(validBits, out01, out23);
    if (pass == 0)
        return;
    __m128i oldColor, oldDepth = zero;
    if (wide)
    {
        oldColor = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color));
        if (k.zTest)
            oldDepth = _mm_loadu_si128(reinterpret_cast<const __m128i*>(depth));
    }
    else
    {
        alignas(16) uint32_t c[4] = {}, d[4] = {};
        std::memcpy(c, color, sizeof(uint32_t) * static_cast<size_t>(valid));
        if (k.zTest)
            std::memcpy(d, depth, sizeof(uint32_t) * static_cast<size_t>(valid));
        oldColor = _mm_load_si128(reinterpret_cast<const __m128i*>(c));
        oldDepth = _mm_load_si128(reinterpret_cast<const __m128i*>(d));
    }
    const int written = k.zTest ? pass & depthPassBits(k.zFunc, z, oldDepth) : pass;
    if (written == 0)
        return;
    const __m128i colors =
        _mm_or_si128(_mm_packus_epi16(writtenLanes<W>(out01, _mm_unpacklo_epi8(oldColor, zero)),
                                      writtenLanes<W>(out23, _mm_unpackhi_epi8(oldColor, zero))),
                     opaque);
    const __m128i mask = laneMask(written);
    const __m128i newColor = _mm_or_si128(_mm_and_si128(mask, colors), _mm_andnot_si128(mask, oldColor));
    const __m128i newDepth = _mm_or_si128(_mm_and_si128(mask, z), _mm_andnot_si128(mask, oldDepth));
    const bool writeDepth = k.zTest && k.zUpdate;
    if (wide)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(color), newColor);
        if (writeDepth)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(depth), newDepth);
    }
    else
    {
        alignas(16) uint32_t c[4], d[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(c), newColor);
        _mm_store_si128(reinterpret_cast<__m128i*>(d), newDepth);
        std::memcpy(color, c, sizeof(uint32_t) * static_cast<size_t>(valid));
        if (writeDepth)
            std::memcpy(depth, d, sizeof(uint32_t) * static_cast<size_t>(valid));
    }
}

// The same for a block of texels through the kernel's stage.
template <eFastWrite W>
[[gnu::always_inline]] inline void writeLevelBlock(const sLevelKernel& k, __m128i tex01, __m128i tex23,
                                                   int valid, bool wide, uint32_t* color, uint32_t* depth,
                                                   __m128i z)
{
    writeStagedBlock<W>(k, stageOut(k.stage, tex01), stageOut(k.stage, tex23), valid, wide, color, depth, z);
}

// The texel coordinates of four pixels from their s and t (times w): scaled
// by the level's size, less a half when bilinear; true where every valid
// lane is tame (within 2^23 of zero).
template <bool Linear>
[[gnu::always_inline]] inline bool texelCoords(const sLevelKernel& k, __m128 s, __m128 t, int validBits,
                                               __m128& u, __m128& v)
{
    const __m128 limit = _mm_set1_ps(8388608.0f), negLimit = _mm_set1_ps(-8388608.0f);
    u = _mm_mul_ps(s, _mm_set1_ps(k.sizeW));
    v = _mm_mul_ps(t, _mm_set1_ps(k.sizeH));
    if constexpr (Linear)
    {
        u = _mm_sub_ps(u, _mm_set1_ps(0.5f));
        v = _mm_sub_ps(v, _mm_set1_ps(0.5f));
    }
    const __m128 tame = _mm_and_ps(_mm_and_ps(_mm_cmplt_ps(u, limit), _mm_cmpgt_ps(u, negLimit)),
                                   _mm_and_ps(_mm_cmplt_ps(v, limit), _mm_cmpgt_ps(v, negLimit)));
    return (_mm_movemask_ps(tame) & validBits) == validBits;
}

// The texels of four pixels at tame texel coordinates u, v of the kernel's
// repeating level, as 16-bit channels: pixels 0 and 1 in tex01, 2 and 3 in
// tex23. Bilinear: the exact integer sum of bilinearLanes, taken down the
// columns first.
template <bool Linear>
[[gnu::always_inline]] inline void blockTexels(const sLevelKernel& k, __m128 u, __m128 v, __m128i& tex01,
                                               __m128i& tex23)
{
    const __m128i maskW = _mm_set1_epi32(k.maskW), maskH = _mm_set1_epi32(k.maskH);
    const __m128i iu = floorLanes(u), iv = floorLanes(v);
    alignas(16) int32_t x0[4], y0[4], y1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), _mm_and_si128(iu, maskW));
    _mm_store_si128(reinterpret_cast<__m128i*>(y0), _mm_slli_epi32(_mm_and_si128(iv, maskH), k.log2W));
    const uint32_t* const texels = k.texels;
    if constexpr (Linear)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(y1),
                        _mm_slli_epi32(_mm_and_si128(_mm_add_epi32(iv, _mm_set1_epi32(1)), maskH), k.log2W));
        // Within 2^23 the fraction and its scaling are exact: weights 0..127.
        const __m128 scale = _mm_set1_ps(128.0f);
        const sBlendWeights weights =
            blendWeights(_mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(u, _mm_cvtepi32_ps(iu)), scale)),
                         _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(v, _mm_cvtepi32_ps(iv)), scale)));
        const __m128i texel[4] = {bilinearTexel<0>(texels + y0[0], texels + y1[0], x0[0], k.maskW, weights),
                                  bilinearTexel<1>(texels + y0[1], texels + y1[1], x0[1], k.maskW, weights),
                                  bilinearTexel<2>(texels + y0[2], texels + y1[2], x0[2], k.maskW, weights),
                                  bilinearTexel<3>(texels + y0[3], texels + y1[3], x0[3], k.maskW, weights)};
        tex01 = _mm_packs_epi32(texel[0], texel[1]);
        tex23 = _mm_packs_epi32(texel[2], texel[3]);
    }
    else
    {
        const __m128i four =
            _mm_setr_epi32(static_cast<int>(texels[y0[0] + x0[0]]), static_cast<int>(texels[y0[1] + x0[1]]),
                           static_cast<int>(texels[y0[2] + x0[2]]), static_cast<int>(texels[y0[3] + x0[3]]));
        tex01 = _mm_unpacklo_epi8(four, _mm_setzero_si128());
        tex23 = _mm_unpackhi_epi8(four, _mm_setzero_si128());
    }
}

// Pixels [0, count) of a row from sLevelS/T/D at out (colour) and depth,
// room pixels from the end of the frame buffer's row; shade(i) takes pixel
// i through shadeFast.
template <bool Linear, eFastWrite W, typename Shade>
void levelRow(const sLevelKernel& k, uint32_t* color, uint32_t* depth, int count, int room, Shade&& shade)
{
    const __m128 w = _mm_set1_ps(k.w);
    const __m128i zero = _mm_setzero_si128();
    for (int p = 0; p < count; p += 4)
    {
        const int valid = std::min(4, count - p);
        __m128 u, v;
        if (!texelCoords<Linear>(k, _mm_mul_ps(_mm_load_ps(sLevelS + p), w),
                                 _mm_mul_ps(_mm_load_ps(sLevelT + p), w), (1 << valid) - 1, u, v))
        {
            for (int i = 0; i < valid; ++i)
                shade(p + i);
            continue;
        }
        __m128i tex01, tex23;
        blockTexels<Linear>(k, u, v, tex01, tex23);
        writeLevelBlock<W>(k, tex01, tex23, valid, valid == 4 || room - p >= 4, color + p, depth + p,
                           k.zTest ? depthLanes(_mm_load_ps(sLevelD + p)) : zero);
    }
}

// Upright and at one depth (the field seen from above, particles): s
// varies along the rows only, t down the columns only and the depth
// nowhere, and adding a zero step keeps a value (or turns -0 to +0, which
// reads and converts the same). So a column's s is the same in every row
// and a row's t in every column: the columns' texel indices and weights are
// found once per triangle, a row's texel rows and weight once per row, and
// the depth once.
alignas(16) int32_t sColumnX[kEfbWidth + 8], sColumnU[kEfbWidth + 8];
uint8_t sColumnTame[kEfbWidth + 8];
// A row at least as long as the texture is wide blends its two texel rows
// down every column first (blendPairedRows, each column beside the next,
// the last beside the first as the repeat wraps), then each pixel across.
constexpr int kMaxSummedWidth = 256;
alignas(16) uint16_t sLevelPaired[8 * kMaxSummedWidth];

template <eFastInput C, eFastInput A, bool Linear, eFastWrite W>
void scanLevelUpright(sState& s, sScan& scan, const sLevelKernel& k, int vs, int vt, const int* flat,
                      float levelW)
{
    const int width = scan.x1 - scan.x0;
    // Blocks of four from any column of the span read at most three past it.
    const int columns = ((width + 3) & ~3) + 4;
    float sv = scan.row[vs];
    for (int c = 0; c < columns; ++c)
    {
        sLevelS[c] = sv;
        sv += scan.ddx[vs];
    }
    const __m128 limit = _mm_set1_ps(8388608.0f), negLimit = _mm_set1_ps(-8388608.0f);
    for (int c = 0; c < columns; c += 4)
    {
        __m128 u = _mm_mul_ps(_mm_mul_ps(_mm_load_ps(sLevelS + c), _mm_set1_ps(k.w)), _mm_set1_ps(k.sizeW));
        if constexpr (Linear)
            u = _mm_sub_ps(u, _mm_set1_ps(0.5f));
        const int tame = _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(u, limit), _mm_cmpgt_ps(u, negLimit)));
        for (int i = 0; i < 4; ++i)
            sColumnTame[c + i] = static_cast<uint8_t>(tame >> i & 1);
        const __m128i iu = floorLanes(u);
        _mm_store_si128(reinterpret_cast<__m128i*>(sColumnX + c), _mm_and_si128(iu, _mm_set1_epi32(k.maskW)));
        if constexpr (Linear)
        {
            // Within 2^23 the fraction and its scaling are exact: weights 0..127.
            const __m128i wu =
                _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(u, _mm_cvtepi32_ps(iu)), _mm_set1_ps(128.0f)));
            _mm_store_si128(reinterpret_cast<__m128i*>(sColumnU + c),
                            _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(128), wu), _mm_slli_epi32(wu, 16)));
        }
    }
    const __m128i z =
        k.zTest ? _mm_set1_epi32(static_cast<int>(depthValue(scan.row[1]))) : _mm_setzero_si128();
    float v[kMaxVaryings] = {};
    for (int y = scan.y0; y < scan.y1; ++y)
    {
        int first, last;
        rowSpan(scan, first, last);
        if (first < last)
        {
            const float t = scan.row[vt];
            float rowV = t * k.w * k.sizeH;
            if constexpr (Linear)
                rowV -= 0.5f;
            const bool rowTame = rowV < 8388608.0f && rowV > -8388608.0f;
            const int iv = rowTame ? floorToInt(rowV) : 0;
            const int wv = Linear && rowTame ? bilinearWeight(rowV, iv) : 0;
            const uint32_t* const r0 = k.texels + (static_cast<size_t>(iv & k.maskH) << k.log2W);
            const uint32_t* const r1 = k.texels + (static_cast<size_t>((iv + 1) & k.maskH) << k.log2W);
            const __m128i v0 = _mm_set1_epi16(static_cast<int16_t>(128 - wv)),
                          v1 = _mm_set1_epi16(static_cast<int16_t>(wv));
            const int x = scan.x0 + first, count = last - first;
            const int texWidth = k.maskW + 1;
            const bool summed = Linear && rowTame && texWidth <= kMaxSummedWidth && count >= texWidth;
            if (summed)
            {
                blendPairedRows(r0, r1, wv, texWidth, sLevelPaired);
                uint16_t* const lastColumn = sLevelPaired + 8 * k.maskW;
                for (int ch = 0; ch < 4; ++ch)
                    lastColumn[2 * ch + 1] = sLevelPaired[2 * ch];
            }
            const size_t index = static_cast<size_t>(y - s.xf.scissorOffset[1]) * kEfbWidth +
                                 static_cast<size_t>(x - s.xf.scissorOffset[0]);
            uint32_t* const color = s.efbColor + index;
            uint32_t* const depth = s.efbDepth + index;
            const int room = kEfbWidth - (x - s.xf.scissorOffset[0]);
            // The next row's start, on its way while this row is shaded (a
            // sprite's rows are a few pixels: their reads wait on memory).
            if (y + 1 < scan.y1)
            {
                _mm_prefetch(reinterpret_cast<const char*>(color + kEfbWidth), _MM_HINT_T0);
                if (k.zTest)
                    _mm_prefetch(reinterpret_cast<const char*>(depth + kEfbWidth), _MM_HINT_T0);
            }
            for (int p = 0; p < count; p += 4)
            {
                const int valid = std::min(4, count - p);
                const int c = first + p;
                bool tame = rowTame;
                for (int i = 0; i < valid; ++i)
                    tame = tame && sColumnTame[c + i] != 0;
                if (!tame)
                {
                    for (int i = 0; i < valid; ++i)
                    {
                        v[1] = scan.row[1];
                        v[vs] = sLevelS[c + i];
                        v[vt] = t;
                        shadeFast<C, A, Linear, W, kLevelFlat>(s, x + p + i, y, v, flat, levelW);
                    }
                    continue;
                }
                __m128i tex01, tex23;
                if (Linear && summed)
                {
                    const __m128i round = _mm_set1_epi32(8192);
                    __m128i texel[4];
                    for (int i = 0; i < 4; ++i)
                    {
                        const __m128i pair = _mm_load_si128(
                            reinterpret_cast<const __m128i*>(sLevelPaired + 8 * sColumnX[c + i]));
                        texel[i] = _mm_srli_epi32(
                            _mm_add_epi32(_mm_madd_epi16(pair, _mm_set1_epi32(sColumnU[c + i])), round), 14);
                    }
                    tex01 = _mm_packs_epi32(texel[0], texel[1]);
                    tex23 = _mm_packs_epi32(texel[2], texel[3]);
                }
                else if constexpr (Linear)
                {
                    __m128i texel[4];
                    for (int i = 0; i < 4; ++i)
                    {
                        const int cx = sColumnX[c + i];
                        texel[i] = bilinearColumns(texelPairAt(r0, cx, k.maskW), texelPairAt(r1, cx, k.maskW),
                                                   v0, v1, _mm_set1_epi32(sColumnU[c + i]));
                    }
                    tex01 = _mm_packs_epi32(texel[0], texel[1]);
                    tex23 = _mm_packs_epi32(texel[2], texel[3]);
                }
                else
                {
                    const __m128i four = _mm_setr_epi32(
                        static_cast<int>(r0[sColumnX[c]]), static_cast<int>(r0[sColumnX[c + 1]]),
                        static_cast<int>(r0[sColumnX[c + 2]]), static_cast<int>(r0[sColumnX[c + 3]]));
                    tex01 = _mm_unpacklo_epi8(four, _mm_setzero_si128());
                    tex23 = _mm_unpackhi_epi8(four, _mm_setzero_si128());
                }
                writeLevelBlock<W>(k, tex01, tex23, valid, valid == 4 || room - p >= 4, color + p, depth + p,
                                   z);
            }
        }
        nextRow(scan);
    }
}

template <eFastInput C, eFastInput A, bool Linear, eFastWrite W>
bool scanLevel(sState& s, sScan& scan, const int* flat, float levelW)
{
    const sFastPath& f = sFast;
    constexpr bool kTextured = C != kFastRas || A != kFastRas;
    if constexpr (!kTextured || W == kWriteGeneral)
        return false;
    if (!f.textured || !f.pow2Repeat || sPrim.projective[f.coord] || f.fog)
        return false;
    sLevelKernel k = levelKernel(s, f.map);
    k.w = levelW;
    k.stage = stageLanes(C, A, flat);
    const int vs = 2 + 4 * sPrim.numColors + 3 * f.coord, vt = vs + 1;
    if (scan.ddx[vt] == 0.0f && scan.ddy[vs] == 0.0f && scan.ddx[1] == 0.0f && scan.ddy[1] == 0.0f)
    {
        scanLevelUpright<C, A, Linear, W>(s, scan, k, vs, vt, flat, levelW);
        return true;
    }
    const float ds = scan.ddx[vs], dt = scan.ddx[vt], dd = scan.ddx[1];
    float v[kMaxVaryings] = {};
    for (int y = scan.y0; y < scan.y1; ++y)
    {
        int first, last;
        rowSpan(scan, first, last);
        if (first < last)
        {
            float sv = scan.row[vs], tv = scan.row[vt], dv = scan.row[1];
            for (int p = 0; p < first; ++p)
            {
                sv += ds;
                tv += dt;
                dv += dd;
            }
            const int count = last - first;
            for (int p = 0; p < ((count + 3) & ~3); ++p)
            {
                sLevelS[p] = sv;
                sLevelT[p] = tv;
                sLevelD[p] = dv;
                sv += ds;
                tv += dt;
                dv += dd;
            }
            const int x = scan.x0 + first;
            const size_t index = static_cast<size_t>(y - s.xf.scissorOffset[1]) * kEfbWidth +
                                 static_cast<size_t>(x - s.xf.scissorOffset[0]);
            levelRow<Linear, W>(k, s.efbColor + index, s.efbDepth + index, count,
                                kEfbWidth - (x - s.xf.scissorOffset[0]),
                                [&](int p)
                                {
                                    v[1] = sLevelD[p];
                                    v[vs] = sLevelS[p];
                                    v[vt] = sLevelT[p];
                                    shadeFast<C, A, Linear, W, kLevelFlat>(s, x + p, y, v, flat, levelW);
                                });
        }
        nextRow(scan);
    }
    return true;
}

// The perspective kernel: a triangle whose 1/w varies over it (a model seen
// at an angle, as the lobby's floor and walls), its first colour varying or
// not, with a repeating power-of-two single-level texture at an undivided
// coordinate or none, no fog, written replacing, blending or adding, over
// depth or not. A row's 1/w, depth, colour and coordinate are stepped in
// float as shadeRow steps them (one sum at a time: the roundings are the
// same) and taken four pixels at a time as shadeFast takes each: w, the
// colour's bytes, the coordinate's products with w, the texel indices and
// weights, the bilinear blend (as the level kernel's), the stage with each
// pixel's own colour, the depth and alpha compares and the write. A block
// where a coordinate is wild goes through shadeFast pixel by pixel. Its
// pieces first.

// channelByte of four lanes.
[[gnu::always_inline]] inline __m128i channelLanes(__m128 f)
{
    const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(f, _mm_set1_ps(0.5f)));
    const __m128i below = _mm_castps_si128(_mm_cmplt_ps(f, _mm_set1_ps(255.0f)));
    const __m128i value =
        _mm_or_si128(_mm_and_si128(below, rounded), _mm_andnot_si128(below, _mm_set1_epi32(255)));
    return _mm_and_si128(_mm_castps_si128(_mm_cmpgt_ps(f, _mm_setzero_ps())), value);
}

// Four channels of four pixels, a register a channel, as four 16-bit
// channels a pixel: pixels 0 and 1 in p01, 2 and 3 in p23. Values fit 16
// signed bits.
[[gnu::always_inline]] inline void pixelChannels(__m128i r, __m128i g, __m128i b, __m128i a, __m128i& p01,
                                                 __m128i& p23)
{
    const __m128i rg = _mm_packs_epi32(r, g), ba = _mm_packs_epi32(b, a);
    const __m128i rb = _mm_unpacklo_epi16(rg, ba), ga = _mm_unpackhi_epi16(rg, ba);
    p01 = _mm_unpacklo_epi16(rb, ga);
    p23 = _mm_unpackhi_epi16(rb, ga);
}

// The stage of two pixels from their rasterized bytes and texels (16-bit
// channels): the rasterized byte, the texel or their tevLerp product, (texel
// x (ras + (ras >> 7)) + 128) >> 8, as each channel's input asks.
template <eFastInput C, eFastInput A>
[[gnu::always_inline]] inline __m128i pixelStage(__m128i ras, __m128i tex)
{
    const __m128i colorLanes = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m128i alphaLanes = _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
    const __m128i product = _mm_add_epi16(ras, _mm_srli_epi16(ras, 7));
    auto multiplier = [&](eFastInput mode) {
        return mode == kFastProduct ? product : mode == kFastTex ? _mm_set1_epi16(256) : _mm_setzero_si128();
    };
    const __m128i mul =
        _mm_or_si128(_mm_and_si128(colorLanes, multiplier(C)), _mm_and_si128(alphaLanes, multiplier(A)));
    const __m128i rasLanes = _mm_or_si128(C == kFastRas ? colorLanes : _mm_setzero_si128(),
                                          A == kFastRas ? alphaLanes : _mm_setzero_si128());
    // A channel that takes the rasterized byte multiplies by zero: (0 + 128) >> 8 is 0.
    const __m128i scaled = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(tex, mul), _mm_set1_epi16(128)), 8);
    return _mm_or_si128(scaled, _mm_and_si128(rasLanes, ras));
}

template <eFastInput C, eFastInput A, bool Linear, eFastWrite W> bool scanPerspective(sState& s, sScan& scan)
{
    const sFastPath& f = sFast;
    constexpr bool kTextured = C != kFastRas || A != kFastRas;
    if constexpr (W == kWriteGeneral)
        return false;
    else
    {
        if (f.fog || (kTextured && (!f.textured || !f.pow2Repeat || sPrim.projective[f.coord])))
            return false;
        const sLevelKernel k = levelKernel(s, kTextured ? f.map : nullptr);
        const bool colored = !f.rasZero;
        // The varyings read: 1/w, depth, the first colour, s and t (the
        // colour's or the coordinate's indices may name others, or zeros past
        // the primitive's: stepped for nothing, read by no one).
        const int vs = kTextured ? 2 + 4 * sPrim.numColors + 3 * f.coord : 0, vt = vs + 1;
        const int index[8] = {0, 1, 2, 3, 4, 5, vs, vt};
        // The eight values of a pixel in two registers, stepped lane by lane
        // (each lane's sum is the scalar sum): 1/w, depth and the colour's
        // red and green; its blue and alpha, s and t.
        const __m128 stepLow = _mm_setr_ps(scan.ddx[0], scan.ddx[1], scan.ddx[2], scan.ddx[3]);
        const __m128 stepHigh = _mm_setr_ps(scan.ddx[4], scan.ddx[5], scan.ddx[vs], scan.ddx[vt]);
        const int flat[4] = {};
        float v[kMaxVaryings] = {};
        const __m128i zero = _mm_setzero_si128();
        for (int y = scan.y0; y < scan.y1; ++y)
        {
            int first, last;
            rowSpan(scan, first, last);
            if (first < last)
            {
                __m128 low = _mm_setr_ps(scan.row[0], scan.row[1], scan.row[2], scan.row[3]);
                __m128 high = _mm_setr_ps(scan.row[4], scan.row[5], scan.row[vs], scan.row[vt]);
                for (int p = 0; p < first; ++p)
                {
                    low = _mm_add_ps(low, stepLow);
                    high = _mm_add_ps(high, stepHigh);
                }
                const int count = last - first;
                const int x = scan.x0 + first;
                const size_t at = static_cast<size_t>(y - s.xf.scissorOffset[1]) * kEfbWidth +
                                  static_cast<size_t>(x - s.xf.scissorOffset[0]);
                uint32_t* const color = s.efbColor + at;
                uint32_t* const depth = s.efbDepth + at;
                const int room = kEfbWidth - (x - s.xf.scissorOffset[0]);
                for (int p = 0; p < count; p += 4)
                {
                    const int valid = std::min(4, count - p);
                    // Four pixels' values, then one register a value.
                    __m128 pixel[2][4];
                    for (int i = 0; i < 4; ++i)
                    {
                        pixel[0][i] = low;
                        pixel[1][i] = high;
                        low = _mm_add_ps(low, stepLow);
                        high = _mm_add_ps(high, stepHigh);
                    }
                    __m128 iw = pixel[0][0], d = pixel[0][1], red = pixel[0][2], green = pixel[0][3];
                    __m128 blue = pixel[1][0], alpha = pixel[1][1], sv = pixel[1][2], tv = pixel[1][3];
                    _MM_TRANSPOSE4_PS(iw, d, red, green);
                    _MM_TRANSPOSE4_PS(blue, alpha, sv, tv);
                    const __m128 w = _mm_div_ps(_mm_set1_ps(1.0f), iw);
                    __m128 u, tu;
                    if (kTextured && !texelCoords<Linear>(k, _mm_mul_ps(sv, w), _mm_mul_ps(tv, w),
                                                          (1 << valid) - 1, u, tu))
                    {
                        alignas(16) float values[2][4][4];
                        for (int i = 0; i < 4; ++i)
                        {
                            _mm_store_ps(values[0][i], pixel[0][i]);
                            _mm_store_ps(values[1][i], pixel[1][i]);
                        }
                        for (int i = 0; i < valid; ++i)
                        {
                            for (int n = 0; n < 8; ++n)
                                v[index[n]] = values[n / 4][i][n % 4];
                            shadeFast<C, A, Linear, W, kPerspective>(s, x + p + i, y, v, flat, 1.0f);
                        }
                        continue;
                    }
                    __m128i ras01 = zero, ras23 = zero;
                    if (colored)
                        pixelChannels(channelLanes(_mm_mul_ps(red, w)), channelLanes(_mm_mul_ps(green, w)),
                                      channelLanes(_mm_mul_ps(blue, w)), channelLanes(_mm_mul_ps(alpha, w)),
                                      ras01, ras23);
                    __m128i out01 = ras01, out23 = ras23;
                    if constexpr (kTextured)
                    {
                        __m128i tex01, tex23;
                        blockTexels<Linear>(k, u, tu, tex01, tex23);
                        out01 = pixelStage<C, A>(ras01, tex01);
                        out23 = pixelStage<C, A>(ras23, tex23);
                    }
                    writeStagedBlock<W>(k, out01, out23, valid, valid == 4 || room - p >= 4, color + p,
                                        depth + p, k.zTest ? depthLanes(d) : zero);
                }
            }
            nextRow(scan);
        }
        return true;
    }
}

// Untextured shapes of one colour (shadows, panels): the stage's result
// and its alpha compare are the same at every pixel, and so is the depth
// where it is tested; only the write is left, four pixels at a time.
template <eFastWrite W> bool scanFlat(sState& s, sScan& scan, const int* flat)
{
    if constexpr (W == kWriteGeneral)
        return false;
    else
    {
        const bool zTest = depthActive(s);
        if (sFast.fog || (zTest && !(scan.ddx[1] == 0.0f && scan.ddy[1] == 0.0f)))
            return false;
        if (!sFast.alphaPass[flat[3]])
            return true;
        sLevelKernel k = levelKernel(s, nullptr);
        k.stage = stageLanes(kFastRas, kFastRas, flat);
        k.alphaAlways = true;
        const __m128i zero = _mm_setzero_si128();
        const __m128i z = zTest ? _mm_set1_epi32(static_cast<int>(depthValue(scan.row[1]))) : zero;
        for (int y = scan.y0; y < scan.y1; ++y)
        {
            int first, last;
            rowSpan(scan, first, last);
            const int x = scan.x0 + first, count = last - first;
            const size_t index = static_cast<size_t>(y - s.xf.scissorOffset[1]) * kEfbWidth +
                                 static_cast<size_t>(x - s.xf.scissorOffset[0]);
            const int room = kEfbWidth - (x - s.xf.scissorOffset[0]);
            for (int p = 0; p < count; p += 4)
            {
                const int valid = std::min(4, count - p);
                writeLevelBlock<W>(k, zero, zero, valid, valid == 4 || room - p >= 4, s.efbColor + index + p,
                                   s.efbDepth + index + p, z);
            }
            nextRow(scan);
        }
        return true;
    }
}
#else
template <eFastWrite W> bool scanFlat(sState&, sScan&, const int*)
{
    return false;
}
template <eFastInput C, eFastInput A, bool Linear, eFastWrite W>
bool scanLevel(sState&, sScan&, const int*, float)
{
    return false;
}
template <eFastInput C, eFastInput A, bool Linear, eFastWrite W> bool scanPerspective(sState&, sScan&)
{
    return false;
}
#endif

template <eFastInput C, eFastInput A, bool Linear, eFastWrite W> void scanFastAffine(sState& s, sScan& scan)
{
    // Up to two colour channels and one coordinate fit in twelve varyings.
    int flatRas[4];
    float levelW;
    const eVarying varying = varyingOf(scan, flatRas, levelW);
    if (varying == kLevelFlat && scanLevel<C, A, Linear, W>(s, scan, flatRas, levelW))
        return;
    if (varying == kPerspective && scanPerspective<C, A, Linear, W>(s, scan))
        return;
    if (C == kFastRas && A == kFastRas && (varying == kAffineFlat || varying == kLevelFlat) &&
        scanFlat<W>(s, scan, flatRas))
        return;
    if (scan.n <= 12)
        scanVarying<C, A, Linear, W, 12>(s, scan, varying, flatRas, levelW);
    else
        scanVarying<C, A, Linear, W, 0>(s, scan, varying, flatRas, levelW);
}

template <eFastInput C, eFastInput A, bool Linear> void scanFastWrite(sState& s, sScan& scan)
{
    switch (fastWrite(s))
    {
    case kWriteReplace:
        scanFastAffine<C, A, Linear, kWriteReplace>(s, scan);
        break;
    case kWriteAlphaBlend:
        scanFastAffine<C, A, Linear, kWriteAlphaBlend>(s, scan);
        break;
    case kWriteAdditive:
        scanFastAffine<C, A, Linear, kWriteAdditive>(s, scan);
        break;
    case kWriteAddWhole:
        scanFastAffine<C, A, Linear, kWriteAddWhole>(s, scan);
        break;
    default:
        scanFastAffine<C, A, Linear, kWriteGeneral>(s, scan);
        break;
    }
}

template <eFastInput C, eFastInput A> void scanFastFilter(sState& s, sScan& scan, bool linear)
{
    if (linear)
        scanFastWrite<C, A, true>(s, scan);
    else
        scanFastWrite<C, A, false>(s, scan);
}

template <eFastInput C> void scanFastAlpha(sState& s, sScan& scan, bool linear)
{
    switch (sFast.alpha)
    {
    case kFastRas:
        scanFastFilter<C, kFastRas>(s, scan, linear);
        break;
    case kFastTex:
        scanFastFilter<C, kFastTex>(s, scan, linear);
        break;
    default:
        scanFastFilter<C, kFastProduct>(s, scan, linear);
        break;
    }
}

// The span kernel for its case, with the general path to finish spans the
// kernel leaves; false when the triangle is not its case.
template <bool Linear, eFastWrite W> bool scanKernelFilter(sState& s, sScan& scan, const sLookupLods& lod)
{
    const sFastPath& f = sFast;
    int flat[4];
    float levelW;
    if (varyingOf(scan, flat, levelW) != kAffineFlat)
        return false;
    sTexMap& map = s.map[f.mapIndex];
    const sStageTables& tables = stageTables(flat);
    sSpanKernel k;
    k.texels = map.texelData;
    k.spread = Linear && f.pow2Repeat ? spreadTexels(map) : nullptr;
    k.map = &map;
    k.log2W = std::countr_zero(static_cast<unsigned>(map.width[0]));
    k.log2H = std::countr_zero(static_cast<unsigned>(map.height[0]));
    k.width = map.width[0];
    k.height = map.height[0];
    k.wrapS = map.obj.wrapS;
    k.wrapT = map.obj.wrapT;
    k.s = 2 + 4 * sPrim.numColors + 3 * f.coord;
    k.t = k.s + 1;
    for (int i = 0; i < 3; ++i)
        k.color[i] = tables.lanes[i];
    k.alpha = tables.alpha8;
#if defined(__SSE2__)
    k.stage = stageLanes(f.color, f.alpha, flat);
#endif
    if (!f.pow2Repeat)
    {
        if (f.color == kFastTex && f.alpha == kFastTex)
            scanFloatRows<Linear, W, true>(s, scan, k);
        else
            scanFloatRows<Linear, W, false>(s, scan, k);
        return true;
    }
    scanSpans<Linear, W>(s, scan, k, [&s, &lod](int x, int y, const float* v) { shadeAt(s, x, y, v, lod); });
    return true;
}

bool scanKernel(sState& s, sScan& scan, bool linear, const sLookupLods& lod)
{
    const sFastPath& f = sFast;
    const bool textured = f.color != kFastRas || f.alpha != kFastRas;
    if (!textured || !f.textured || f.map->levels != 1 || sPrim.projective[f.coord] || depthActive(s) ||
        f.fog)
        return false;
    switch (fastWrite(s))
    {
    case kWriteReplace:
        return linear ? scanKernelFilter<true, kWriteReplace>(s, scan, lod)
                      : scanKernelFilter<false, kWriteReplace>(s, scan, lod);
    case kWriteAlphaBlend:
        return linear ? scanKernelFilter<true, kWriteAlphaBlend>(s, scan, lod)
                      : scanKernelFilter<false, kWriteAlphaBlend>(s, scan, lod);
    default:
        return false;
    }
}

void scanFast(sState& s, sScan& scan, bool linear, const sLookupLods& lod)
{
    if (scanKernel(s, scan, linear, lod))
        return;
    switch (sFast.color)
    {
    case kFastRas:
        scanFastAlpha<kFastRas>(s, scan, linear);
        break;
    case kFastTex:
        scanFastAlpha<kFastTex>(s, scan, linear);
        break;
    default:
        scanFastAlpha<kFastProduct>(s, scan, linear);
        break;
    }
}

// Screen coordinates within this many pixels keep the fixed-point edge
// products below inside 64 bits. No viewport of the processor comes near it:
// only a state of garbage values (or a coordinate that is not a number) gets
// past it, and its triangle is dropped.
constexpr float kMaxScreenCoordinate = 16777216.0f;

bool isRasterizable(const sScreenVertex* v)
{
    return std::fabs(v->x) <= kMaxScreenCoordinate && std::fabs(v->y) <= kMaxScreenCoordinate;
}

void rasterTriangle(sState& s, const sScreenVertex* a, const sScreenVertex* b, const sScreenVertex* c)
{
    if (!isRasterizable(a) || !isRasterizable(b) || !isRasterizable(c))
        return;
    int64_t X[3] = {std::lrintf(a->x * 16.0f), std::lrintf(b->x * 16.0f), std::lrintf(c->x * 16.0f)};
    int64_t Y[3] = {std::lrintf(a->y * 16.0f), std::lrintf(b->y * 16.0f), std::lrintf(c->y * 16.0f)};
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0)
        return;
    // Front faces wind clockwise on screen (y down): positive area here.
    const bool front = area > 0;
    const uint8_t cull = s.xf.cullMode;
    if (cull == GX_CULL_ALL || (cull == GX_CULL_FRONT && front) || (cull == GX_CULL_BACK && !front))
        return;
    const sScreenVertex* v[3] = {a, b, c};
    if (!front)
    {
        std::swap(v[1], v[2]);
        std::swap(X[1], X[2]);
        std::swap(Y[1], Y[2]);
        area = -area;
    }
    sBounds bounds;
    if (!scissorBounds(s, bounds))
        return;
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    // Pixels whose centre (x * 16 + 8) can lie inside.
    const int x0 = std::max<int64_t>(bounds.x0, (minX - 8 + 15) >> 4);
    const int x1 = std::min<int64_t>(bounds.x1, ((maxX - 8) >> 4) + 1);
    const int y0 = std::max<int64_t>(bounds.y0, (minY - 8 + 15) >> 4);
    const int y1 = std::min<int64_t>(bounds.y1, ((maxY - 8) >> 4) + 1);
    if (x0 >= x1 || y0 >= y1)
        return;
    noteEfbRowsWritten(s, y0 - s.xf.scissorOffset[1], y1 - s.xf.scissorOffset[1]);

    sScan scan;
    scan.x0 = x0;
    scan.x1 = x1;
    scan.y0 = y0;
    scan.y1 = y1;
    for (int e = 0; e < 3; ++e)
    {
        const int f = (e + 1) % 3;
        const int64_t dx = X[f] - X[e], dy = Y[f] - Y[e];
        scan.stepX[e] = -dy * 16;
        scan.stepY[e] = dx * 16;
        scan.bias[e] = (dy == 0 && dx > 0) || dy < 0 ? 0 : -1;
        scan.rowStart[e] = dx * (int64_t{y0} * 16 + 8 - Y[e]) - dy * (int64_t{x0} * 16 + 8 - X[e]);
    }

    // Attribute planes over the snapped vertex positions.
    const float fx0 = static_cast<float>(X[0]) / 16.0f, fy0 = static_cast<float>(Y[0]) / 16.0f;
    const float x10 = static_cast<float>(X[1] - X[0]) / 16.0f, y10 = static_cast<float>(Y[1] - Y[0]) / 16.0f;
    const float x20 = static_cast<float>(X[2] - X[0]) / 16.0f, y20 = static_cast<float>(Y[2] - Y[0]) / 16.0f;
    const float det = x10 * y20 - x20 * y10;
    scan.n = sPrim.count;
    for (int i = scan.n; i < kMaxVaryings; ++i)
        scan.ddx[i] = scan.ddy[i] = scan.row[i] = 0.0f;
    const float startX = static_cast<float>(x0) + 0.5f - fx0;
    const float startY = static_cast<float>(y0) + 0.5f - fy0;
    for (int i = 0; i < scan.n; ++i)
    {
        const float f1 = v[1]->v[i] - v[0]->v[i], f2 = v[2]->v[i] - v[0]->v[i];
        scan.ddx[i] = (f1 * y20 - f2 * y10) / det;
        scan.ddy[i] = (f2 * x10 - f1 * x20) / det;
        scan.row[i] = v[0]->v[i] + scan.ddx[i] * startX + scan.ddy[i] * startY;
    }
    sLookupLods lod;
    triangleLods(s, v, lod);
    if (!sFast.enabled)
    {
        scanRows(scan, [&s, &lod](int x, int y, const float* cur) { shadeAt(s, x, y, cur, lod); });
        return;
    }
    bool linear = false;
    if (sFast.textured && sFast.map->levels > 0)
    {
        const sTexMap& m = *sFast.map;
        const float mapLod = lod.stage[0] + m.lodBias;
        const uint8_t filter = mapLod > 0.0f ? m.obj.minFilter : m.obj.magFilter;
        linear = filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN;
        sFast.spread = linear && sFast.pow2Repeat ? spreadTexels(s.map[sFast.mapIndex]) : nullptr;
    }
    scanFast(s, scan, linear, lod);
}

void project(sState& s, const sVertexOut& in, sScreenVertex& out)
{
    sClipVertex c;
    toClip(in, c);
    toScreen(s, c, out);
}

bool insideClip(const sVertexOut& v)
{
    const float* c = v.clip;
    return c[3] > 0.0f && c[2] + c[3] >= 0.0f && c[2] <= 0.0f && std::fabs(c[0]) <= kGuardBand * c[3] &&
           std::fabs(c[1]) <= kGuardBand * c[3];
}

// Exponent of the lowest set bit of a finite float; far above any other for zero.
int lowestBit(float f)
{
    const uint32_t bits = std::bit_cast<uint32_t>(f) & 0x7FFFFFFFu;
    if (bits == 0)
        return 1 << 20;
    const int exponent = static_cast<int>(bits >> 23);
    const uint32_t mantissa = (bits & 0x7FFFFFu) | (exponent > 0 ? 0x800000u : 0u);
    return (exponent > 0 ? exponent - 150 : -149) + std::countr_zero(mantissa);
}

// 2^e for e in the normal range of a double.
double powerOfTwo(int e)
{
    return std::bit_cast<double>(static_cast<uint64_t>(e + 1023) << 52);
}

} // namespace

bool cCoordStepper::start(float value, float step, int log2Size, bool linear, int count)
{
    mValue = value;
    mStep = step;
    mLog2Size = log2Size;
    mLinear = linear;
    mLeft = count;
    return plan();
}

bool cCoordStepper::plan()
{
    const float size = static_cast<float>(1 << mLog2Size);
    if (!texelFixed(mValue, size, mLinear, mFixed))
        return false;
    mIncrement = 0;
    mShift = 0;
    mFloating = false;
    if (mStep == 0.0f)
    {
        // Adding zero keeps the value (or turns -0 to +0, which reads the same).
        mRun = mLeft;
        return true;
    }
    // Floating runs are planned again after a while, as the value may come to
    // allow integer runs.
    mFloating = true;
    mRun = std::min(mLeft, 32);
    if (!(std::fabs(mStep) * size < 16777216.0f))
        return true;
    // The value and the step are whole multiples of 2^low, and u of h =
    // min(2^low * size, 1/2) = 2^-shift, as is u - 1/2. Every sum of a run is
    // exact while it stays below 2^24 multiples of 2^low, and u - 1/2 below
    // 2^24 multiples of h (so it converts without rounding, far inside the
    // range floorToInt keeps); the limit on u in units of h gives both.
    const int low = std::min(lowestBit(mValue), lowestBit(mStep));
    const int shift = std::max(1, -(low + mLog2Size));
    if (shift > 32)
        return true;
    // Exact: whole multiples below 2^24 (the step's below 2^56) scaled by a power of two.
    const double unit = powerOfTwo(mLog2Size + shift);
    const auto units = static_cast<int64_t>(static_cast<double>(mValue) * unit);
    const auto unitStep = static_cast<int64_t>(static_cast<double>(mStep) * unit);
    const int64_t limit = (int64_t{1} << 24) - (int64_t{1} << (shift - 1)) - 1;
    if (units > limit || units < -limit)
        return true;
    int64_t steps = mLeft - 1;
    if (unitStep > 0)
        steps = std::min(steps, (limit - units) / unitStep);
    else
        steps = std::min(steps, (limit + units) / -unitStep);
    const int64_t half = mLinear ? int64_t{1} << (shift - 1) : 0;
    const int64_t scale = int64_t{1} << (32 - shift);
    mFloating = false;
    mShift = shift;
    mRun = static_cast<int>(steps) + 1;
    mFixed = (units - half) * scale;
    mIncrement = unitStep * scale;
    return true;
}

bool cCoordStepper::advance(int n)
{
    mLeft -= n;
    if (mLeft <= 0)
        return true;
    if (mFloating)
    {
        for (int i = 0; i < n; ++i)
            mValue += mStep;
        return plan();
    }
    if (n < mRun)
    {
        mFixed += mIncrement * n;
        mRun -= n;
        return true;
    }
    // The run's last value, exact, for the one float sum that may round.
    const int64_t last = mFixed + mIncrement * (mRun - 1);
    const int64_t units = last / (int64_t{1} << (32 - mShift)) + (mLinear ? int64_t{1} << (mShift - 1) : 0);
    mValue = static_cast<float>(static_cast<double>(units) * powerOfTwo(-(mLog2Size + mShift)));
    mValue += mStep;
    return plan();
}

void beginPrimitive(sState& s)
{
    prepareTextures(s);
    sPrim.numColors = s.xf.numChans;
    sPrim.numTex = s.xf.numTexGens;
    sPrim.count = 2 + 4 * sPrim.numColors + 3 * sPrim.numTex;
    for (int t = 0; t < sPrim.numTex; ++t)
    {
        const sTexGen& gen = s.xf.texGen[t];
        sPrim.projective[t] = gen.func == GX_TG_MTX3x4 || gen.postMtx != GX_PTIDENTITY;
    }
    chooseFastPath(s);
}

void drawTriangle(sState& s, const sVertexOut& a, const sVertexOut& b, const sVertexOut& c)
{
    if (insideClip(a) && insideClip(b) && insideClip(c))
    {
        sScreenVertex sv[3];
        project(s, a, sv[0]);
        project(s, b, sv[1]);
        project(s, c, sv[2]);
        rasterTriangle(s, &sv[0], &sv[1], &sv[2]);
        return;
    }
    // Clipping keeps the winding, so the fan's triangles face as the original.
    sClipVertex poly[16], scratch[16];
    toClip(a, poly[0]);
    toClip(b, poly[1]);
    toClip(c, poly[2]);
    const int n = clipPolygon(poly, 3, scratch);
    if (n < 3)
        return;
    sScreenVertex sv[16];
    for (int i = 0; i < n; ++i)
        toScreen(s, poly[i], sv[i]);
    for (int i = 2; i < n; ++i)
        rasterTriangle(s, &sv[0], &sv[i - 1], &sv[i]);
}

void drawLine(sState& s, const sVertexOut& a, const sVertexOut& b)
{
    if (!insideClip(a) || !insideClip(b))
        return; // lines crossing the clip volume are dropped
    sScreenVertex p, q;
    project(s, a, p);
    project(s, b, q);
    sBounds bounds;
    if (!scissorBounds(s, bounds))
        return;
    noteEfbRowsWritten(s, bounds.y0 - s.xf.scissorOffset[1], bounds.y1 - s.xf.scissorOffset[1]);
    const float dx = q.x - p.x, dy = q.y - p.y;
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    sLookupLods lod;
    lookupLods(s, nullptr, 0, lod);
    float cur[kMaxVaryings];
    for (int i = 0; i <= steps; ++i)
    {
        const float t = steps > 0 ? static_cast<float>(i) / static_cast<float>(steps) : 0.0f;
        const int x = static_cast<int>(std::floor(p.x + dx * t));
        const int y = static_cast<int>(std::floor(p.y + dy * t));
        if (x < bounds.x0 || x >= bounds.x1 || y < bounds.y0 || y >= bounds.y1)
            continue;
        for (int k = 0; k < sPrim.count; ++k)
            cur[k] = p.v[k] + (q.v[k] - p.v[k]) * t;
        shadeAt(s, x, y, cur, lod);
    }
}

void drawPoint(sState& s, const sVertexOut& a)
{
    if (!insideClip(a))
        return;
    sScreenVertex p;
    project(s, a, p);
    sBounds bounds;
    if (!scissorBounds(s, bounds))
        return;
    const int x = static_cast<int>(std::floor(p.x));
    const int y = static_cast<int>(std::floor(p.y));
    if (x < bounds.x0 || x >= bounds.x1 || y < bounds.y0 || y >= bounds.y1)
        return;
    noteEfbRowsWritten(s, y - s.xf.scissorOffset[1], y + 1 - s.xf.scissorOffset[1]);
    sLookupLods lod;
    lookupLods(s, nullptr, 0, lod);
    shadeAt(s, x, y, p.v, lod);
}

} // namespace gx
