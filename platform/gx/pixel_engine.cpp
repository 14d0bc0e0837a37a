// Blending and depth: the depth test and update, blend and logic operations,
// colour and alpha update masks, destination alpha, and the embedded frame
// buffer's pixel formats (kept as RGBA bytes, reduced to the format's
// precision when written).
#include <cstring>

#include "platform/gx/gx_internal.h"

namespace gx
{
namespace
{

// Gives a 0..255 weight. The colour cases read the opposite side's channel, while the alpha cases
// read src[3] or dst[3] whatever the side; any unlisted value yields 255 minus the destination
// alpha.
GX_OWN_PIXELS int factor(uint8_t f, bool source, const uint8_t src[4], const uint8_t dst[4], int channel)
{
    // Colour factors read the other side: the source factor reads the destination.
    const uint8_t* other = source ? dst : src;
    switch (f)
    {
    case GX_BL_ZERO:
        return 0;
    case GX_BL_ONE:
        return 255;
    case GX_BL_SRCCLR:
        return other[channel];
    case GX_BL_INVSRCCLR:
        return 255 - other[channel];
    case GX_BL_SRCALPHA:
        return src[3];
    case GX_BL_INVSRCALPHA:
        return 255 - src[3];
    case GX_BL_DSTALPHA:
        return dst[3];
    default:
        return 255 - dst[3];
    }
}

// Each case is a bitwise function of one 8-bit channel; any value matched by no case returns all
// ones.
GX_OWN_PIXELS uint8_t logicOp(uint8_t op, uint8_t s, uint8_t d)
{
    switch (op)
    {
    case GX_LO_CLEAR:
        return 0;
    case GX_LO_AND:
        return s & d;
    case GX_LO_REVAND:
        return s & static_cast<uint8_t>(~d);
    case GX_LO_COPY:
        return s;
    case GX_LO_INVAND:
        return static_cast<uint8_t>(~s) & d;
    case GX_LO_NOOP:
        return d;
    case GX_LO_XOR:
        return s ^ d;
    case GX_LO_OR:
        return s | d;
    case GX_LO_NOR:
        return static_cast<uint8_t>(~(s | d));
    case GX_LO_EQUIV:
        return static_cast<uint8_t>(~(s ^ d));
    case GX_LO_INV:
        return static_cast<uint8_t>(~d);
    case GX_LO_REVOR:
        return s | static_cast<uint8_t>(~d);
    case GX_LO_INVCOPY:
        return static_cast<uint8_t>(~s);
    case GX_LO_INVOR:
        return static_cast<uint8_t>(~s) | d;
    case GX_LO_NAND:
        return static_cast<uint8_t>(~(s & d));
    default:
        return 255;
    }
}

} // namespace

// Packs four bytes into one colour word at the active format's precision. RGB8 keeps every bit and
// forces alpha to 255.
GX_OWN_PIXELS uint32_t quantiseColor(const sState& s, const uint8_t c[4])
{
    if (s.pe.pixelFmt == GX_PF_RGB8_Z24)
        return uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16 | 0xFF000000u;
    uint8_t q[4] = {c[0], c[1], c[2], 255};
    switch (s.pe.pixelFmt)
    {
    case GX_PF_RGBA6_Z24:
        for (int i = 0; i < 4; ++i)
        {
            // Keeps six bits and repeats their top two below them, so 0xFF stays 255 and 0x80
            // becomes 130.
            const uint8_t v = c[i] >> 2;
            q[i] = static_cast<uint8_t>(v << 2 | v >> 4);
        }
        break;
    case GX_PF_RGB565_Z16:
        // Red and blue keep five bits and green six, with the high bits refilled below; 200
        // becomes 206. Alpha stays 255.
        q[0] = static_cast<uint8_t>((c[0] >> 3) << 3 | c[0] >> 5);
        q[1] = static_cast<uint8_t>((c[1] >> 2) << 2 | c[1] >> 6);
        q[2] = static_cast<uint8_t>((c[2] >> 3) << 3 | c[2] >> 5);
        break;
    default:
        break;
    }
    uint32_t v;
    // Copies the bytes in memory order rather than shifting them into place.
    std::memcpy(&v, q, 4);
    return v;
}

GX_OWN_PIXELS void writePixel(sState& s, int x, int y, const uint8_t src[4], uint32_t z)
{
    const sPixelState& pe = s.pe;
    // Row-major index into the embedded buffer; x and y are already relative to the scissor
    // offset.
    const size_t index = static_cast<size_t>(y) * kEfbWidth + static_cast<size_t>(x);
    // The depth test itself happens in the caller. Here depth is only stored, before any colour
    // work, and the 16-bit format clears the low eight bits.
    if (pe.zCompare && pe.zUpdate)
        s.efbDepth[index] = pe.pixelFmt == GX_PF_RGB565_Z16 ? z & 0xFFFF00u : z;
    // With both masks off, only the depth write above takes effect.
    if (!pe.colorUpdate && !pe.alphaUpdate)
        return;
    uint8_t dst[4];
    std::memcpy(dst, &s.efbColor[index], 4);
    uint8_t out[4];
    switch (pe.blendType)
    {
    case GX_BM_BLEND:
        // This shortcut equals the general loop, since factor gives src[3] and 255 - src[3] for
        // this pair; alpha is blended too.
        if (pe.blendSrc == GX_BL_SRCALPHA && pe.blendDst == GX_BL_INVSRCALPHA)
        {
            for (int i = 0; i < 4; ++i)
            {
                const int v = blendMul(src[i], src[3]) + blendMul(dst[i], 255 - src[3]);
                // Sums can pass 255, for example with ONE/ONE, so they are clamped.
                out[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
            }
            break;
        }
        for (int i = 0; i < 4; ++i)
        {
            const int v = blendMul(src[i], factor(pe.blendSrc, true, src, dst, i)) +
                          blendMul(dst[i], factor(pe.blendDst, false, src, dst, i));
            out[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
        break;
    case GX_BM_SUBTRACT:
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<uint8_t>(dst[i] > src[i] ? dst[i] - src[i] : 0);
        break;
    case GX_BM_LOGIC:
        for (int i = 0; i < 4; ++i)
            out[i] = logicOp(pe.logicOp, src[i], dst[i]);
        break;
    default:
        std::memcpy(out, src, 4);
        break;
    }
    // The destination alpha overrides the blended alpha, but an alpha mask that is off still
    // restores the old value.
    if (pe.dstAlphaEnable)
        out[3] = pe.dstAlpha;
    // The masks restore channels from the destination after blending, so the blend result is
    // dropped for those channels.
    if (!pe.colorUpdate)
        std::memcpy(out, dst, 3);
    if (!pe.alphaUpdate)
        out[3] = dst[3];
    // Stored quantised, so later blends read the reduced bytes.
    s.efbColor[index] = quantiseColor(s, out);
}

} // namespace gx

using namespace gx;

void GXSetZMode(GXBool compare, GXCompare func, GXBool update)
{
    record("GXSetZMode", "%u, %d, %u", compare, func, update);
    // The state changes only inside the lambda given to submit, which captures the arguments by
    // value.
    submit(5,
           [=](sState& s)
           {
               s.pe.zCompare = compare != 0;
               // Masked to three bits, so any value selects one of eight compares.
               s.pe.zFunc = static_cast<uint8_t>(func & 7);
               s.pe.zUpdate = update != 0;
           });
}

void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op)
{
    record("GXSetBlendMode", "%d, %d, %d, %d", type, src, dst, op);
    submit(5,
           [=](sState& s)
           {
               // Each field is masked to its width, so out-of-range arguments wrap rather than
               // fail.
               s.pe.blendType = static_cast<uint8_t>(type & 3);
               s.pe.blendSrc = static_cast<uint8_t>(src & 7);
               s.pe.blendDst = static_cast<uint8_t>(dst & 7);
               s.pe.logicOp = static_cast<uint8_t>(op & 15);
           });
}

void GXSetColorUpdate(GXBool update)
{
    record("GXSetColorUpdate", "%u", update);
    submit(5, [=](sState& s) { s.pe.colorUpdate = update != 0; });
}

void GXSetAlphaUpdate(GXBool update)
{
    record("GXSetAlphaUpdate", "%u", update);
    submit(5, [=](sState& s) { s.pe.alphaUpdate = update != 0; });
}

void GXSetDstAlpha(GXBool enable, uint8_t alpha)
{
    record("GXSetDstAlpha", "%u, %u", enable, alpha);
    submit(5,
           [=](sState& s)
           {
               s.pe.dstAlphaEnable = enable != 0;
               s.pe.dstAlpha = alpha;
           });
}

void GXSetPixelFmt(GXPixelFmt pixelFmt, GXZFmt16 zFmt)
{
    record("GXSetPixelFmt", "%d, %d", pixelFmt, zFmt);
    submit(10,
           [=](sState& s)
           {
               // Stored unmasked. quantiseColor and writePixel read the format on every write, so
               // pixels already in the buffer are not converted.
               s.pe.pixelFmt = static_cast<uint8_t>(pixelFmt);
               s.pe.zFmt = static_cast<uint8_t>(zFmt);
           });
}
