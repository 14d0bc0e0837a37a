// The rasterizer's fast paths against the general stage loop and pixel
// engine, forced by the test-only switch: a table of the configurations the
// game draws (movie frames, backdrop pictures, fogged and depth-tested
// models, models facing the camera, added particles, untextured shapes) and
// their neighbours, each a few random triangles and upright quads, or quads
// of the texture's own size in pixels, drawn both ways over the same frame;
// every colour and depth value must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_internal.h"
#include "platform/gx/mtx.h"
#include "tests/platform/gx/gx_test_support.h"

namespace
{

enum eFastPathShapes
{
    kRandomShapes,
    // Upright quads one texel per pixel, as movie frames are drawn: texel
    // centres on pixel centres, or the quad or the coordinate a fraction
    // off, the coordinate running backwards, or past the texture's edge.
    kTexelPerPixel,
    // Perspective triangles and quads each at one depth (1/w and a flat
    // colour the same at every pixel): large ones turned any way, sprites
    // of a few pixels, and coordinates running past 2^23 texels.
    kLevelShapes,
    // Perspective triangles at varying depths whose s runs across 2^23
    // texels.
    kFarCoordinates,
};

struct sFastPathCase
{
    const char* name;
    bool perspective = false;
    int texW = 0, texH = 0; // 0: untextured
    GXTexFmt format = GX_TF_RGBA8;
    eFastPathShapes shapes = kRandomShapes;
    GXTexWrapMode wrapS = GX_CLAMP, wrapT = GX_CLAMP;
    GXTexFilter filter = GX_LINEAR;
    GXTevMode tev = GX_MODULATE;
    GXChannelID channel = GX_COLOR0A0;
    uint8_t numChans = 1;
    bool flat = true; // one colour per shape
    bool blend = false;
    // With blend: by source alpha, or added (destination GX_BL_ONE) by the
    // source's alpha or whole (source GX_BL_ONE).
    GXBlendFactor blendSrc = GX_BL_SRCALPHA;
    GXBlendFactor blendDst = GX_BL_INVSRCALPHA;
    bool depth = false;
    GXCompare zFunc = GX_LEQUAL;
    bool zUpdate = true;
    bool zBeforeTex = false;
    GXCompare alphaFunc = GX_ALWAYS;
    uint8_t alphaRef = 0;
    GXFogType fog = GX_FOG_NONE;
};

const sFastPathCase kFastPathCases[] = {
    {.name = "movieFrame",
     .texW = 80,
     .texH = 56,
     .tev = GX_REPLACE,
     .channel = GX_COLOR_NULL,
     .numChans = 0},
    {.name = "movieFrameTexelPerPixel",
     .texW = 640,
     .texH = 448,
     .format = GX_TF_RGB565,
     .shapes = kTexelPerPixel,
     .tev = GX_REPLACE,
     .channel = GX_COLOR_NULL,
     .numChans = 0},
    {.name = "oddSizeTexelPerPixel",
     .texW = 101,
     .texH = 67,
     .format = GX_TF_RGB565,
     .shapes = kTexelPerPixel,
     .tev = GX_REPLACE,
     .channel = GX_COLOR_NULL,
     .numChans = 0},
    {.name = "texelPerPixelRepeatModulated",
     .texW = 101,
     .texH = 67,
     .shapes = kTexelPerPixel,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .blend = true},
    {.name = "texelPerPixelMirrorAlphaTested",
     .texW = 64,
     .texH = 100,
     .shapes = kTexelPerPixel,
     .wrapS = GX_MIRROR,
     .wrapT = GX_MIRROR,
     .tev = GX_REPLACE,
     .channel = GX_COLOR_NULL,
     .numChans = 0,
     .alphaFunc = GX_GREATER,
     .alphaRef = 127},
    {.name = "texelPerPixelBlended",
     .texW = 90,
     .texH = 70,
     .shapes = kTexelPerPixel,
     .tev = GX_REPLACE,
     .blend = true},
    {.name = "wideTextureSqueezed", .texW = 512, .texH = 16, .tev = GX_REPLACE},
    {.name = "movieNearest",
     .texW = 80,
     .texH = 56,
     .filter = GX_NEAR,
     .tev = GX_REPLACE,
     .channel = GX_COLOR_NULL,
     .numChans = 0},
    {.name = "backdrop",
     .texW = 128,
     .texH = 128,
     .blend = true,
     .depth = true,
     .zFunc = GX_ALWAYS,
     .zUpdate = false,
     .alphaFunc = GX_GREATER,
     .alphaRef = 127},
    {.name = "mirroredOddSizes",
     .texW = 24,
     .texH = 12,
     .wrapS = GX_MIRROR,
     .wrapT = GX_REPEAT,
     .blend = true},
    {.name = "noChannelReadsZero", .texW = 16, .texH = 16, .channel = GX_COLOR_NULL},
    {.name = "channelThePrimitiveLacks", .texW = 16, .texH = 16, .numChans = 0},
    {.name = "vertexColoursOverClamp", .texW = 32, .texH = 8, .flat = false, .blend = true},
    {.name = "modelDepthTested",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .flat = false,
     .depth = true},
    // Upright quads face the camera: 1/w and the flat colour are the same
    // at every pixel (a field seen straight on).
    {.name = "levelModelDepthTested",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .depth = true},
    {.name = "levelModelFoggedBlended",
     .perspective = true,
     .texW = 32,
     .texH = 16,
     .wrapS = GX_REPEAT,
     .wrapT = GX_CLAMP,
     .blend = true,
     .depth = true,
     .fog = GX_FOG_PERSP_EXP},
    {.name = "levelModelUncoloured",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .channel = GX_COLOR_NULL,
     .depth = true},
    // Particles: sprites added by their alpha, flat or facing the camera.
    {.name = "spritesAdded", .texW = 16, .texH = 16, .blend = true, .blendDst = GX_BL_ONE},
    {.name = "spritesAddedWhole",
     .texW = 16,
     .texH = 16,
     .blend = true,
     .blendSrc = GX_BL_ONE,
     .blendDst = GX_BL_ONE},
    {.name = "levelSpritesAddedWholeOverDepth",
     .perspective = true,
     .texW = 16,
     .texH = 16,
     .blend = true,
     .blendSrc = GX_BL_ONE,
     .blendDst = GX_BL_ONE,
     .depth = true,
     .zUpdate = false},
    {.name = "levelSpritesAddedOverDepth",
     .perspective = true,
     .texW = 16,
     .texH = 16,
     .blend = true,
     .blendDst = GX_BL_ONE,
     .depth = true,
     .zUpdate = false},
    {.name = "modelAlphaTestedAfterTexture",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .flat = false,
     .depth = true,
     .alphaFunc = GX_GREATER,
     .alphaRef = 30},
    {.name = "modelDepthBeforeTexture",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .flat = false,
     .depth = true,
     .zFunc = GX_LESS,
     .zBeforeTex = true},
    {.name = "modelLinearFog",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .flat = false,
     .depth = true,
     .fog = GX_FOG_PERSP_LIN},
    {.name = "modelExpFog",
     .perspective = true,
     .texW = 32,
     .texH = 64,
     .wrapS = GX_REPEAT,
     .wrapT = GX_CLAMP,
     .flat = false,
     .depth = true,
     .fog = GX_FOG_PERSP_EXP},
    {.name = "modelRevExp2Fog",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .flat = false,
     .blend = true,
     .depth = true,
     .zUpdate = false,
     .fog = GX_FOG_PERSP_REVEXP2},
    {.name = "untexturedFogged",
     .perspective = true,
     .tev = GX_PASSCLR,
     .flat = false,
     .depth = true,
     .fog = GX_FOG_PERSP_LIN},
    {.name = "orthoFog",
     .texW = 16,
     .texH = 16,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .fog = GX_FOG_ORTHO_EXP2},
    // Level shapes of every kind, as the field and the particles are drawn.
    {.name = "levelFieldReplaced",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .shapes = kLevelShapes,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .depth = true},
    {.name = "levelFieldNearestOverDepthGreater",
     .perspective = true,
     .texW = 128,
     .texH = 32,
     .shapes = kLevelShapes,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .filter = GX_NEAR,
     .depth = true,
     .zFunc = GX_GREATER},
    {.name = "levelTextureOnlyDepthBeforeTexture",
     .perspective = true,
     .texW = 32,
     .texH = 32,
     .shapes = kLevelShapes,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .tev = GX_REPLACE,
     .depth = true,
     .zFunc = GX_LESS,
     .zBeforeTex = true,
     .alphaFunc = GX_GREATER,
     .alphaRef = 90},
    {.name = "levelBlendedAlphaTestedNoDepth",
     .perspective = true,
     .texW = 16,
     .texH = 64,
     .shapes = kLevelShapes,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .blend = true,
     .alphaFunc = GX_LEQUAL,
     .alphaRef = 200},
    {.name = "levelSpritesAddedWholeGequal",
     .perspective = true,
     .texW = 16,
     .texH = 16,
     .shapes = kLevelShapes,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .blend = true,
     .blendSrc = GX_BL_ONE,
     .blendDst = GX_BL_ONE,
     .depth = true,
     .zFunc = GX_GEQUAL,
     .zUpdate = false},
    {.name = "levelSpritesAddedNotEqual",
     .perspective = true,
     .texW = 8,
     .texH = 8,
     .shapes = kLevelShapes,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .blend = true,
     .blendDst = GX_BL_ONE,
     .depth = true,
     .zFunc = GX_NEQUAL},
    {.name = "levelDecalDepthAlwaysUncoloured",
     .perspective = true,
     .texW = 32,
     .texH = 16,
     .shapes = kLevelShapes,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .tev = GX_DECAL,
     .channel = GX_COLOR_NULL,
     .depth = true,
     .zFunc = GX_ALWAYS},
    // Untextured shapes of one colour: shadows and panels blended over the
    // frame, level shapes over depth, added, and a colour the alpha compare
    // passes on some shapes only.
    {.name = "untexturedBlended", .tev = GX_PASSCLR, .blend = true},
    {.name = "untexturedLevelOverDepth",
     .perspective = true,
     .shapes = kLevelShapes,
     .tev = GX_PASSCLR,
     .depth = true,
     .zFunc = GX_LESS},
    {.name = "untexturedAddedAlphaTested",
     .tev = GX_PASSCLR,
     .blend = true,
     .blendDst = GX_BL_ONE,
     .alphaFunc = GX_GEQUAL,
     .alphaRef = 100},
    // Models at an angle, their colour lit per vertex (1/w and the colour
    // vary over each shape), as the lobby's floor, walls and cube are drawn.
    {.name = "modelNearestBlendedOverDepth",
     .perspective = true,
     .texW = 32,
     .texH = 32,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .filter = GX_NEAR,
     .flat = false,
     .blend = true,
     .depth = true,
     .zUpdate = false},
    {.name = "modelAddedWholeOverDepthGreater",
     .perspective = true,
     .texW = 16,
     .texH = 16,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .flat = false,
     .blend = true,
     .blendSrc = GX_BL_ONE,
     .blendDst = GX_BL_ONE,
     .depth = true,
     .zFunc = GX_GREATER,
     .zUpdate = false},
    {.name = "modelUncolouredAlphaTested",
     .perspective = true,
     .texW = 64,
     .texH = 32,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .tev = GX_REPLACE,
     .channel = GX_COLOR_NULL,
     .numChans = 0,
     .depth = true,
     .alphaFunc = GX_GREATER,
     .alphaRef = 60},
    {.name = "untexturedModelOverDepth",
     .perspective = true,
     .tev = GX_PASSCLR,
     .flat = false,
     .depth = true},
    {.name = "modelCoordinatesPastTheGrid",
     .perspective = true,
     .texW = 64,
     .texH = 64,
     .shapes = kFarCoordinates,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .flat = false,
     .depth = true},
    {.name = "flatSpriteFogged",
     .texW = 32,
     .texH = 32,
     .wrapS = GX_REPEAT,
     .wrapT = GX_REPEAT,
     .blend = true,
     .fog = GX_FOG_PERSP_LIN},
};

struct sFastPathFrame
{
    std::vector<uint32_t> color, depth;
};

// One vertex: position (pixels in 2D, view space in perspective), colour,
// texture coordinate.
struct sFastPathVertex
{
    float x, y, z;
    GXColor color;
    float s, t;
};

std::vector<std::vector<sFastPathVertex>> texelPerPixelShapes(const sFastPathCase& c, std::mt19937& rng,
                                                              GXColor color)
{
    // Quad and coordinate offsets in pixels and texels; the coordinate's
    // span in texture widths and heights (negative: backwards).
    struct sPlacement
    {
        float dx, dy, ds, dt, spanS, spanT;
    };
    const sPlacement placements[] = {
        {0, 0, 0, 0, 1, 1},       {0.25f, 0.5f, 0, 0, 1, 1},
        {0, 0, 0.3f, 0.7f, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f, 1, 1},
        {0, 0, 0, 0, -1, 1},      {0, 0, -0.25f, -7.5f, 1.5f, 1.25f},
    };
    std::vector<std::vector<sFastPathVertex>> shapes;
    for (const sPlacement& p : placements)
    {
        const float w = std::abs(p.spanS) * static_cast<float>(c.texW);
        const float h = std::abs(p.spanT) * static_cast<float>(c.texH);
        const float x0 = static_cast<float>(static_cast<int>(rng() % 400) - 40) + p.dx;
        const float y0 = static_cast<float>(static_cast<int>(rng() % 300) - 40) + p.dy;
        const float s0 = (p.spanS < 0 ? 1.0f : 0.0f) + p.ds / static_cast<float>(c.texW);
        const float t0 = p.dt / static_cast<float>(c.texH);
        const float s1 = s0 + p.spanS, t1 = t0 + p.spanT;
        const float xs[4] = {x0, x0, x0 + w, x0 + w}, ys[4] = {y0, y0 + h, y0 + h, y0};
        const float ss[4] = {s0, s0, s1, s1}, ts[4] = {t0, t1, t1, t0};
        std::vector<sFastPathVertex> shape;
        for (int v = 0; v < 4; ++v)
            shape.push_back({xs[v], ys[v], -0.5f, color, ss[v], ts[v]});
        shapes.push_back(shape);
    }
    return shapes;
}

std::vector<std::vector<sFastPathVertex>> levelShapes(const sFastPathCase& c, std::mt19937& rng)
{
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    std::vector<std::vector<sFastPathVertex>> shapes;
    for (int i = 0; i < 40; ++i)
    {
        // Depths on whole and fractional steps, so that some shapes meet
        // the patterned depth buffer's values and others the cleared ones.
        const float z = i % 3 == 0 ? -static_cast<float>(2 + rng() % 30) : uniform(-40, -1.5f);
        const int kind = i % 4;
        const GXColor color{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                            static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng())};
        std::vector<sFastPathVertex> shape;
        float s0 = uniform(-3, 3), t0 = uniform(-3, 3);
        float ds = uniform(-0.05f, 0.05f), dt = uniform(-0.05f, 0.05f);
        if (i % 7 == 3)
        {
            // Just short of 2^23 texels, a texel a pixel, crossing it.
            s0 = (8388608.0f - static_cast<float>(rng() % 64)) / static_cast<float>(c.texW);
            ds = 1.0f / static_cast<float>(c.texW);
        }
        // Pixels to view space at this depth.
        const float scale = -z / 415.0f;
        auto vertex = [&](float px, float py, float s, float t)
        { return sFastPathVertex{(px - 320) * scale, (240 - py) * scale, z, color, s, t}; };
        if (kind == 3)
        {
            // A sprite a few pixels across, as particles are drawn.
            const float x0 = uniform(0, 630), y0 = uniform(0, 470), side = uniform(1.5f, 14);
            const float xs[4] = {x0, x0, x0 + side, x0 + side}, ys[4] = {y0, y0 + side, y0 + side, y0};
            const float ss[4] = {0, 0, 1, 1}, ts[4] = {0, 1, 1, 0};
            for (int v = 0; v < 4; ++v)
                shape.push_back(vertex(xs[v], ys[v], ss[v], ts[v]));
        }
        else
        {
            const float turn = uniform(0, 1);
            for (int v = 0; v < (kind == 0 ? 4 : 3); ++v)
            {
                const float px = uniform(-80, 720), py = uniform(-80, 560);
                // Along the rows only (upright), or turned against the screen.
                shape.push_back(vertex(px, py, s0 + ds * px + (kind == 1 ? 0 : turn * dt * py),
                                       t0 + dt * py + (kind == 1 ? 0 : turn * ds * px)));
            }
            if (kind == 0)
            {
                // A quad: put its corners in order around it.
                std::sort(shape.begin() + 1, shape.end(),
                          [&](const sFastPathVertex& a, const sFastPathVertex& b) {
                              return std::atan2(a.y - shape[0].y, a.x - shape[0].x) <
                                     std::atan2(b.y - shape[0].y, b.x - shape[0].x);
                          });
            }
        }
        shapes.push_back(shape);
    }
    return shapes;
}

std::vector<std::vector<sFastPathVertex>> fastPathShapes(const sFastPathCase& c, std::mt19937& rng)
{
    auto uniform = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto color = [&rng]
    {
        return GXColor{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                       static_cast<uint8_t>(rng())};
    };
    if (c.shapes == kTexelPerPixel)
        return texelPerPixelShapes(c, rng, color());
    if (c.shapes == kLevelShapes)
        return levelShapes(c, rng);
    std::vector<std::vector<sFastPathVertex>> shapes;
    if (c.shapes == kFarCoordinates)
    {
        for (int i = 0; i < 12; ++i)
        {
            std::vector<sFastPathVertex> shape;
            for (int v = 0; v < 3; ++v)
            {
                const float z = uniform(-40, -1.5f);
                const float s = (8388608.0f + uniform(-96, 32)) / static_cast<float>(c.texW);
                shape.push_back(
                    {uniform(-0.8f, 0.8f) * -z, uniform(-0.6f, 0.6f) * -z, z, color(), s, uniform(-3, 3)});
            }
            shapes.push_back(shape);
        }
        return shapes;
    }
    for (int i = 0; i < 6; ++i)
    {
        const GXColor flat = color();
        auto vertexColor = [&] { return c.flat ? flat : color(); };
        std::vector<sFastPathVertex> shape;
        if (i % 2 == 0)
        {
            // An upright quad; in 2D with texture coordinates 0..1 across it
            // and around, the way pictures are drawn.
            const float x0 = uniform(-40, 500), y0 = uniform(-40, 400);
            const float x1 = x0 + uniform(4, 300), y1 = y0 + uniform(4, 200);
            const float s0 = uniform(-0.5f, 0.2f), t0 = uniform(-0.5f, 0.2f);
            const float s1 = s0 + uniform(0.5f, 2.0f), t1 = t0 + uniform(0.5f, 2.0f);
            const float z = c.perspective ? uniform(-30, -2) : -0.5f;
            const float scale = c.perspective ? -z / 400.0f : 1.0f;
            const float xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
            const float ss[4] = {s0, s0, s1, s1}, ts[4] = {t0, t1, t1, t0};
            for (int v = 0; v < 4; ++v)
                shape.push_back({c.perspective ? (xs[v] - 320) * scale : xs[v],
                                 c.perspective ? (240 - ys[v]) * scale : ys[v], z, vertexColor(), ss[v],
                                 ts[v]});
        }
        else
        {
            for (int v = 0; v < 3; ++v)
            {
                const float z = c.perspective ? uniform(-40, -1.5f) : -0.5f;
                const float x = c.perspective ? uniform(-0.8f, 0.8f) * -z : uniform(-60, 700);
                const float y = c.perspective ? uniform(-0.6f, 0.6f) * -z : uniform(-60, 540);
                shape.push_back({x, y, z, vertexColor(), uniform(-3, 3), uniform(-3, 3)});
            }
        }
        shapes.push_back(shape);
    }
    return shapes;
}

sFastPathFrame renderFastPathCase(const sFastPathCase& c, bool general)
{
    gx::gForceGeneralPath = general;
    gxtest::begin2D(640, 480, GXColor{0, 0, 0, 255});
    // A patterned frame and depth buffer, so that blending and depth tests
    // see different values everywhere.
    gx::noteEfbRowsWritten(gx::gState, 0, gx::kEfbHeight);
    for (size_t i = 0; i < gx::kEfbPixels; ++i)
    {
        gx::gState.efbColor[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
        gx::gState.efbDepth[i] =
            (i / 4096) % 2 == 0 ? 0xFFFFFFu : static_cast<uint32_t>(i * 40503u) & 0xFFFFFFu;
    }
    if (c.perspective)
    {
        Mtx44 projection;
        C_MTXPerspective(projection, 60.0f, 640.0f / 480.0f, 1.0f, 100.0f);
        GXSetProjection(projection, GX_PERSPECTIVE);
    }
    const bool textured = c.texW > 0;
    std::vector<uint8_t> image;
    GXTexObj texture;
    if (textured)
    {
        image.resize(static_cast<size_t>((c.texW + 3) / 4) * static_cast<size_t>((c.texH + 3) / 4) * 64);
        std::mt19937 texels(7);
        for (uint8_t& b : image)
            b = static_cast<uint8_t>(texels());
        GXInitTexObj(&texture, image.data(), static_cast<uint16_t>(c.texW), static_cast<uint16_t>(c.texH),
                     c.format, c.wrapS, c.wrapT, GX_FALSE);
        GXInitTexObjLOD(&texture, c.filter, c.filter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&texture, GX_TEXMAP0);
    }
    GXSetNumChans(c.numChans);
    GXSetNumTexGens(textured ? 1 : 0);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, textured ? GX_TEXCOORD0 : GX_TEXCOORD_NULL,
                  textured ? GX_TEXMAP0 : GX_TEXMAP_NULL, c.channel);
    GXSetTevOp(GX_TEVSTAGE0, c.tev);
    GXSetAlphaCompare(c.alphaFunc, c.alphaRef, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetZCompLoc(c.zBeforeTex ? GX_TRUE : GX_FALSE);
    GXSetBlendMode(c.blend ? GX_BM_BLEND : GX_BM_NONE, c.blendSrc, c.blendDst, GX_LO_CLEAR);
    GXSetZMode(c.depth ? GX_TRUE : GX_FALSE, c.zFunc, c.zUpdate ? GX_TRUE : GX_FALSE);
    GXSetFog(c.fog, 3.0f, 25.0f, 1.0f, 100.0f, GXColor{90, 140, 200, 255});
    gxtest::setVertexFormat(textured);
    std::mt19937 rng(2027);
    for (const auto& shape : fastPathShapes(c, rng))
    {
        GXBegin(shape.size() == 4 ? GX_QUADS : GX_TRIANGLES, GX_VTXFMT0, static_cast<uint16_t>(shape.size()));
        for (const sFastPathVertex& v : shape)
        {
            GXPosition3f32(v.x, v.y, v.z);
            GXColor4u8(v.color.r, v.color.g, v.color.b, v.color.a);
            if (textured)
                GXTexCoord2f32(v.s, v.t);
        }
        GXEnd();
    }
    GXDrawDone();
    gx::gForceGeneralPath = false;
    return {{gx::gState.efbColor, gx::gState.efbColor + gx::kEfbPixels},
            {gx::gState.efbDepth, gx::gState.efbDepth + gx::kEfbPixels}};
}

TEST(GXFastPathTest, EveryConfigurationMatchesTheGeneralPathByteForByte)
{
    for (const sFastPathCase& c : kFastPathCases)
    {
        const sFastPathFrame general = renderFastPathCase(c, true);
        const sFastPathFrame fast = renderFastPathCase(c, false);
        // The shapes must reach the frame, or the case shows nothing.
        size_t drawn = 0;
        for (size_t i = 0; i < gx::kEfbPixels; ++i)
            drawn += general.color[i] != (static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u);
        EXPECT_GT(drawn, 10000u) << c.name;
        for (size_t i = 0; i < gx::kEfbPixels; ++i)
        {
            ASSERT_EQ(general.color[i], fast.color[i])
                << c.name << " colour at " << i % gx::kEfbWidth << ", " << i / gx::kEfbWidth << std::hex
                << " " << general.color[i] << " " << fast.color[i];
            ASSERT_EQ(general.depth[i], fast.depth[i])
                << c.name << " depth at " << i % gx::kEfbWidth << ", " << i / gx::kEfbWidth;
        }
    }
}

} // namespace
