// Frame-buffer copies: the display copy to the external frame buffer
// (Y'CbCr 4:2:2, two bytes per pixel, scaled vertically and passed through
// the vertical filter), the texture copy (optionally box-filtered to half
// size) into the tiled texture formats, and clearing through the copy-clear
// colour and depth.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gx/gx_internal.h"

namespace gx
{
namespace
{

// Copy rectangle clipped to the embedded frame buffer.
bool clipRect(const uint16_t rect[4], int& x, int& y, int& w, int& h)
{
    x = rect[0];
    y = rect[1];
    w = rect[2];
    h = rect[3];
    if (x >= kEfbWidth || y >= kEfbHeight)
        return false;
    w = x + w > kEfbWidth ? kEfbWidth - x : w;
    h = y + h > kEfbHeight ? kEfbHeight - y : h;
    return w > 0 && h > 0;
}

GX_OWN_PIXELS void fillTexels(uint32_t* out, size_t count, uint32_t value)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = value;
}

GX_OWN_PIXELS void clearRect(sState& s, int x, int y, int w, int h)
{
    const uint32_t color = quantiseColor(s, s.copy.clearColor);
    const uint32_t z = s.copy.clearZ & 0xFFFFFF;
    if (efbClearIsRedundant(s, x, y, w, h, color, z))
        return;
    noteEfbRowsWritten(s, y, y + h);
    if (x == 0 && w == kEfbWidth)
    {
        // Whole lines: one run per plane.
        const size_t first = static_cast<size_t>(y) * kEfbWidth, count = static_cast<size_t>(h) * kEfbWidth;
        fillTexels(s.efbColor + first, count, color);
        fillTexels(s.efbDepth + first, count, z);
        return;
    }
    for (int row = y; row < y + h; ++row)
    {
        fillTexels(&s.efbColor[row * kEfbWidth + x], static_cast<size_t>(w), color);
        fillTexels(&s.efbDepth[row * kEfbWidth + x], static_cast<size_t>(w), z);
    }
}

// The three source lines of one output line and their vertical filter
// weights: taps 0-1 weigh the line above, 2-4 the line itself, 5-6 the line
// below; the taps sum to 64.
struct sFilterRows
{
    const uint32_t* above;
    const uint32_t* line;
    const uint32_t* below;
    int weight[3];
};

sFilterRows filterRows(const sState& s, int line, int top, int bottom, int x)
{
    const sCopyState& c = s.copy;
    int above = line - 1, below = line + 1;
    if (above < top && (c.clamp & GX_CLAMP_TOP))
        above = top;
    if (below >= bottom && (c.clamp & GX_CLAMP_BOTTOM))
        below = bottom - 1;
    above = above < 0 ? 0 : above;
    below = below >= kEfbHeight ? kEfbHeight - 1 : below;
    sFilterRows rows{&s.efbColor[above * kEfbWidth + x],
                     &s.efbColor[line * kEfbWidth + x],
                     &s.efbColor[below * kEfbWidth + x],
                     {0, 64, 0}};
    if (c.vf)
    {
        rows.weight[0] = c.vfilter[0] + c.vfilter[1];
        rows.weight[1] = c.vfilter[2] + c.vfilter[3] + c.vfilter[4];
        rows.weight[2] = c.vfilter[5] + c.vfilter[6];
    }
    return rows;
}

// One filtered pixel from its three source texels (RGBA bytes, red lowest).
// Every tap reads a line inside the buffer, so a zero weight adds nothing.
GX_OWN_PIXELS void filteredPixel(uint32_t a, uint32_t l, uint32_t b, const int weight[3], int* rgb)
{
    for (int ch = 0; ch < 3; ++ch)
    {
        const int shift = ch * 8;
        const int acc = static_cast<int>((a >> shift) & 0xFF) * weight[0] +
                        static_cast<int>((l >> shift) & 0xFF) * weight[1] +
                        static_cast<int>((b >> shift) & 0xFF) * weight[2];
        const int v = (acc + 32) >> 6;
        rgb[ch] = v > 255 ? 255 : v;
    }
}

GX_OWN_PIXELS uint8_t clampByte(int v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// ITU-R BT.601, limited range.
GX_OWN_PIXELS void toYCbCr(const int* rgb, uint8_t& y, int& cb, int& cr)
{
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    y = clampByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    cb = ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
    cr = ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

// Four texels at once (the compiler's generic vectors: SIMD registers where
// the target has them).
using tLanes = uint32_t __attribute__((vector_size(16)));

GX_OWN_PIXELS tLanes loadLanes(const uint32_t* texels)
{
    tLanes lanes;
    std::memcpy(&lanes, texels, sizeof lanes);
    return lanes;
}

GX_OWN_PIXELS bool anyLaneSet(tLanes lanes)
{
    uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// The first column at or after from (before end) where one of the three
// source lines differs from the given texels, or end. Eight columns are
// compared at a time.
GX_OWN_PIXELS int uniformRunEnd(const sFilterRows& rows, int from, int end, uint32_t above, uint32_t line,
                                uint32_t below)
{
    const tLanes a = {above, above, above, above}, l = {line, line, line, line},
                 b = {below, below, below, below};
    int i = from;
    for (; i + 8 <= end; i += 8)
    {
        const tLanes differ = (loadLanes(rows.above + i) ^ a) | (loadLanes(rows.line + i) ^ l) |
                              (loadLanes(rows.below + i) ^ b) | (loadLanes(rows.above + i + 4) ^ a) |
                              (loadLanes(rows.line + i + 4) ^ l) | (loadLanes(rows.below + i + 4) ^ b);
        if (anyLaneSet(differ))
            break;
    }
    while (i < end && rows.above[i] == above && rows.line[i] == line && rows.below[i] == below)
        ++i;
    return i;
}

// Writes the four bytes of one pair count times from out on.
GX_OWN_PIXELS void fillPairs(uint8_t* out, int count, const uint8_t bytes[4])
{
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    const tLanes four = {word, word, word, word};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        std::memcpy(out + i * 4, &four, sizeof four);
    for (; i < count; ++i)
        std::memcpy(out + i * 4, &word, 4);
}

// Whether the columns of two source lines of one copy hold the same texels.
// Neighbouring lines are compared once per copy and the answer kept: each
// pair comes up for the three source lines of successive output lines.
class cLineComparer
{
public:
    cLineComparer(const sState& s, int count) : mBase(s.efbColor), mCount(count)
    {
        mEqualToAbove.fill(kUnknown);
    }

    bool same(const uint32_t* a, const uint32_t* b)
    {
        if (a == b)
            return true;
        const ptrdiff_t apart = a > b ? a - b : b - a;
        if (apart != kEfbWidth)
            return compare(a, b);
        const size_t line = static_cast<size_t>(((a > b ? a : b) - mBase) / kEfbWidth);
        if (mEqualToAbove[line] == kUnknown)
            mEqualToAbove[line] = compare(a, b) ? 1 : 0;
        return mEqualToAbove[line] == 1;
    }

private:
    static constexpr int8_t kUnknown = -1;

    bool compare(const uint32_t* a, const uint32_t* b) const
    {
        return std::memcmp(a, b, static_cast<size_t>(mCount) * sizeof(uint32_t)) == 0;
    }

    const uint32_t* mBase;
    int mCount;
    std::array<int8_t, kEfbHeight> mEqualToAbove;
};

tHostArray<uint32_t> sCopyTexels;

#if defined(__SSE2__)
// Texel pairs [0, end) of one output line, end a multiple of eight, eight
// texels at a time: the vertical filter on 32-bit channels (as filteredPixel
// sums them), then the conversion and the pairs' chroma averages on 32-bit
// lanes (as toYCbCr and displayLine take them), clamped as they clamp.
GX_OWN_PIXELS void displayBlocks(const sFilterRows& rows, int end, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    // Above and line weighted by madd; below with 32 for the rounding, against a lane of one.
    const __m128i aboveLine = _mm_set1_epi32((rows.weight[0] & 0xFFFF) | rows.weight[1] << 16);
    const __m128i belowRound = _mm_set1_epi32((rows.weight[2] & 0xFFFF) | 32 << 16);
    const __m128i ones = _mm_set1_epi16(1);
    const __m128i byteMax = _mm_set1_epi16(255);
    // The filtered pair's alpha lane becomes one, for the conversion's rounding term.
    const __m128i colourLanes = _mm_setr_epi16(-1, -1, -1, 0, -1, -1, -1, 0);
    const __m128i roundLane = _mm_setr_epi16(0, 0, 0, 1, 0, 0, 0, 1);
    const __m128i luma = _mm_setr_epi16(66, 129, 25, 128, 66, 129, 25, 128);
    const __m128i blue = _mm_setr_epi16(-38, -74, 112, 128, -38, -74, 112, 128);
    const __m128i red = _mm_setr_epi16(112, -94, -18, 128, 112, -94, -18, 128);
    auto filtered = [&](__m128i a, __m128i l, __m128i b) GX_OWN_PIXELS
    {
        const __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, l), aboveLine),
                                          _mm_madd_epi16(_mm_unpacklo_epi16(b, ones), belowRound));
        return _mm_srai_epi32(sum, 6);
    };
    // Two pixels' filtered channels, as 16-bit lanes ready for the conversion.
    auto pair = [&](__m128i f0, __m128i f1) GX_OWN_PIXELS
    {
        const __m128i p = _mm_min_epi16(_mm_packs_epi32(f0, f1), byteMax);
        return _mm_or_si128(_mm_and_si128(p, colourLanes), roundLane);
    };
    // Taps summing to 256 or less keep every channel's sum below 2^16: the
    // filter on 16-bit lanes, two texels a register.
    const bool narrow = rows.weight[0] + rows.weight[1] + rows.weight[2] <= 256;
    const __m128i w0 = _mm_set1_epi16(static_cast<int16_t>(rows.weight[0]));
    const __m128i w1 = _mm_set1_epi16(static_cast<int16_t>(rows.weight[1]));
    const __m128i w2 = _mm_set1_epi16(static_cast<int16_t>(rows.weight[2]));
    auto pair16 = [&](__m128i a, __m128i l, __m128i b) GX_OWN_PIXELS
    {
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(l, w1)),
                                          _mm_add_epi16(_mm_mullo_epi16(b, w2), _mm_set1_epi16(32)));
        const __m128i p = _mm_min_epi16(_mm_srli_epi16(sum, 6), byteMax);
        return _mm_or_si128(_mm_and_si128(p, colourLanes), roundLane);
    };
    auto evens = [](__m128i x, __m128i y) GX_OWN_PIXELS
    {
        return _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
    };
    auto odds = [](__m128i x, __m128i y) GX_OWN_PIXELS
    {
        return _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
    };
    // The sums of lanes 0 + 1 and 2 + 3 of x, then of y.
    auto sumPairs = [&](__m128i x, __m128i y) GX_OWN_PIXELS
    { return _mm_add_epi32(evens(x, y), odds(x, y)); };
    for (int i = 0; i < end; i += 8)
    {
        __m128i p[4]; // texel pairs 0-1, 2-3, 4-5, 6-7
        for (int half = 0; half < 2; ++half)
        {
            const int x = i + 4 * half;
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.above + x));
            const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.line + x));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.below + x));
            const __m128i a01 = _mm_unpacklo_epi8(a, zero), a23 = _mm_unpackhi_epi8(a, zero);
            const __m128i l01 = _mm_unpacklo_epi8(l, zero), l23 = _mm_unpackhi_epi8(l, zero);
            const __m128i b01 = _mm_unpacklo_epi8(b, zero), b23 = _mm_unpackhi_epi8(b, zero);
            if (narrow)
            {
                p[2 * half] = pair16(a01, l01, b01);
                p[2 * half + 1] = pair16(a23, l23, b23);
                continue;
            }
            p[2 * half] =
                pair(filtered(a01, l01, b01),
                     filtered(_mm_srli_si128(a01, 8), _mm_srli_si128(l01, 8), _mm_srli_si128(b01, 8)));
            p[2 * half + 1] =
                pair(filtered(a23, l23, b23),
                     filtered(_mm_srli_si128(a23, 8), _mm_srli_si128(l23, 8), _mm_srli_si128(b23, 8)));
        }
        // Per texel, 0 to 7 in two vectors of four.
        const __m128i y0 =
            _mm_add_epi32(_mm_srai_epi32(sumPairs(_mm_madd_epi16(p[0], luma), _mm_madd_epi16(p[1], luma)), 8),
                          _mm_set1_epi32(16));
        const __m128i y1 =
            _mm_add_epi32(_mm_srai_epi32(sumPairs(_mm_madd_epi16(p[2], luma), _mm_madd_epi16(p[3], luma)), 8),
                          _mm_set1_epi32(16));
        const __m128i cb0 =
            _mm_srai_epi32(sumPairs(_mm_madd_epi16(p[0], blue), _mm_madd_epi16(p[1], blue)), 8);
        const __m128i cb1 =
            _mm_srai_epi32(sumPairs(_mm_madd_epi16(p[2], blue), _mm_madd_epi16(p[3], blue)), 8);
        const __m128i cr0 = _mm_srai_epi32(sumPairs(_mm_madd_epi16(p[0], red), _mm_madd_epi16(p[1], red)), 8);
        const __m128i cr1 = _mm_srai_epi32(sumPairs(_mm_madd_epi16(p[2], red), _mm_madd_epi16(p[3], red)), 8);
        // Per pair: the chroma averages, ((c0 + 128) + (c1 + 128) + 1) >> 1.
        const __m128i bias = _mm_set1_epi32(257);
        const __m128i cb = _mm_srai_epi32(_mm_add_epi32(sumPairs(cb0, cb1), bias), 1);
        const __m128i cr = _mm_srai_epi32(_mm_add_epi32(sumPairs(cr0, cr1), bias), 1);
        auto clamp = [&](__m128i v) GX_OWN_PIXELS { return _mm_min_epi16(_mm_max_epi16(v, zero), byteMax); };
        const __m128i lumaChroma0 = clamp(_mm_packs_epi32(evens(y0, y1), cb)); // y of each pair's first, cb
        const __m128i lumaChroma1 = clamp(_mm_packs_epi32(odds(y0, y1), cr));  // y of its second, cr
        const __m128i lumas = _mm_unpacklo_epi16(lumaChroma0, lumaChroma1);
        const __m128i chromas = _mm_unpackhi_epi16(lumaChroma0, lumaChroma1);
        const __m128i bytes =
            _mm_packus_epi16(_mm_unpacklo_epi16(lumas, chromas), _mm_unpackhi_epi16(lumas, chromas));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 2), bytes);
    }
}
#endif

// One output line of the display copy, pairsEnd / 2 pairs of four bytes,
// into out; the caller tells the sanitizer that it wrote them.
GX_OWN_PIXELS void displayLine(const sFilterRows& rows, int pairsEnd, uint8_t* out)
{
    // Eight texels at a time where the machine has SSE2; the rest pair by
    // pair, where frames are mostly runs of equal pixels: a pair whose six
    // source texels equal the previous pair's repeats its four bytes.
    uint32_t last[6] = {};
    uint8_t lastBytes[4] = {};
    bool haveLast = false;
    int i = 0;
#if defined(__SSE2__)
    i = pairsEnd & ~7;
    displayBlocks(rows, i, out);
#endif
    for (; i < pairsEnd; i += 2)
    {
        const uint32_t src[6] = {rows.above[i],     rows.line[i],     rows.below[i],
                                 rows.above[i + 1], rows.line[i + 1], rows.below[i + 1]};
        if (!haveLast || std::memcmp(src, last, sizeof src) != 0)
        {
            int rgb0[3], rgb1[3];
            filteredPixel(src[0], src[1], src[2], rows.weight, rgb0);
            filteredPixel(src[3], src[4], src[5], rows.weight, rgb1);
            uint8_t y0, y1;
            int cb0, cr0, cb1, cr1;
            toYCbCr(rgb0, y0, cb0, cr0);
            toYCbCr(rgb1, y1, cb1, cr1);
            lastBytes[0] = y0;
            lastBytes[1] = clampByte((cb0 + cb1 + 1) >> 1);
            lastBytes[2] = y1;
            lastBytes[3] = clampByte((cr0 + cr1 + 1) >> 1);
            std::memcpy(last, src, sizeof src);
            haveLast = true;
        }
        std::memcpy(out + i * 2, lastBytes, 4);
        // A pair of two equal columns starts a run: every following pair
        // of the same columns gives the same four bytes.
        if (src[0] == src[3] && src[1] == src[4] && src[2] == src[5])
        {
            const int runEnd = uniformRunEnd(rows, i + 2, pairsEnd, src[0], src[1], src[2]) & ~1;
            if (runEnd > i + 2)
            {
                fillPairs(out + (i + 2) * 2, (runEnd - i - 2) / 2, lastBytes);
                i = runEnd - 2;
            }
        }
    }
}

// The texture copy's source texels (box-filtered to half size for a mipmap
// copy), outW by outH from (x, y), into out.
GX_OWN_PIXELS void copySource(const sState& s, int x, int y, int outW, int outH, uint32_t* out)
{
    const sCopyState& c = s.copy;
    // Without an alpha channel the buffer reads opaque.
    const uint32_t opaque = s.pe.pixelFmt != GX_PF_RGBA6_Z24 ? 0xFF000000u : 0u;
    for (int row = 0; row < outH; ++row)
    {
        uint32_t* const into = out + static_cast<size_t>(row) * static_cast<size_t>(outW);
        if (!c.texMipmap)
        {
            const uint32_t* const from = s.efbColor + static_cast<size_t>(y + row) * kEfbWidth + x;
            for (int col = 0; col < outW; ++col)
                into[col] = from[col] | opaque;
            continue;
        }
        // The half-size box filter: each texel averages a 2×2 block.
        const uint32_t* const top = s.efbColor + static_cast<size_t>(y + row * 2) * kEfbWidth + x;
        const uint32_t* const bottom = top + kEfbWidth;
        int col = 0;
#if defined(__SSE2__)
        // Two texels at a time from four columns of both rows, on 16-bit lanes.
        const __m128i zero = _mm_setzero_si128();
        for (; col + 2 <= outW; col += 2)
        {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + col * 2));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + col * 2));
            const __m128i first = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
            const __m128i second = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
            const __m128i sums =
                _mm_add_epi16(_mm_unpacklo_epi64(first, second), _mm_unpackhi_epi64(first, second));
            const __m128i texels = _mm_srli_epi16(_mm_add_epi16(sums, _mm_set1_epi16(2)), 2);
            const __m128i packed =
                _mm_or_si128(_mm_packus_epi16(texels, zero), _mm_set1_epi32(static_cast<int>(opaque)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(into + col), packed);
        }
#endif
        for (; col < outW; ++col)
        {
            int acc[4] = {0, 0, 0, 0};
            const uint32_t p[4] = {top[col * 2], top[col * 2 + 1], bottom[col * 2], bottom[col * 2 + 1]};
            for (uint32_t texel : p)
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += static_cast<int>(texel >> (8 * ch) & 0xFF);
            uint32_t texel = 0;
            for (int ch = 0; ch < 4; ++ch)
                texel |= static_cast<uint32_t>((acc[ch] + 2) >> 2) << (8 * ch);
            into[col] = texel | opaque;
        }
    }
}

} // namespace

void copyDisplay(sState& s, uint8_t* dest, bool clear)
{
    int x, y, w, h;
    const sCopyState& c = s.copy;
    if (dest == nullptr || !clipRect(c.dispSrc, x, y, w, h))
        return;
    // A picture nobody looks at: its clear only.
    if (displayCopyIsSkipped(s, dest, static_cast<uint32_t>(c.dispDst[0]) * 2u * c.dispDst[1], x, y, w, h))
    {
        if (clear)
            clearRect(s, x, y, std::min<int>(w, c.dispDst[0]), h);
        return;
    }
    const uint32_t stride = static_cast<uint32_t>(c.dispDst[0]) * 2;
    const uint32_t step = c.yScaleStep != 0 ? c.yScaleStep : 256;
    uint32_t lines = static_cast<uint32_t>((h - 1) * 256) / step + 1;
    // The copy stays inside the destination it was given.
    lines = lines < c.dispDst[1] ? lines : c.dispDst[1];
    w = w < c.dispDst[0] ? w : c.dispDst[0];
    const int pairsEnd = w & ~1;
    sFilterRows previous{};
    cLineComparer sourceLines(s, pairsEnd);
    for (uint32_t out = 0; out < lines; ++out)
    {
        // A scaled copy samples the source line under each output line.
        const int line = y + static_cast<int>(out * step / 256);
        const sFilterRows rows = filterRows(s, line < y + h ? line : y + h - 1, y, y + h, x);
        uint8_t* row = dest + out * stride;
        // Lines whose three source lines hold the texels of the previous
        // output line's (the filter weights are the same for every line)
        // repeat its bytes.
        if (out > 0 && sourceLines.same(rows.above, previous.above) &&
            sourceLines.same(rows.line, previous.line) && sourceLines.same(rows.below, previous.below))
            std::memcpy(row, row - stride, static_cast<size_t>(pairsEnd) * 2);
        else
            displayLine(rows, pairsEnd, row);
        previous = rows;
        // The external frame buffer is the game's memory, shared with the
        // video thread: neither copy above is seen by the thread sanitizer
        // (the compiler expands a memcpy of bounded size inline).
        OSHostNoteWritten(row, static_cast<size_t>(pairsEnd) * 2);
    }
    invalidateTextureCache();
    if (clear)
        clearRect(s, x, y, w, h);
}

void copyTexture(sState& s, uint8_t* dest, bool clear)
{
    int x, y, w, h;
    const sCopyState& c = s.copy;
    if (dest == nullptr || !clipRect(c.texSrc, x, y, w, h))
        return;
    noteEfbRead(x, y, w, h, "a texture copy reads the frame buffer where drawing was skipped");
    // The copy stays inside the destination size it was given.
    const int outW = std::min(c.texMipmap ? w / 2 : w, static_cast<int>(c.texDst[0]));
    const int outH = std::min(c.texMipmap ? h / 2 : h, static_cast<int>(c.texDst[1]));
    if (outW > 0 && outH > 0)
    {
        sCopyTexels.resize(static_cast<size_t>(outW) * static_cast<size_t>(outH));
        copySource(s, x, y, outW, outH, sCopyTexels.data());
        // The encoding writes the game's memory and tells the sanitizer so.
        encodeTexture(dest, c.texFormat, outW, outH, sCopyTexels.data());
        invalidateTextureCache();
    }
    if (clear)
        clearRect(s, x, y, w, h);
}

} // namespace gx

using namespace gx;

void GXSetCopyClear(GXColor color, uint32_t clearZ)
{
    record("GXSetCopyClear", "{%u, %u, %u, %u}, 0x%x", color.r, color.g, color.b, color.a, clearZ);
    submit(15,
           [=](sState& s)
           {
               const uint8_t c[4] = {color.r, color.g, color.b, color.a};
               std::memcpy(s.copy.clearColor, c, 4);
               s.copy.clearZ = clearZ & 0xFFFFFF;
           });
}

void GXSetCopyClamp(uint32_t clamp)
{
    record("GXSetCopyClamp", "%u", clamp);
    submit(5, [=](sState& s) { s.copy.clamp = clamp & 3; });
}

void GXSetCopyFilter(GXBool aa, const uint8_t samplePattern[12][2], GXBool vf, const uint8_t vfilter[7])
{
    record("GXSetCopyFilter", "%u, %p, %u, %p", aa, static_cast<const void*>(samplePattern), vf,
           static_cast<const void*>(vfilter));
    uint8_t taps[7] = {0, 0, 21, 22, 21, 0, 0};
    if (vf && vfilter != nullptr)
        std::memcpy(taps, vfilter, 7);
    submit(25,
           [=](sState& s)
           {
               s.copy.aa = aa != 0;
               s.copy.vf = vf != 0;
               std::memcpy(s.copy.vfilter, taps, 7);
           });
}

void GXSetDispCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height)
{
    record("GXSetDispCopySrc", "%u, %u, %u, %u", left, top, width, height);
    gShadow.dispSrcHeight = height;
    submit(10,
           [=](sState& s)
           {
               const uint16_t r[4] = {left, top, width, height};
               std::memcpy(s.copy.dispSrc, r, sizeof r);
           });
}

void GXSetDispCopyDst(uint16_t width, uint16_t height)
{
    record("GXSetDispCopyDst", "%u, %u", width, height);
    submit(5,
           [=](sState& s)
           {
               s.copy.dispDst[0] = width;
               s.copy.dispDst[1] = height;
           });
}

uint32_t GXSetDispCopyYScale(float yScale)
{
    record("GXSetDispCopyYScale", "%g", yScale);
    const uint32_t step = yScale > 0.0f ? static_cast<uint32_t>(256.0f / yScale) & 0x1FF : 256;
    submit(5, [=](sState& s) { s.copy.yScaleStep = step != 0 ? step : 256; });
    // The lines written follow from the source height set by then.
    return GXGetNumXfbLines(gShadow.dispSrcHeight, yScale);
}

void GXCopyDisp(void* dest, GXBool clear)
{
    record("GXCopyDisp", "%p, %u", dest, clear);
    submit(10, [=](sState& s) { copyDisplay(s, static_cast<uint8_t*>(dest), clear != 0); });
}

void GXSetTexCopySrc(uint16_t left, uint16_t top, uint16_t width, uint16_t height)
{
    record("GXSetTexCopySrc", "%u, %u, %u, %u", left, top, width, height);
    submit(10,
           [=](sState& s)
           {
               const uint16_t r[4] = {left, top, width, height};
               std::memcpy(s.copy.texSrc, r, sizeof r);
           });
}

void GXSetTexCopyDst(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap)
{
    record("GXSetTexCopyDst", "%u, %u, %u, %u", width, height, format, mipmap);
    submit(10,
           [=](sState& s)
           {
               s.copy.texDst[0] = width;
               s.copy.texDst[1] = height;
               s.copy.texFormat = format;
               s.copy.texMipmap = mipmap != 0;
           });
}

void GXCopyTex(void* dest, GXBool clear)
{
    record("GXCopyTex", "%p, %u", dest, clear);
    submit(10, [=](sState& s) { copyTexture(s, static_cast<uint8_t*>(dest), clear != 0); });
}
