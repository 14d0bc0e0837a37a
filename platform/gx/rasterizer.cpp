// Set-up and rasterizing: clipping in clip space, the viewport, culling, and
// triangles scanned with fixed-point edge functions (four sub-pixel bits,
// pixel centres sampled, top-left fill rule). Colours and texture
// coordinates are interpolated perspective-correct; depth linearly in screen
// space.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gx/gx_internal.h"

namespace gx
{
namespace
{

constexpr int kMaxVaryings = 2 + 8 + 24;
constexpr float kGuardBand = 4.0f;

// What a primitive interpolates, fixed by beginPrimitive.
struct sLayout
{
    int numColors = 0;
    int numTex = 0;
    int count = 0; // varyings: 1/w, depth, colours, texture coordinates
};

sLayout sPrim;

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
    float z = d * 16777215.0f;
    z = z < 0.0f ? 0.0f : z > 16777215.0f ? 16777215.0f : z;
    return static_cast<uint32_t>(z);
}

// Level-of-detail scale per texture coordinate: log2 of the larger screen
// derivative of (s, t), taken once per triangle.
void triangleLod(const sScreenVertex* v[3], float lod[8])
{
    const float x1 = v[1]->x - v[0]->x, y1 = v[1]->y - v[0]->y;
    const float x2 = v[2]->x - v[0]->x, y2 = v[2]->y - v[0]->y;
    const float det = x1 * y2 - x2 * y1;
    const int base = 2 + 4 * sPrim.numColors;
    for (int t = 0; t < sPrim.numTex; ++t)
    {
        float st[3][2];
        for (int i = 0; i < 3; ++i)
        {
            const float* a = v[i]->v + base + 3 * t;
            const float q = a[2] != 0.0f ? a[2] : 1e-20f;
            st[i][0] = a[0] / q;
            st[i][1] = a[1] / q;
        }
        float rho = 0.0f;
        if (det != 0.0f)
        {
            float dx2 = 0.0f, dy2 = 0.0f;
            for (int c = 0; c < 2; ++c)
            {
                const float f1 = st[1][c] - st[0][c], f2 = st[2][c] - st[0][c];
                const float ddx = (f1 * y2 - f2 * y1) / det;
                const float ddy = (f2 * x1 - f1 * x2) / det;
                dx2 += ddx * ddx;
                dy2 += ddy * ddy;
            }
            rho = std::sqrt(dx2 > dy2 ? dx2 : dy2);
        }
        lod[t] = rho > 0.0f ? std::log2(rho) : -100.0f;
    }
}

void shadeAt(sState& s, int x, int y, const float* v, const float lod[8])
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
        const float q = a[2] * w;
        const float invQ = q != 0.0f ? 1.0f / q : 0.0f;
        in.tex[t][0] = a[0] * w * invQ;
        in.tex[t][1] = a[1] * w * invQ;
        in.lod[t] = lod[t];
    }
    in.depth = v[1];
    in.viewZ = w;
    uint8_t rgba[4];
    if (!shadePixel(s, in, rgba))
        return;
    if (zTest && !s.tev.zCompBeforeTex && !depthTest(s, ex, ey, z))
        return;
    writePixel(s, ex, ey, rgba, z);
}

void rasterTriangle(sState& s, const sScreenVertex* a, const sScreenVertex* b, const sScreenVertex* c)
{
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

    int64_t stepX[3], stepY[3], rowStart[3];
    int bias[3];
    for (int e = 0; e < 3; ++e)
    {
        const int f = (e + 1) % 3;
        const int64_t dx = X[f] - X[e], dy = Y[f] - Y[e];
        stepX[e] = -dy * 16;
        stepY[e] = dx * 16;
        bias[e] = (dy == 0 && dx > 0) || dy < 0 ? 0 : -1;
        rowStart[e] = dx * (int64_t{y0} * 16 + 8 - Y[e]) - dy * (int64_t{x0} * 16 + 8 - X[e]);
    }

    // Attribute planes over the snapped vertex positions.
    const float fx0 = static_cast<float>(X[0]) / 16.0f, fy0 = static_cast<float>(Y[0]) / 16.0f;
    const float x10 = static_cast<float>(X[1] - X[0]) / 16.0f, y10 = static_cast<float>(Y[1] - Y[0]) / 16.0f;
    const float x20 = static_cast<float>(X[2] - X[0]) / 16.0f, y20 = static_cast<float>(Y[2] - Y[0]) / 16.0f;
    const float det = x10 * y20 - x20 * y10;
    const int n = sPrim.count;
    float ddx[kMaxVaryings], ddy[kMaxVaryings], row[kMaxVaryings];
    const float startX = static_cast<float>(x0) + 0.5f - fx0;
    const float startY = static_cast<float>(y0) + 0.5f - fy0;
    for (int i = 0; i < n; ++i)
    {
        const float f1 = v[1]->v[i] - v[0]->v[i], f2 = v[2]->v[i] - v[0]->v[i];
        ddx[i] = (f1 * y20 - f2 * y10) / det;
        ddy[i] = (f2 * x10 - f1 * x20) / det;
        row[i] = v[0]->v[i] + ddx[i] * startX + ddy[i] * startY;
    }
    float lod[8];
    triangleLod(v, lod);

    float cur[kMaxVaryings];
    for (int y = y0; y < y1; ++y)
    {
        int64_t e0 = rowStart[0], e1 = rowStart[1], e2 = rowStart[2];
        std::memcpy(cur, row, sizeof(float) * static_cast<size_t>(n));
        for (int x = x0; x < x1; ++x)
        {
            if (((e0 + bias[0]) | (e1 + bias[1]) | (e2 + bias[2])) >= 0)
                shadeAt(s, x, y, cur, lod);
            e0 += stepX[0];
            e1 += stepX[1];
            e2 += stepX[2];
            for (int i = 0; i < n; ++i)
                cur[i] += ddx[i];
        }
        for (int e = 0; e < 3; ++e)
            rowStart[e] += stepY[e];
        for (int i = 0; i < n; ++i)
            row[i] += ddy[i];
    }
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

} // namespace

void beginPrimitive(sState& s)
{
    prepareTextures(s);
    sPrim.numColors = s.xf.numChans;
    sPrim.numTex = s.xf.numTexGens;
    sPrim.count = 2 + 4 * sPrim.numColors + 3 * sPrim.numTex;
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
    const float dx = q.x - p.x, dy = q.y - p.y;
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    const float lod[8] = {0, 0, 0, 0, 0, 0, 0, 0};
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
    const float lod[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    shadeAt(s, x, y, p.v, lod);
}

} // namespace gx
