// Transform and lighting: matrix memory, projection, viewport and scissor,
// culling, colour channels with up to eight lights, and texture coordinate
// generation.
#include <cmath>
#include <cstring>

#include "platform/gx/gx_internal.h"

namespace gx
{
namespace
{

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Multiplies a 3×4 row-major matrix by a homogeneous 4-vector and writes three results. m points
// at the first of three consecutive rows, so a row array such as posMtx can be addressed from any
// starting row.
void mul34(const float (*m)[4], const float in[4], float out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r][0] * in[0] + m[r][1] * in[1] + m[r][2] * in[2] + m[r][3] * in[3];
}

float dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// One colour or alpha channel: material colour times the lit ambient.
void lightChannel(const sState& s, int chan, int first, int count, const float eyePos[3],
                  const float eyeNrm[3], const sVertexIn& in, float* out)
{
    const sTransformState& xf = s.xf;
    const sChannel& c = xf.chan[chan];
    // Channels 0 and 1 are colours and 2 and 3 are alphas, so chan & 1 picks colour set 0 or 1 for
    // both: chan 2 reads set 0, chan 3 reads set 1.
    const int index = chan & 1;
    float mat[4], amb[4];
    // Only components first to first + count - 1 are filled and read, so the rest of mat, amb and
    // lit stay unset. Colour calls use 0..2 and alpha calls use 3.
    for (int i = first; i < first + count; ++i)
    {
        mat[i] = c.matSrc == GX_SRC_VTX ? in.clr[index][i] : xf.matColor[index][i];
        amb[i] = c.ambSrc == GX_SRC_VTX ? in.clr[index][i] : xf.ambColor[index][i];
    }
    // A channel without lighting outputs its material colour unchanged. That value is still in the
    // 0..255 range.
    if (!c.enable)
    {
        for (int i = first; i < first + count; ++i)
            out[i] = mat[i];
        return;
    }
    // Lighting is accumulated in 0..1 units, starting from the ambient colour scaled down by 255.
    float lit[4];
    for (int i = first; i < first + count; ++i)
        lit[i] = amb[i] / 255.0f;
    for (int l = 0; l < 8; ++l)
    {
        // Bits 0 to 7 of lightMask select the lights in xf.lights, so any higher bits have no
        // effect.
        if ((c.lightMask & (1u << l)) == 0)
            continue;
        const sLight& light = xf.lights[l];
        float toLight[3] = {light.pos[0] - eyePos[0], light.pos[1] - eyePos[1], light.pos[2] - eyePos[2]};
        const float dist2 = dot3(toLight, toLight);
        const float dist = std::sqrt(dist2);
        // When the vertex sits exactly at the light, the division is skipped and toLight stays a
        // zero vector, so nDotL becomes 0.
        if (dist > 0.0f)
            for (float& v : toLight)
                v /= dist;
        const float nDotL = dot3(eyeNrm, toLight);
        float diffuse = 1.0f;
        // With GX_DF_SIGN a back-facing light gives a negative diffuse term and darkens the
        // result. Any function other than sign or clamp leaves diffuse at 1.
        if (c.diffFn == GX_DF_SIGN)
            diffuse = nDotL;
        else if (c.diffFn == GX_DF_CLAMP)
            diffuse = nDotL > 0.0f ? nDotL : 0.0f;
        float attn = 1.0f;
        if (c.attnFn == GX_AF_SPOT)
        {
            // cosA is the cosine between the light's direction and the light-to-vertex direction.
            // It feeds the angle polynomial a, while k gives distance falloff. A k polynomial of
            // zero or less makes the light contribute nothing.
            const float cosA = -dot3(toLight, light.dir);
            float aAttn = light.a[0] + light.a[1] * cosA + light.a[2] * cosA * cosA;
            aAttn = aAttn > 0.0f ? aAttn : 0.0f;
            const float dAttn = light.k[0] + light.k[1] * dist + light.k[2] * dist2;
            attn = dAttn > 0.0f ? aAttn / dAttn : 0.0f;
        }
        else if (c.attnFn == GX_AF_SPEC)
        {
            // The specular mode uses light.dir as the half-angle vector. It evaluates both the a
            // and k polynomials in cosH rather than distance, and gives 0 when the surface faces
            // away from the light.
            float cosH = dot3(eyeNrm, light.dir);
            cosH = nDotL > 0.0f && cosH > 0.0f ? cosH : 0.0f;
            float aAttn = light.a[0] + light.a[1] * cosH + light.a[2] * cosH * cosH;
            aAttn = aAttn > 0.0f ? aAttn : 0.0f;
            const float dAttn = light.k[0] + light.k[1] * cosH + light.k[2] * cosH * cosH;
            attn = dAttn > 0.0f ? aAttn / dAttn : 0.0f;
        }
        for (int i = first; i < first + count; ++i)
            lit[i] += light.color[i] / 255.0f * diffuse * attn;
    }
    // Worked example: ambient 51 gives 0.2, and one light of 204 with diffuse 0.5 and attn 1 adds
    // 0.4, for lit 0.6. A material of 200 then gives 120. Sums above 1 clamp, so the material
    // colour is the ceiling.
    for (int i = first; i < first + count; ++i)
        out[i] = mat[i] * clamp01(lit[i]);
}

const float kIdentityRows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

} // namespace

// Takes one decoded vertex to clip space and fills its lit colours and its texture coordinates. It
// reads only sState, and runDrawCommands calls it once per vertex before assembling the primitive.
void transformVertex(const sState& s, const sVertexIn& in, sVertexOut& out)
{
    const sTransformState& xf = s.xf;
    // The per-vertex matrix index overrides the current matrix only when the descriptor carries
    // it. The index wraps to 0..63.
    const uint32_t m = (s.vtx.desc[GX_VA_PNMTXIDX] != GX_NONE ? in.pnMtx : xf.currentPosMtx) % 64;
    const float pos[4] = {in.pos[0], in.pos[1], in.pos[2], 1.0f};
    float eye[3];
    // A position matrix takes three rows starting at m, so only m up to 61 fits. Indices 62 and 63
    // transform by identity.
    mul34(m <= 61 ? &xf.posMtx[m] : kIdentityRows, pos, eye);
    // Normal matrices are chosen by m / 3 wrapped to ten slots of three rows. For example, m = 6
    // uses slot 2 (rows 6..8), matching where GXLoadNrmMtxImm stores id 6.
    const float(*n)[3] = &xf.nrmMtx[(m / 3) % 10 * 3];
    float eyeNrm[3];
    for (int r = 0; r < 3; ++r)
        eyeNrm[r] = n[r][0] * in.nrm[0] + n[r][1] * in.nrm[1] + n[r][2] * in.nrm[2];

    const float* p = xf.projection;
    // Perspective is stored as type 0, the same mapping GXSetProjectionv uses. Here p[2] and p[4]
    // scale eye z, while for orthographic they are plain offsets.
    if (p[0] == 0.0f) // perspective
    {
        out.clip[0] = p[1] * eye[0] + p[2] * eye[2];
        out.clip[1] = p[3] * eye[1] + p[4] * eye[2];
        out.clip[2] = p[5] * eye[2] + p[6];
        // w is the negated eye z, so points in front of the camera have negative eye z and
        // positive w.
        out.clip[3] = -eye[2];
    }
    else
    {
        out.clip[0] = p[1] * eye[0] + p[2];
        out.clip[1] = p[3] * eye[1] + p[4];
        out.clip[2] = p[5] * eye[2] + p[6];
        out.clip[3] = 1.0f;
    }

    for (int c = 0; c < 2; ++c)
    {
        if (c < xf.numChans)
        {
            // Colour c takes RGB from channel c and alpha from channel c + 2, both written into
            // the same out.clr[c].
            lightChannel(s, c, 0, 3, eye, eyeNrm, in, out.clr[c]);
            lightChannel(s, c + 2, 3, 1, eye, eyeNrm, in, out.clr[c]);
        }
        else
        {
            // Channels beyond numChans come out as transparent black. They are still written so
            // that a texture generator reading them gets defined values.
            out.clr[c][0] = out.clr[c][1] = out.clr[c][2] = out.clr[c][3] = 0.0f;
        }
    }

    for (int g = 0; g < xf.numTexGens && g < 8; ++g)
    {
        const sTexGen& gen = xf.texGen[g];
        // Defaults of (0, 0, 1, 1) fill the components a source does not supply. A two-component
        // texture source, for example, keeps z = 1 and w = 1.
        float src[4] = {0, 0, 1, 1};
        if (gen.src == GX_TG_POS)
            std::memcpy(src, in.pos, 3 * sizeof(float));
        else if (gen.src >= GX_TG_NRM && gen.src <= GX_TG_TANGENT)
            std::memcpy(src, in.nrm + 3 * (gen.src - GX_TG_NRM), 3 * sizeof(float));
        else if (gen.src >= GX_TG_TEX0 && gen.src <= GX_TG_TEX7)
            std::memcpy(src, in.tex[gen.src - GX_TG_TEX0], 2 * sizeof(float));
        else if (gen.src >= GX_TG_COLOR0 && gen.src <= GX_TG_COLOR1)
        {
            // Lit colours are in 0..255, so they are scaled to 0..1 before being used as
            // coordinates.
            src[0] = out.clr[gen.src - GX_TG_COLOR0][0] / 255.0f;
            src[1] = out.clr[gen.src - GX_TG_COLOR0][1] / 255.0f;
        }
        else if (gen.src >= GX_TG_TEXCOORD0 && gen.src <= GX_TG_TEXCOORD6)
        {
            const int from = gen.src - GX_TG_TEXCOORD0;
            // Only an earlier generator's output can be read. A source at or after g keeps the
            // default (0, 0, 1).
            if (from < g)
                std::memcpy(src, out.tex[from], 2 * sizeof(float));
        }
        float* t = out.tex[g];
        if (gen.func == GX_TG_MTX2x4 || gen.func == GX_TG_MTX3x4)
        {
            // A per-vertex texture matrix index from the descriptor overrides the one set by the
            // generator. Indices 62 and above fall back to identity, as for positions.
            uint32_t mtx = s.vtx.desc[GX_VA_TEX0MTXIDX + g] != GX_NONE ? in.texMtx[g] : gen.mtx;
            const float(*rows)[4] = mtx < 62 ? &xf.posMtx[mtx] : kIdentityRows;
            mul34(rows, src, t);
            if (gen.func == GX_TG_MTX2x4)
                t[2] = 1.0f;
        }
        else
        {
            // Bump-map and colour generators pass their source through.
            t[0] = src[0];
            t[1] = src[1];
            t[2] = 1.0f;
        }
        // Normalisation runs after the matrix and before the post-transform, and a zero-length
        // result is left as is.
        if (gen.normalize)
        {
            const float len = std::sqrt(dot3(t, t));
            if (len > 0.0f)
                for (int i = 0; i < 3; ++i)
                    t[i] /= len;
        }
        // Post-transform matrices live in their own array indexed from GX_PTTEXMTX0.
        // GX_PTIDENTITY, or any value outside that range, skips this step.
        if (gen.postMtx != GX_PTIDENTITY && gen.postMtx >= GX_PTTEXMTX0 && gen.postMtx < GX_PTIDENTITY)
        {
            const float in4[4] = {t[0], t[1], t[2], 1.0f};
            mul34(&xf.postMtx[gen.postMtx - GX_PTTEXMTX0], in4, t);
        }
    }
}

} // namespace gx

using namespace gx;

void GXLoadPosMtxImm(const Mtx mtx, uint32_t id)
{
    record("GXLoadPosMtxImm", "{%g, %g, %g, %g; %g, %g, %g, %g; %g, %g, %g, %g}, %u", mtx[0][0], mtx[0][1],
           mtx[0][2], mtx[0][3], mtx[1][0], mtx[1][1], mtx[1][2], mtx[1][3], mtx[2][0], mtx[2][1], mtx[2][2],
           mtx[2][3], id);
    // The matrix is copied into the lambda by value, so the caller's matrix may change once this
    // returns.
    float copy[3][4];
    std::memcpy(copy, mtx, sizeof copy);
    submit(53,
           [copy, id](sState& s)
           {
               // Three rows must fit within the 64 rows. An id of 62 or 63 leaves the matrix
               // memory untouched.
               if (id + 3 <= 64)
                   std::memcpy(&s.xf.posMtx[id], copy, sizeof copy);
           });
}

void GXLoadNrmMtxImm(const Mtx mtx, uint32_t id)
{
    record("GXLoadNrmMtxImm", "{%g, %g, %g; %g, %g, %g; %g, %g, %g}, %u", mtx[0][0], mtx[0][1], mtx[0][2],
           mtx[1][0], mtx[1][1], mtx[1][2], mtx[2][0], mtx[2][1], mtx[2][2], id);
    float copy[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            copy[r][c] = mtx[r][c];
    submit(41,
           [copy, id](sState& s)
           {
               // The normal matrix goes to slot (id / 3) % 10, the same mapping transformVertex
               // uses. For example, id 30 lands in slot 0.
               const uint32_t slot = (id / 3) % 10;
               std::memcpy(&s.xf.nrmMtx[slot * 3], copy, sizeof copy);
           });
}

void GXSetCurrentMtx(uint32_t id)
{
    record("GXSetCurrentMtx", "%u", id);
    submit(5, [id](sState& s) { s.xf.currentPosMtx = id; });
}

void GXLoadTexMtxImm(const Mtx mtx, uint32_t id, GXTexMtxType type)
{
    record("GXLoadTexMtxImm", "{%g, %g, %g, %g; %g, %g, %g, %g; %g, %g, %g, %g}, %u, %d", mtx[0][0],
           mtx[0][1], mtx[0][2], mtx[0][3], mtx[1][0], mtx[1][1], mtx[1][2], mtx[1][3],
           type == GX_MTX3x4 ? mtx[2][0] : 0.0f, type == GX_MTX3x4 ? mtx[2][1] : 0.0f,
           type == GX_MTX3x4 ? mtx[2][2] : 0.0f, type == GX_MTX3x4 ? mtx[2][3] : 0.0f, id, type);
    float copy[3][4] = {};
    // A 2×4 matrix supplies two rows; the third stays zero apart from the entry set below.
    std::memcpy(copy, mtx, (type == GX_MTX3x4 ? 3 : 2) * sizeof copy[0]);
    if (type != GX_MTX3x4)
        copy[2][2] = 1.0f; // a 2×4 matrix leaves q at 1
    submit(53,
           [copy, id](sState& s)
           {
               // Ids in the post-transform range go to postMtx. Anything else is treated as a
               // position-memory row and must leave room for three rows.
               if (id >= GX_PTTEXMTX0 && id < GX_PTIDENTITY)
                   std::memcpy(&s.xf.postMtx[id - GX_PTTEXMTX0], copy, sizeof copy);
               else if (id + 3 <= 64)
                   std::memcpy(&s.xf.posMtx[id], copy, sizeof copy);
           });
}

void GXSetProjection(const Mtx44 mtx, GXProjectionType type)
{
    float p[7];
    // Packs the projection into seven floats: the type, then the scale and offset pairs for x and
    // y, then z scale and z offset. transformVertex reads this layout directly.
    p[0] = static_cast<float>(type);
    p[1] = mtx[0][0];
    p[3] = mtx[1][1];
    p[5] = mtx[2][2];
    p[6] = mtx[2][3];
    // Perspective offsets come from column 2, which multiplies eye z. Orthographic offsets come
    // from column 3, the constant term.
    if (type == GX_PERSPECTIVE)
    {
        p[2] = mtx[0][2];
        p[4] = mtx[1][2];
    }
    else
    {
        p[2] = mtx[0][3];
        p[4] = mtx[1][3];
    }
    record("GXSetProjection", "{%g, %g, %g, %g, %g, %g}, %d", p[1], p[2], p[3], p[4], p[5], p[6], type);
    // gShadow is written on the calling side so that GXGetProjectionv returns the same seven
    // values without reading sState.
    std::memcpy(gShadow.projection, p, sizeof p);
    submit(33,
           [p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3], p4 = p[4], p5 = p[5], p6 = p[6]](sState& s)
           {
               const float v[7] = {p0, p1, p2, p3, p4, p5, p6};
               std::memcpy(s.xf.projection, v, sizeof v);
           });
}

void GXSetProjectionv(const float* p)
{
    record("GXSetProjectionv", "{%g, %g, %g, %g, %g, %g, %g}", p[0], p[1], p[2], p[3], p[4], p[5], p[6]);
    const cNestedCalls nested;
    Mtx44 m = {};
    m[0][0] = p[1];
    m[1][1] = p[3];
    m[2][2] = p[5];
    m[2][3] = p[6];
    // Rebuilds a 4×4 matrix from the packed form and goes through GXSetProjection, so both entry
    // points store identical packing. Any nonzero type value is read as orthographic.
    const GXProjectionType type = p[0] == 0.0f ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC;
    if (type == GX_PERSPECTIVE)
    {
        m[0][2] = p[2];
        m[1][2] = p[4];
    }
    else
    {
        m[0][3] = p[2];
        m[1][3] = p[4];
    }
    GXSetProjection(m, type);
}

void GXGetProjectionv(float* p)
{
    std::memcpy(p, gShadow.projection, sizeof gShadow.projection);
}

namespace
{

void setViewport(float left, float top, float width, float height, float nearZ, float farZ)
{
    const float shadow[6] = {left, top, width, height, nearZ, farZ};
    std::memcpy(gShadow.viewport, shadow, sizeof shadow);
    submit(33,
           [=](sState& s)
           {
               const float v[6] = {left, top, width, height, nearZ, farZ};
               std::memcpy(s.xf.viewport, v, sizeof v);
           });
}

} // namespace

void GXSetViewportJitter(float left, float top, float width, float height, float nearZ, float farZ,
                         uint32_t field)
{
    record("GXSetViewportJitter", "%g, %g, %g, %g, %g, %g, %u", left, top, width, height, nearZ, farZ, field);
    // Field 0 moves the viewport up half a line; any other field value uses top as given.
    setViewport(left, field == 0 ? top - 0.5f : top, width, height, nearZ, farZ);
}

void GXSetViewport(float left, float top, float width, float height, float nearZ, float farZ)
{
    record("GXSetViewport", "%g, %g, %g, %g, %g, %g", left, top, width, height, nearZ, farZ);
    setViewport(left, top, width, height, nearZ, farZ);
}

void GXGetViewportv(float* viewport)
{
    std::memcpy(viewport, gShadow.viewport, sizeof gShadow.viewport);
}

void GXSetScissor(uint32_t left, uint32_t top, uint32_t width, uint32_t height)
{
    record("GXSetScissor", "%u, %u, %u, %u", left, top, width, height);
    const uint32_t shadow[4] = {left, top, width, height};
    std::memcpy(gShadow.scissor, shadow, sizeof shadow);
    submit(10,
           [=](sState& s)
           {
               s.xf.scissor[0] = left;
               s.xf.scissor[1] = top;
               s.xf.scissor[2] = width;
               s.xf.scissor[3] = height;
           });
}

void GXGetScissor(uint32_t* left, uint32_t* top, uint32_t* width, uint32_t* height)
{
    *left = gShadow.scissor[0];
    *top = gShadow.scissor[1];
    *width = gShadow.scissor[2];
    *height = gShadow.scissor[3];
}

void GXSetScissorBoxOffset(int32_t xOffset, int32_t yOffset)
{
    record("GXSetScissorBoxOffset", "%d, %d", xOffset, yOffset);
    submit(5,
           [=](sState& s)
           {
               s.xf.scissorOffset[0] = xOffset;
               s.xf.scissorOffset[1] = yOffset;
           });
}

void GXSetCullMode(GXCullMode mode)
{
    record("GXSetCullMode", "%d", mode);
    // Only the low two bits of the mode are kept, and the shadow copy holds the same masked value.
    gShadow.cullMode = static_cast<uint8_t>(mode & 3);
    submit(5, [mode](sState& s) { s.xf.cullMode = static_cast<uint8_t>(mode & 3); });
}

void GXGetCullMode(GXCullMode* mode)
{
    *mode = static_cast<GXCullMode>(gShadow.cullMode);
}

void GXSetNumChans(uint8_t count)
{
    record("GXSetNumChans", "%u", count);
    // Counts above 2 clamp to 2. transformVertex zeroes every channel at or beyond this count.
    submit(5, [count](sState& s) { s.xf.numChans = count > 2 ? 2 : count; });
}

void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, uint32_t lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn)
{
    record("GXSetChanCtrl", "%d, %u, %d, %d, 0x%x, %d, %d", chan, enable, ambSrc, matSrc, lightMask, diffFn,
           attnFn);
    submit(5,
           [=](sState& s)
           {
               const sChannel c{enable != 0, static_cast<uint8_t>(ambSrc), static_cast<uint8_t>(matSrc),
                                lightMask,   static_cast<uint8_t>(diffFn), static_cast<uint8_t>(attnFn)};
               switch (chan)
               {
               case GX_COLOR0:
               case GX_COLOR1:
               case GX_ALPHA0:
               case GX_ALPHA1:
                   s.xf.chan[chan] = c;
                   break;
               // The combined ids write both the colour entry and its alpha entry, channels 0 and
               // 2 or 1 and 3. Unknown ids change nothing.
               case GX_COLOR0A0:
                   s.xf.chan[0] = s.xf.chan[2] = c;
                   break;
               case GX_COLOR1A1:
                   s.xf.chan[1] = s.xf.chan[3] = c;
                   break;
               default:
                   break;
               }
           });
}

namespace
{

void setChanColor(uint8_t (*target)[4], GXChannelID chan, GXColor color)
{
    const uint8_t rgba[4] = {color.r, color.g, color.b, color.a};
    // Selects set 0 or 1 and which components to touch. For example, GX_ALPHA1 writes only
    // target[1][3], and GX_COLOR0A0 writes all four of set 0.
    const int index = (chan == GX_COLOR1 || chan == GX_ALPHA1 || chan == GX_COLOR1A1) ? 1 : 0;
    const bool rgb = chan != GX_ALPHA0 && chan != GX_ALPHA1;
    const bool alpha = chan != GX_COLOR0 && chan != GX_COLOR1;
    for (int i = 0; i < 4; ++i)
        if ((i < 3 && rgb) || (i == 3 && alpha))
            target[index][i] = rgba[i];
}

} // namespace

void GXSetChanAmbColor(GXChannelID chan, GXColor color)
{
    record("GXSetChanAmbColor", "%d, {%u, %u, %u, %u}", chan, color.r, color.g, color.b, color.a);
    submit(5, [=](sState& s) { setChanColor(s.xf.ambColor, chan, color); });
}

void GXSetChanMatColor(GXChannelID chan, GXColor color)
{
    record("GXSetChanMatColor", "%d, {%u, %u, %u, %u}", chan, color.r, color.g, color.b, color.a);
    submit(5, [=](sState& s) { setChanColor(s.xf.matColor, chan, color); });
}

void GXInitLightColor(GXLightObj* light, GXColor color)
{
    record("GXInitLightColor", "%p, {%u, %u, %u, %u}", static_cast<void*>(light), color.r, color.g, color.b,
           color.a);
    // The light-object setters only fill the caller's GXLightObj. Nothing reaches sState until
    // GXLoadLightObjImm.
    light->color = color;
}

void GXInitLightPos(GXLightObj* light, float x, float y, float z)
{
    record("GXInitLightPos", "%p, %g, %g, %g", static_cast<void*>(light), x, y, z);
    light->pos[0] = x;
    light->pos[1] = y;
    light->pos[2] = z;
}

void GXInitLightDir(GXLightObj* light, float nx, float ny, float nz)
{
    record("GXInitLightDir", "%p, %g, %g, %g", static_cast<void*>(light), nx, ny, nz);
    light->dir[0] = nx;
    light->dir[1] = ny;
    light->dir[2] = nz;
}

void GXInitLightAttn(GXLightObj* light, float a0, float a1, float a2, float k0, float k1, float k2)
{
    record("GXInitLightAttn", "%p, %g, %g, %g, %g, %g, %g", static_cast<void*>(light), a0, a1, a2, k0, k1,
           k2);
    light->a[0] = a0;
    light->a[1] = a1;
    light->a[2] = a2;
    light->k[0] = k0;
    light->k[1] = k1;
    light->k[2] = k2;
}

void GXInitLightAttnA(GXLightObj* light, float a0, float a1, float a2)
{
    record("GXInitLightAttnA", "%p, %g, %g, %g", static_cast<void*>(light), a0, a1, a2);
    light->a[0] = a0;
    light->a[1] = a1;
    light->a[2] = a2;
}

void GXInitLightAttnK(GXLightObj* light, float k0, float k1, float k2)
{
    record("GXInitLightAttnK", "%p, %g, %g, %g", static_cast<void*>(light), k0, k1, k2);
    light->k[0] = k0;
    light->k[1] = k1;
    light->k[2] = k2;
}

void GXInitSpecularDirHA(GXLightObj* light, float nx, float ny, float nz, float hx, float hy, float hz)
{
    record("GXInitSpecularDirHA", "%p, %g, %g, %g, %g, %g, %g", static_cast<void*>(light), nx, ny, nz, hx, hy,
           hz);
    // The light sits far away against its direction; the half-angle vector
    // takes the place of the spot direction.
    const float far = 1.0e18f;
    // With the position this far out, toLight for any nearby vertex is close to the negated
    // direction after normalising.
    light->pos[0] = -nx * far;
    light->pos[1] = -ny * far;
    light->pos[2] = -nz * far;
    light->dir[0] = hx;
    light->dir[1] = hy;
    light->dir[2] = hz;
}

void GXLoadLightObjImm(const GXLightObj* light, GXLightID id)
{
    record("GXLoadLightObjImm", "%p, 0x%x", static_cast<const void*>(light), id);
    sLight l;
    l.color[0] = light->color.r;
    l.color[1] = light->color.g;
    l.color[2] = light->color.b;
    l.color[3] = light->color.a;
    std::memcpy(l.pos, light->pos, sizeof l.pos);
    std::memcpy(l.dir, light->dir, sizeof l.dir);
    std::memcpy(l.a, light->a, sizeof l.a);
    std::memcpy(l.k, light->k, sizeof l.k);
    // The lowest set bit of id picks the slot, so an id with several bits, such as 0x6, loads only
    // slot 1.
    int slot = 0;
    while (slot < 8 && (static_cast<uint32_t>(id) & (1u << slot)) == 0)
        ++slot;
    // An id with none of its low eight bits set loads nothing.
    if (slot == 8)
        return;
    submit(69, [l, slot](sState& s) { s.xf.lights[slot] = l; });
}

void GXSetNumTexGens(uint8_t count)
{
    record("GXSetNumTexGens", "%u", count);
    // Counts above 8 clamp to 8, the size of the generator table.
    submit(5, [count](sState& s) { s.xf.numTexGens = count > 8 ? 8 : count; });
}

void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, uint32_t mtx, GXBool normalize,
                       uint32_t postMtx)
{
    record("GXSetTexCoordGen2", "%d, %d, %d, %u, %u, %u", dst, func, src, mtx, normalize, postMtx);
    submit(10,
           [=](sState& s)
           {
               // A destination outside the texture coordinate range is ignored, and the stored
               // generator stays as it was.
               if (dst < 0 || dst >= GX_MAX_TEXCOORD)
                   return;
               s.xf.texGen[dst] = {static_cast<uint8_t>(func), static_cast<uint8_t>(src), mtx, normalize != 0,
                                   postMtx};
           });
}

void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, uint32_t mtx)
{
    record("GXSetTexCoordGen", "%d, %d, %d, %u", dst, func, src, mtx);
    const cNestedCalls nested;
    // Uses no normalisation and the identity post-transform, so the output is the generator's own
    // matrix result.
    GXSetTexCoordGen2(dst, func, src, mtx, GX_FALSE, GX_PTIDENTITY);
}
