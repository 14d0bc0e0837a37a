// Texture environment: up to 16 stages combining rasterized colours, texture
// colours, constant and register colours; swap tables; indirect stages (kept
// as state, their offsets applied approximately); alpha compare and fog.
//
// Stage arithmetic follows the hardware's integer form: inputs a, b, c are
// 8-bit, d and the registers signed 11-bit, result = d ± lerp(a, b, c) with
// bias, scale and optional clamp.
#include <cmath>
#include <cstring>

#include "platform/gx/gx_internal.h"

namespace gx
{
namespace
{

// Assumes lo <= hi; values outside the range snap to the nearer bound.
int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Konst selections: fractions of one, whole colours, or one channel.
void konstColor(const sTevState& t, uint8_t sel, int out[4])
{
    // Selections 0 to 7 give 255 down to 32, roughly eighths of one: sel 0 gives 255 and sel 7
    // gives 32.
    static const int kFractions[8] = {255, 223, 191, 159, 128, 96, 64, 32};
    if (sel < 8)
    {
        out[0] = out[1] = out[2] = out[3] = kFractions[sel];
        return;
    }
    // Selections 0x0C to 0x0F take a whole konst register.
    if (sel >= 0x0C && sel <= 0x0F)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = t.konst[sel - 0x0C][i];
        return;
    }
    // The low two bits pick the register and the next two the channel, broadcast to all four
    // outputs. For sel 0x16 the offset is 6, giving register 2, channel 1.
    if (sel >= 0x10 && sel <= 0x1F)
    {
        const int reg = (sel - 0x10) % 4, channel = (sel - 0x10) / 4;
        out[0] = out[1] = out[2] = out[3] = t.konst[reg][channel];
        return;
    }
    // Selections 8 to 0x0B and anything above 0x1F read as zero.
    out[0] = out[1] = out[2] = out[3] = 0;
}

// Adds or subtracts the interpolation from d, then applies the bias, then the scale, then clamps.
// For d 200, lerp 100, GX_TEV_ADD, GX_TB_ADDHALF and GX_CS_SCALE_2: 428, then 856, then 255 if
// clamped or 856 if not.
int combine(int a, int b, int c, int d, uint8_t op, uint8_t bias, uint8_t scale, bool clamp)
{
    const int lerp = tevLerp(a, b, c);
    int v = op == GX_TEV_SUB ? d - lerp : d + lerp;
    if (bias == GX_TB_ADDHALF)
        v += 128;
    else if (bias == GX_TB_SUBHALF)
        v -= 128;
    switch (scale)
    {
    case GX_CS_SCALE_2:
        v *= 2;
        break;
    case GX_CS_SCALE_4:
        v *= 4;
        break;
    case GX_CS_DIVIDE_2:
        // Integer division truncates toward zero, so -3 becomes -1.
        v /= 2;
        break;
    default:
        break;
    }
    // Without clamp the value is still held to the signed 11-bit register range.
    return clamp ? clampInt(v, 0, 255) : clampInt(v, -1024, 1023);
}

// The comparison operations: d + (compare(a, b) ? c : 0).
int compareValue(const int* a, const int* b, uint8_t op, int channel)
{
    // Packs the first bytes with x[0] lowest. For a = {10, 20, ...} and 2 bytes: 20 * 256 + 10 =
    // 5130.
    auto packed = [](const int* x, int bytes)
    {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = v << 8 | static_cast<uint32_t>(x[i] & 255);
        return v;
    };
    // The low bit of op picks equality over greater-than; the remaining bits pick the width
    // compared.
    switch (op & ~1)
    {
    case GX_TEV_COMP_R8_GT:
        return (op & 1) ? (a[0] & 255) == (b[0] & 255) : (a[0] & 255) > (b[0] & 255);
    case GX_TEV_COMP_GR16_GT:
        return (op & 1) ? packed(a, 2) == packed(b, 2) : packed(a, 2) > packed(b, 2);
    case GX_TEV_COMP_BGR24_GT:
        return (op & 1) ? packed(a, 3) == packed(b, 3) : packed(a, 3) > packed(b, 3);
    // Per-channel mode compares only the requested channel, masked to 8 bits.
    default: // per channel
        return (op & 1) ? (a[channel] & 255) == (b[channel] & 255) : (a[channel] & 255) > (b[channel] & 255);
    }
}

} // namespace

// Works on a local copy of the four registers, so shading never changes the stored state and each
// pixel starts from the set register values. Stages run in order and each later stage sees earlier
// writes. The result is register 0, clamped to 0..255. Returns false, leaving out untouched, when
// the alpha test rejects the pixel.
bool shadePixel(const sState& s, const sPixelIn& in, uint8_t out[4])
{
    const sTevState& t = s.tev;
    int reg[4][4];
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 4; ++i)
            reg[r][i] = t.reg[r][i];
    for (int st = 0; st < t.numStages; ++st)
    {
        const sTevStage& stage = t.stage[st];
        int ras[4] = {0, 0, 0, 0};
        // Channels other than colour 0 and colour 1 leave the rasterized inputs at zero.
        if (stage.channel == GX_COLOR0A0 || stage.channel == GX_COLOR1A1)
        {
            const float* c = in.clr[stage.channel - GX_COLOR0A0];
            int raw[4];
            for (int i = 0; i < 4; ++i)
                raw[i] = channelByte(c[i]);
            const uint8_t* swap = t.swapTable[stage.rasSwap];
            for (int i = 0; i < 4; ++i)
                ras[i] = raw[swap[i]];
        }
        // When the map or coordinate index is out of range, texture inputs read as opaque white.
        int tex[4] = {255, 255, 255, 255};
        if (stage.texMap < GX_MAX_TEXMAP && stage.texCoord < GX_MAX_TEXCOORD)
        {
            const sTexMap& map = s.map[stage.texMap];
            float su = in.tex[stage.texCoord][0], tv = in.tex[stage.texCoord][1];
            // Offsets apply only when the stage is indirect, its indirect stage is below the
            // enabled count, and a matrix is chosen.
            if (stage.indirect && stage.indStage < t.numIndStages && stage.indMtx != GX_ITM_OFF)
            {
                // Approximate indirect offset: the indirect texture's colour,
                // biased and scaled through the matrix, moves the coordinate.
                const int is = stage.indStage;
                // Zeroed first, so if the indirect map or coordinate is out of range every offset
                // comes out as -128.
                uint8_t ind[4] = {};
                if (t.indMap[is] < GX_MAX_TEXMAP && t.indCoord[is] < GX_MAX_TEXCOORD)
                {
                    // Divides the coordinates by 2 to the stored scale. The setter caps the scale
                    // at 8, so a scale of 3 gives 1/8.
                    const float scaleS = 1.0f / static_cast<float>(1 << t.indScaleS[is]);
                    const float scaleT = 1.0f / static_cast<float>(1 << t.indScaleT[is]);
                    sampleTexture(s.map[t.indMap[is]], in.tex[t.indCoord[is]][0] * scaleS,
                                  in.tex[t.indCoord[is]][1] * scaleT, in.lod->indirect[is], ind);
                }
                // Low bits 1 to 3 pick matrices 0 to 2. Low bits 0 give -1, and the offset is
                // skipped. GXSetIndTexMtx uses the same mapping.
                const int m = (stage.indMtx & 3) - 1;
                if (m >= 0 && m < 3)
                {
                    // Alpha, blue and green of the indirect sample, each centred to -128..127.
                    float off[3] = {ind[3] - 128.0f, ind[2] - 128.0f, ind[1] - 128.0f};
                    // Scale is 2 to the matrix exponent over 256. With exponent 0, an entry of 1
                    // and an offset of 127, ds is about 0.5.
                    const float scale = std::ldexp(1.0f, t.indMtxScale[m]) / 256.0f;
                    const float ds = (t.indMtx[m][0][0] * off[0] + t.indMtx[m][0][1] * off[1] +
                                      t.indMtx[m][0][2] * off[2]) *
                                     scale;
                    const float dt = (t.indMtx[m][1][0] * off[0] + t.indMtx[m][1][1] * off[1] +
                                      t.indMtx[m][1][2] * off[2]) *
                                     scale;
                    const float w = map.levels > 0 ? static_cast<float>(map.width[0]) : 1.0f;
                    const float h = map.levels > 0 ? static_cast<float>(map.height[0]) : 1.0f;
                    // Dividing by the base level size turns the texel offset into a normalised
                    // one: ds 64 on a 256-wide map moves su by 0.25.
                    su += ds / w;
                    tv += dt / h;
                }
            }
            uint8_t texel[4];
            // in.lod must point at valid data whenever a texture is sampled.
            sampleTexture(map, su, tv, in.lod->stage[st], texel);
            const uint8_t* swap = t.swapTable[stage.texSwap];
            for (int i = 0; i < 4; ++i)
                tex[i] = texel[swap[i]];
        }
        int konst[4], konstA[4];
        konstColor(t, stage.kcsel, konst);
        konstColor(t, stage.kasel, konstA);

        // Register arguments: arg / 2 gives the register, and an odd arg replicates that
        // register's alpha. Following the order above, arg 3 (A0) gives register 1's alpha in all
        // three slots.
        auto colorArg = [&](uint8_t arg, int out3[3])
        {
            for (int i = 0; i < 3; ++i)
            {
                int v;
                // The four registers come as colour/alpha pairs: CPREV, APREV,
                // C0, A0, ... A2.
                if (arg <= GX_CC_A2)
                {
                    out3[i] = reg[arg / 2][(arg & 1) != 0 ? 3 : i];
                    continue;
                }
                switch (arg)
                {
                case GX_CC_TEXC:
                    v = tex[i];
                    break;
                case GX_CC_TEXA:
                    v = tex[3];
                    break;
                case GX_CC_RASC:
                    v = ras[i];
                    break;
                case GX_CC_RASA:
                    v = ras[3];
                    break;
                case GX_CC_ONE:
                    v = 255;
                    break;
                case GX_CC_HALF:
                    v = 128;
                    break;
                case GX_CC_KONST:
                    v = konst[i];
                    break;
                // Any other argument, such as zero, reads 0.
                default:
                    v = 0;
                    break;
                }
                out3[i] = v;
            }
        };
        // Alpha arguments index the registers directly, with no pairing.
        auto alphaArg = [&](uint8_t arg)
        {
            // APREV, A0, A1, A2 are the four registers' alphas.
            if (arg <= GX_CA_A2)
                return reg[arg][3];
            switch (arg)
            {
            case GX_CA_TEXA:
                return tex[3];
            case GX_CA_RASA:
                return ras[3];
            case GX_CA_KONST:
                return konstA[3];
            default:
                return 0;
            }
        };

        int ca[3], cb[3], cc[3], cd[3];
        colorArg(stage.colorIn[0], ca);
        colorArg(stage.colorIn[1], cb);
        colorArg(stage.colorIn[2], cc);
        colorArg(stage.colorIn[3], cd);
        // Registers can hold -1024..1023, so masking wraps a, b and c into a byte: -1 becomes 255
        // and 300 becomes 44. d stays signed.
        const int aa = alphaArg(stage.alphaIn[0]) & 255, ab = alphaArg(stage.alphaIn[1]) & 255;
        const int ac = alphaArg(stage.alphaIn[2]) & 255, ad = alphaArg(stage.alphaIn[3]);

        int color[3];
        // Ops up to GX_TEV_SUB are arithmetic; anything larger is a comparison.
        if (stage.colorOp <= GX_TEV_SUB)
        {
            for (int i = 0; i < 3; ++i)
                color[i] = combine(ca[i] & 255, cb[i] & 255, cc[i] & 255, cd[i], stage.colorOp,
                                   stage.colorBias, stage.colorScale, stage.colorClamp != 0);
        }
        else
        {
            // Colour comparisons put 0 in the alpha slot. The result is d plus c when the test
            // holds, held to 11 bits, with no bias or scale.
            const int a4[4] = {ca[0], ca[1], ca[2], 0}, b4[4] = {cb[0], cb[1], cb[2], 0};
            for (int i = 0; i < 3; ++i)
                color[i] = clampInt(cd[i] + (compareValue(a4, b4, stage.colorOp, i) ? (cc[i] & 255) : 0),
                                    -1024, 1023);
        }
        int alpha;
        if (stage.alphaOp <= GX_TEV_SUB)
        {
            alpha = combine(aa, ab, ac, ad, stage.alphaOp, stage.alphaBias, stage.alphaScale,
                            stage.alphaClamp != 0);
        }
        else
        {
            // Here the alpha slot carries the alpha arguments, so per-channel mode (channel 3)
            // compares alphas while packed modes still compare colour bytes.
            const int a4[4] = {ca[0], ca[1], ca[2], aa}, b4[4] = {cb[0], cb[1], cb[2], ab};
            alpha = clampInt(ad + (compareValue(a4, b4, stage.alphaOp, 3) ? ac : 0), -1024, 1023);
        }
        // Outputs are masked to 0..3. Colour is written before alpha, so when both target one
        // register, alpha only replaces element 3.
        const int co = stage.colorOut & 3, ao = stage.alphaOut & 3;
        for (int i = 0; i < 3; ++i)
            reg[co][i] = color[i];
        reg[ao][3] = alpha;
    }
    // Clamped to a byte whatever each stage's clamp setting was.
    int result[4];
    for (int i = 0; i < 4; ++i)
        result[i] = clampInt(reg[0][i], 0, 255);

    const bool pass0 = alphaCompare(t.alphaComp[0], result[3], t.alphaRef[0]);
    const bool pass1 = alphaCompare(t.alphaComp[1], result[3], t.alphaRef[1]);
    bool pass;
    // Any other op passes only when both comparisons agree.
    switch (t.alphaOp)
    {
    case GX_AOP_AND:
        pass = pass0 && pass1;
        break;
    case GX_AOP_OR:
        pass = pass0 || pass1;
        break;
    case GX_AOP_XOR:
        pass = pass0 != pass1;
        break;
    default:
        pass = pass0 == pass1;
        break;
    }
    // A rejected pixel skips fog and leaves out unwritten.
    if (!pass)
        return false;

    // Fog works on the clamped result after the alpha test.
    if (t.fogType != GX_FOG_NONE)
        applyFog(t, in.depth, in.viewZ, result);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(result[i]);
    return true;
}

} // namespace gx

using namespace gx;

namespace
{

// Every per-stage setter below silently ignores stages outside this range.
bool validStage(GXTevStageID stage)
{
    return stage >= 0 && stage < GX_MAX_TEVSTAGE;
}

} // namespace

void GXSetNumTevStages(uint8_t count)
{
    record("GXSetNumTevStages", "%u", count);
    // A count of 0 becomes 1 and anything above 16 becomes 16.
    submit(5, [count](sState& s) { s.tev.numStages = count < 1 ? 1 : count > 16 ? 16 : count; });
}

void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, uint32_t map, GXChannelID color)
{
    record("GXSetTevOrder", "%d, %d, %u, %d", stage, coord, map, color);
    submit(5,
           [=](sState& s)
           {
               if (!validStage(stage))
                   return;
               sTevStage& st = s.tev.stage[stage];
               st.texCoord = static_cast<uint8_t>(coord);
               // A map with the disable flag still routes the coordinate but reads no texture.
               st.texMap = static_cast<uint16_t>(
                   (map & GX_TEX_DISABLE) ? static_cast<uint32_t>(GX_TEXMAP_NULL) : map & 0xFF);
               // Stored as given. shadePixel reads colours only for GX_COLOR0A0 and GX_COLOR1A1.
               st.channel = static_cast<uint8_t>(color);
           });
}

void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d)
{
    record("GXSetTevColorIn", "%d, %d, %d, %d, %d", stage, a, b, c, d);
    submit(5,
           [=](sState& s)
           {
               if (!validStage(stage))
                   return;
               const uint8_t in[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                                      static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
               std::memcpy(s.tev.stage[stage].colorIn, in, 4);
           });
}

void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d)
{
    record("GXSetTevAlphaIn", "%d, %d, %d, %d, %d", stage, a, b, c, d);
    submit(5,
           [=](sState& s)
           {
               if (!validStage(stage))
                   return;
               const uint8_t in[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(b),
                                      static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
               std::memcpy(s.tev.stage[stage].alphaIn, in, 4);
           });
}

void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out)
{
    record("GXSetTevColorOp", "%d, %d, %d, %d, %u, %d", stage, op, bias, scale, clamp, out);
    submit(5,
           [=](sState& s)
           {
               if (!validStage(stage))
                   return;
               sTevStage& st = s.tev.stage[stage];
               st.colorOp = static_cast<uint8_t>(op);
               st.colorBias = static_cast<uint8_t>(bias);
               st.colorScale = static_cast<uint8_t>(scale);
               st.colorClamp = clamp;
               st.colorOut = static_cast<uint8_t>(out);
           });
}

void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp,
                     GXTevRegID out)
{
    record("GXSetTevAlphaOp", "%d, %d, %d, %d, %u, %d", stage, op, bias, scale, clamp, out);
    submit(5,
           [=](sState& s)
           {
               if (!validStage(stage))
                   return;
               sTevStage& st = s.tev.stage[stage];
               st.alphaOp = static_cast<uint8_t>(op);
               st.alphaBias = static_cast<uint8_t>(bias);
               st.alphaScale = static_cast<uint8_t>(scale);
               st.alphaClamp = clamp;
               st.alphaOut = static_cast<uint8_t>(out);
           });
}

void GXSetTevOp(GXTevStageID stage, GXTevMode mode)
{
    record("GXSetTevOp", "%d, %d", stage, mode);
    const cNestedCalls nested;
    // The previous stage's result stands in for the rasterized colour after stage 0.
    const GXTevColorArg carg = stage == GX_TEVSTAGE0 ? GX_CC_RASC : GX_CC_CPREV;
    const GXTevAlphaArg aarg = stage == GX_TEVSTAGE0 ? GX_CA_RASA : GX_CA_APREV;
    // Modulate interpolates zero to texture by the previous colour. Decal interpolates previous to
    // texture by texture alpha. Blend interpolates previous to one by texture. Replace passes the
    // texture. Any other mode passes the previous value through.
    switch (mode)
    {
    case GX_MODULATE:
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_TEXC, carg, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, aarg, GX_CA_ZERO);
        break;
    case GX_DECAL:
        GXSetTevColorIn(stage, carg, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, aarg);
        break;
    case GX_BLEND:
        GXSetTevColorIn(stage, carg, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_TEXA, aarg, GX_CA_ZERO);
        break;
    case GX_REPLACE:
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
        break;
    default:
        GXSetTevColorIn(stage, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, carg);
        GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, aarg);
        break;
    }
    // Every mode ends with add, no bias, scale 1, clamp, and output to the previous register.
    GXSetTevColorOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

void GXSetTevColor(GXTevRegID reg, GXColor color)
{
    record("GXSetTevColor", "%d, {%u, %u, %u, %u}", reg, color.r, color.g, color.b, color.a);
    submit(10,
           [=](sState& s)
           {
               const int16_t v[4] = {color.r, color.g, color.b, color.a};
               // Register index wraps with & 3. Byte values fit the signed 11-bit range unchanged.
               std::memcpy(s.tev.reg[reg & 3], v, sizeof v);
           });
}

void GXSetTevColorS10(GXTevRegID reg, GXColorS10 color)
{
    record("GXSetTevColorS10", "%d, {%d, %d, %d, %d}", reg, color.r, color.g, color.b, color.a);
    submit(10,
           [=](sState& s)
           {
               auto s11 = [](int16_t v) {
                   // Clamps to the signed 11-bit range: 1500 becomes 1023 and -2000 becomes -1024.
                   return static_cast<int16_t>(v < -1024 ? -1024 : v > 1023 ? 1023 : v);
               };
               const int16_t v[4] = {s11(color.r), s11(color.g), s11(color.b), s11(color.a)};
               std::memcpy(s.tev.reg[reg & 3], v, sizeof v);
           });
}

void GXSetTevKColor(GXTevKColorID id, GXColor color)
{
    record("GXSetTevKColor", "%d, {%u, %u, %u, %u}", id, color.r, color.g, color.b, color.a);
    submit(10,
           [=](sState& s)
           {
               const uint8_t v[4] = {color.r, color.g, color.b, color.a};
               // The konst index wraps with & 3, so it always stays within the four konst
               // registers.
               std::memcpy(s.tev.konst[id & 3], v, 4);
           });
}

void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel)
{
    record("GXSetTevKColorSel", "%d, %d", stage, sel);
    submit(5,
           [=](sState& s)
           {
               if (validStage(stage))
                   s.tev.stage[stage].kcsel = static_cast<uint8_t>(sel);
           });
}

void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel)
{
    record("GXSetTevKAlphaSel", "%d, %d", stage, sel);
    submit(5,
           [=](sState& s)
           {
               if (validStage(stage))
                   s.tev.stage[stage].kasel = static_cast<uint8_t>(sel);
           });
}

void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel rasSel, GXTevSwapSel texSel)
{
    record("GXSetTevSwapMode", "%d, %d, %d", stage, rasSel, texSel);
    submit(5,
           [=](sState& s)
           {
               if (!validStage(stage))
                   return;
               // Masked so both selections index one of the four swap tables.
               s.tev.stage[stage].rasSwap = static_cast<uint8_t>(rasSel & 3);
               s.tev.stage[stage].texSwap = static_cast<uint8_t>(texSel & 3);
           });
}

void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green, GXTevColorChan blue,
                           GXTevColorChan alpha)
{
    record("GXSetTevSwapModeTable", "%d, %d, %d, %d, %d", table, red, green, blue, alpha);
    submit(10,
           [=](sState& s)
           {
               // Each entry is masked to 0..3, so raw[swap[i]] and texel[swap[i]] in shadePixel
               // stay in bounds.
               const uint8_t v[4] = {static_cast<uint8_t>(red & 3), static_cast<uint8_t>(green & 3),
                                     static_cast<uint8_t>(blue & 3), static_cast<uint8_t>(alpha & 3)};
               std::memcpy(s.tev.swapTable[table & 3], v, 4);
           });
}

void GXSetTevDirect(GXTevStageID stage)
{
    record("GXSetTevDirect", "%d", stage);
    submit(5,
           [=](sState& s)
           {
               if (validStage(stage))
                   s.tev.stage[stage].indirect = false;
           });
}

void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format,
                      GXIndTexBiasSel biasSel, GXIndTexMtxID mtxSel, GXIndTexWrap wrapS, GXIndTexWrap wrapT,
                      GXBool addPrev, GXBool utcLod, GXIndTexAlphaSel alphaSel)
{
    record("GXSetTevIndirect", "%d, %d, %d, %d, %d, %d, %d, %u, %u, %d", stage, indStage, format, biasSel,
           mtxSel, wrapS, wrapT, addPrev, utcLod, alphaSel);
    submit(5,
           [=](sState& s)
           {
               if (!validStage(stage))
                   return;
               sTevStage& st = s.tev.stage[stage];
               st.indirect = true;
               // Masked to 0..3, but shadePixel only uses it when it is below numIndStages.
               st.indStage = static_cast<uint8_t>(indStage & 3);
               st.indFormat = static_cast<uint8_t>(format);
               st.indBias = static_cast<uint8_t>(biasSel);
               st.indMtx = static_cast<uint8_t>(mtxSel);
               st.indWrapS = static_cast<uint8_t>(wrapS);
               st.indWrapT = static_cast<uint8_t>(wrapT);
               st.indAddPrev = addPrev != 0;
               st.indUtcLod = utcLod != 0;
               st.indAlpha = static_cast<uint8_t>(alphaSel);
           });
}

void GXSetNumIndStages(uint8_t count)
{
    record("GXSetNumIndStages", "%u", count);
    // Capped at 4. A count of 0 turns off every indirect offset, because no stage index is below
    // it.
    submit(5, [count](sState& s) { s.tev.numIndStages = count > 4 ? 4 : count; });
}

void GXSetIndTexOrder(GXIndTexStageID indStage, GXTexCoordID coord, GXTexMapID map)
{
    record("GXSetIndTexOrder", "%d, %d, %d", indStage, coord, map);
    submit(5,
           [=](sState& s)
           {
               s.tev.indCoord[indStage & 3] = static_cast<uint8_t>(coord);
               s.tev.indMap[indStage & 3] = static_cast<uint8_t>(map);
           });
}

void GXSetIndTexCoordScale(GXIndTexStageID indStage, GXIndTexScale scaleS, GXIndTexScale scaleT)
{
    record("GXSetIndTexCoordScale", "%d, %d, %d", indStage, scaleS, scaleT);
    submit(5,
           [=](sState& s)
           {
               // Capped at 8, so the shift in shadePixel stays at most 1 << 8.
               s.tev.indScaleS[indStage & 3] = static_cast<uint8_t>(scaleS > 8 ? 8 : scaleS);
               s.tev.indScaleT[indStage & 3] = static_cast<uint8_t>(scaleT > 8 ? 8 : scaleT);
           });
}

void GXSetIndTexMtx(GXIndTexMtxID id, const float offset[2][3], int8_t scaleExp)
{
    record("GXSetIndTexMtx", "%d, {%g, %g, %g; %g, %g, %g}, %d", id, offset[0][0], offset[0][1], offset[0][2],
           offset[1][0], offset[1][1], offset[1][2], scaleExp);
    float m[2][3];
    // Copied into a local array, which the [=] lambda captures by value, so the caller's matrix
    // need not outlive the call.
    std::memcpy(m, offset, sizeof m);
    submit(15,
           [=](sState& s)
           {
               // An id whose low bits are 0 gives index -1 and is ignored.
               const int index = (id & 3) - 1;
               if (index < 0 || index > 2)
                   return;
               std::memcpy(s.tev.indMtx[index], m, sizeof m);
               s.tev.indMtxScale[index] = scaleExp;
           });
}

void GXSetAlphaCompare(GXCompare comp0, uint8_t ref0, GXAlphaOp op, GXCompare comp1, uint8_t ref1)
{
    record("GXSetAlphaCompare", "%d, %u, %d, %d, %u", comp0, ref0, op, comp1, ref1);
    submit(5,
           [=](sState& s)
           {
               // Both tests and the way they combine are stored together and applied after the
               // last stage in shadePixel.
               s.tev.alphaComp[0] = static_cast<uint8_t>(comp0);
               s.tev.alphaComp[1] = static_cast<uint8_t>(comp1);
               s.tev.alphaRef[0] = ref0;
               s.tev.alphaRef[1] = ref1;
               s.tev.alphaOp = static_cast<uint8_t>(op);
           });
}

void GXSetZCompLoc(GXBool beforeTex)
{
    record("GXSetZCompLoc", "%u", beforeTex);
    submit(5, [=](sState& s) { s.tev.zCompBeforeTex = beforeTex != 0; });
}

void GXSetFog(GXFogType type, float startZ, float endZ, float nearZ, float farZ, GXColor color)
{
    record("GXSetFog", "%d, %g, %g, %g, %g, {%u, %u, %u, %u}", type, startZ, endZ, nearZ, farZ, color.r,
           color.g, color.b, color.a);
    submit(20,
           [=](sState& s)
           {
               // shadePixel applies fog only when this type is not GX_FOG_NONE.
               s.tev.fogType = static_cast<uint8_t>(type);
               s.tev.fogStart = startZ;
               s.tev.fogEnd = endZ;
               s.tev.fogNear = nearZ;
               s.tev.fogFar = farZ;
               const uint8_t c[4] = {color.r, color.g, color.b, color.a};
               std::memcpy(s.tev.fogColor, c, 4);
           });
}
