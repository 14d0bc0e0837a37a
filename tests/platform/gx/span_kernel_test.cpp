// The span-at-a-time path of textured 2D triangles against the pixel-by-pixel
// float path: coordinate stepping, packed blending and whole frames must give
// the same bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_internal.h"
#include "tests/platform/gx/gx_test_support.h"

namespace
{

// What the float path reads for one coordinate: the texel index and weight
// of u = value * size (less 0.5 when bilinear), or wild.
struct sTexelAt
{
    // Set when |uf| is not below 2^23 or is not a number; index and weight then mean nothing.
    bool wild;
    // floor(uf): the texel read, or the left texel of the bilinear pair.
    int index;
    // The fraction of uf in 128ths, truncated, toward the texel after index; it is 0 for nearest
    // filtering.
    int weight;
};

// Mirrors the float path for one coordinate: it scales by the texture size 2^log2Size, centres on
// texels when bilinear, and splits the result into texel and weight. For value 0.3, size 8,
// bilinear: u = 2.4, uf = 1.9, index 1, weight 0.9 × 128 truncated to 115.
sTexelAt floatTexelAt(float value, int log2Size, bool linear)
{
    const float u = value * static_cast<float>(1 << log2Size);
    const float uf = linear ? u - 0.5f : u;
    // The test is negated so that NaN, for which every comparison fails, counts as wild. So do
    // infinities and magnitudes of 2^23 or more, where a float keeps no fraction bits.
    if (!(std::fabs(uf) < 8388608.0f))
        return {true, 0, 0};
    const int i = gx::floorToInt(uf);
    return {false, i, linear ? static_cast<int>((uf - static_cast<float>(i)) * 128.0f) : 0};
}

float randomCoordinate(std::mt19937& rng)
{
    // Whole and dyadic values, arbitrary ones of every size from tiny to
    // wild, and zeros of both signs.
    const int kind = static_cast<int>(rng() % 6);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    switch (kind)
    {
    case 0:
        // Multiples of 1/64 from −1000/64 to 1000/64, each exactly representable.
        return static_cast<float>(static_cast<int>(rng() % 2001) - 1000) / 64.0f;
    case 1:
        // Magnitudes from below 2^−40 up to 2^19; times a texture of up to 2^10 texels, this
        // reaches past 2^23.
        return std::ldexp(unit(rng), static_cast<int>(rng() % 60) - 40);
    case 2:
        return rng() % 2 == 0 ? 0.0f : -0.0f;
    case 3:
        // Magnitudes up to 2^21, with most exponents in the upper part of the range.
        return std::ldexp(unit(rng), static_cast<int>(rng() % 28) - 6);
    default:
        return unit(rng) * 16.0f;
    }
}

TEST(GXSpanKernelTest, SteppedCoordinatesMatchTheFloatSums)
{
    std::mt19937 rng(14);
    int integerPixels = 0, floatPixels = 0;
    for (int trial = 0; trial < 20000; ++trial)
    {
        float value = randomCoordinate(rng);
        // The step is zero one time in four; otherwise it is a random coordinate divided by 1 to
        // 2^11.
        const float step =
            rng() % 4 == 0 ? 0.0f : randomCoordinate(rng) / static_cast<float>(1 << (rng() % 12));
        const int log2Size = static_cast<int>(rng() % 11);
        const bool linear = rng() % 3 != 0;
        const int count = 1 + static_cast<int>(rng() % 700);
        gx::cCoordStepper stepper;
        // start reports whether the first pixel's coordinate can be stepped; it must be false
        // exactly when the float path finds that coordinate wild.
        bool ok = stepper.start(value, step, log2Size, linear, count);
        for (int p = 0; p < count;)
        {
            const sTexelAt expected = floatTexelAt(value, log2Size, linear);
            ASSERT_EQ(expected.wild, !ok) << "trial " << trial << " pixel " << p << " value " << value;
            if (!ok)
                break;
            // A run is a number of pixels the stepper covers in one mode, integer or float; the
            // inner loop checks them one by one.
            const int run = stepper.run();
            ASSERT_GE(run, 1);
            // These are the run's starting values, advanced below by the stepper's own increment
            // or step, pixel by pixel.
            int64_t fixed = stepper.fixed();
            float floating = stepper.value();
            for (int k = 0; k < run && p < count; ++k, ++p)
            {
                const sTexelAt at = floatTexelAt(value, log2Size, linear);
                if (stepper.floating())
                {
                    // The caller converts the float value: it must be the float path's.
                    ASSERT_EQ(value, floating) << "trial " << trial << " pixel " << p;
                    floating += stepper.step();
                    ++floatPixels;
                    // Once the summed value runs wild inside a float run, the float path reads no
                    // texel. The comparison stops here, and the check after the loop ends the
                    // trial.
                    if (at.wild)
                        break;
                }
                else
                {
                    // An integer run may only cover pixels whose coordinate the float path can
                    // read.
                    ASSERT_FALSE(at.wild) << "trial " << trial << " pixel " << p;
                    // A weight of 128 on one texel is the next one at weight 0.
                    ASSERT_EQ(int64_t{at.index} * 128 + at.weight, linear ? fixed >> 25 : fixed >> 32 << 7)
                        << "trial " << trial << " pixel " << p << " value " << value;
                    fixed += stepper.increment();
                    ++integerPixels;
                }
                // The float path's running sum, one addition per pixel, which float runs must
                // match bit for bit and integer runs texel for texel.
                value += step;
            }
            // A float run that ended on a wild coordinate leaves nothing further to compare in
            // this trial.
            if (floatTexelAt(value, log2Size, linear).wild && p < count && stepper.floating())
                break;
            if (p < count)
                ok = stepper.advance(run);
        }
    }
    // Both kinds of run were taken.
    EXPECT_GT(integerPixels, 1000000);
    // The trials cover up to about seven million pixels, and these floors show that neither kind
    // of run was left out.
    EXPECT_GT(floatPixels, 100000);
}

// Every alpha, source and destination byte, 2^24 combinations in all. The packed blend of three
// channels must equal three separate blends, each blendMul(s, a) + blendMul(d, 255 − a) clamped to
// 255.
TEST(GXSpanKernelTest, PackedSourceAlphaBlendMatchesTheChannelBlend)
{
    for (int a = 0; a < 256; ++a)
        for (int src = 0; src < 256; ++src)
            for (int dst = 0; dst < 256; ++dst)
            {
                // Each channel its own pair: red as given, green and blue mixed.
                const int s[3] = {src, 255 - src, (src * 7) & 255};
                const int d[3] = {dst, (dst + 128) & 255, 255 - dst};
                // The destination carries a in its top byte and the source 0x5A, yet the result's
                // top byte must be 0xFF, so neither input's top byte may reach the result.
                uint32_t packedSrc = 0, packedDst = static_cast<uint32_t>(a) << 24;
                uint32_t expected = 0xFF000000u;
                for (int i = 0; i < 3; ++i)
                {
                    packedSrc |= static_cast<uint32_t>(s[i]) << (8 * i);
                    packedDst |= static_cast<uint32_t>(d[i]) << (8 * i);
                    const int c = gx::blendMul(s[i], a) + gx::blendMul(d[i], 255 - a);
                    expected |= static_cast<uint32_t>(c > 255 ? 255 : c) << (8 * i);
                }
                ASSERT_EQ(expected, gx::blendSourceAlpha(packedSrc | 0x5A000000u, packedDst, a))
                    << a << ' ' << src << ' ' << dst;
            }
}

// A random 2D scene: a textured stage of texture, vertex colour or their
// product, a few triangles and axis-aligned quads in and around the frame.
struct sScene
{
    // Texture sides as powers of two from 0 to 6, so 1 to 64 texels.
    int log2W = 0, log2H = 0;
    // RGBA8 texels in whole 4 × 4 blocks of 64 bytes each.
    std::vector<uint8_t> image;
    GXTexWrapMode wrapS = GX_REPEAT, wrapT = GX_REPEAT;
    GXTexFilter minFilter = GX_LINEAR, magFilter = GX_LINEAR;
    // These are stage inputs b, c and d. With a zero the stage gives d + b × c, so the defaults
    // are texture times rasterized colour.
    GXTevColorArg colorD = GX_CC_ZERO, colorB = GX_CC_TEXC, colorC = GX_CC_RASC;
    GXTevAlphaArg alphaD = GX_CA_ZERO, alphaB = GX_CA_TEXA, alphaC = GX_CA_RASA;
    GXBlendMode blend = GX_BM_BLEND;
    GXBlendFactor blendSrc = GX_BL_SRCALPHA, blendDst = GX_BL_INVSRCALPHA;
    // The alpha test, which passes everything by default.
    GXCompare comp0 = GX_ALWAYS, comp1 = GX_ALWAYS;
    uint8_t ref0 = 0, ref1 = 0;
    GXAlphaOp alphaOp = GX_AOP_AND;
    // Depth is drawn with compare ALWAYS and update on, so it only adds depth writes.
    bool depth = false;
    struct sVertex
    {
        float x, y, s, t;
        GXColor color;
    };
    // Three vertices per triangle and four per quad, each drawn as its own primitive.
    std::vector<std::vector<sVertex>> triangles, quads;
};

sScene randomScene(std::mt19937& rng)
{
    sScene scene;
    scene.log2W = static_cast<int>(rng() % 7);
    scene.log2H = static_cast<int>(rng() % 7);
    const int w = 1 << scene.log2W, h = 1 << scene.log2H;
    // RGBA8 takes 64 bytes per 4 × 4 block, so a 1 × 8 image is 1 × 2 blocks, 128 bytes. The
    // random bytes give random colours and alphas.
    scene.image.resize(static_cast<size_t>(((w + 3) / 4) * ((h + 3) / 4)) * 64);
    for (uint8_t& b : scene.image)
        b = static_cast<uint8_t>(rng());
    // Repeat five times in seven, clamp and mirror once each.
    const GXTexWrapMode wraps[] = {GX_REPEAT, GX_REPEAT, GX_REPEAT, GX_REPEAT,
                                   GX_REPEAT, GX_CLAMP,  GX_MIRROR};
    scene.wrapS = wraps[rng() % 7];
    scene.wrapT = wraps[rng() % 7];
    // Which of the two applies follows the level of detail, which counts s
    // in the width and t in the height; the mip-mapping filters read the
    // single level bilinear or not.
    const GXTexFilter minFilters[] = {GX_NEAR, GX_LINEAR, GX_LINEAR, GX_NEAR_MIP_LIN, GX_LIN_MIP_NEAR};
    scene.minFilter = minFilters[rng() % 5];
    scene.magFilter = rng() % 3 == 0 ? GX_NEAR : GX_LINEAR;
    // Colour and alpha each: the rasterized value, the texture, or their
    // product (inputs b, c, d; a is zero).
    const GXTevColorArg colorIns[3][3] = {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC},
                                          {GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC},
                                          {GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO}};
    const GXTevAlphaArg alphaIns[3][3] = {{GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA},
                                          {GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA},
                                          {GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO}};
    // The rows give {b, c, d}: rasterized colour alone, texture alone, or texture times rasterized
    // colour. Colour and alpha choose their rows independently.
    const GXTevColorArg* color = colorIns[rng() % 3];
    const GXTevAlphaArg* alpha = alphaIns[rng() % 3];
    scene.colorB = color[0], scene.colorC = color[1], scene.colorD = color[2];
    scene.alphaB = alpha[0], scene.alphaC = alpha[1], scene.alphaD = alpha[2];
    // One scene in four draws without blending and one adds source to destination; the rest keep
    // the source-alpha blend.
    switch (rng() % 4)
    {
    case 0:
        scene.blend = GX_BM_NONE;
        break;
    case 1:
        scene.blendSrc = GX_BL_ONE, scene.blendDst = GX_BL_ONE;
        break;
    default:
        break;
    }
    // One scene in three gets a random alpha test, with random comparisons, references and
    // combining op.
    if (rng() % 3 == 0)
    {
        const GXCompare compares[] = {GX_NEVER,   GX_LESS,   GX_EQUAL,  GX_LEQUAL,
                                      GX_GREATER, GX_NEQUAL, GX_GEQUAL, GX_ALWAYS};
        const GXAlphaOp ops[] = {GX_AOP_AND, GX_AOP_OR, GX_AOP_XOR, GX_AOP_XNOR};
        scene.comp0 = compares[rng() % 8];
        scene.comp1 = compares[rng() % 8];
        scene.ref0 = static_cast<uint8_t>(rng());
        scene.ref1 = static_cast<uint8_t>(rng());
        scene.alphaOp = ops[rng() % 4];
    }
    scene.depth = rng() % 8 == 0;

    auto randomColor = [&rng]
    {
        return GXColor{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                       static_cast<uint8_t>(rng())};
    };
    auto position = [&rng](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const int shapes = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < shapes; ++i)
    {
        // Flat applies to free triangles and quads: four in five share one colour on every vertex,
        // and the rest give each vertex its own.
        const bool flat = rng() % 5 != 0;
        const GXColor c = randomColor();
        float base[2] = {randomCoordinate(rng), randomCoordinate(rng)};
        // Coordinates as linear functions of the position, as the bench and
        // sprites have them, with random scales; on triangles, sometimes
        // turned against the screen.
        float scale[2] = {randomCoordinate(rng) / 64.0f, randomCoordinate(rng) / 64.0f};
        if (rng() % 8 == 0)
        {
            // Near 2^23 texels, a texel per pixel, crossing it within the
            // frame: beyond, the float path alone reads the texture.
            base[0] = (8388608.0f - static_cast<float>(rng() % 200)) / static_cast<float>(w);
            scale[0] = 1.0f / static_cast<float>(w);
        }
        // Kind 2 is a right triangle, kind 1 a free triangle, and kind 0 an axis-aligned quad.
        const int kind = static_cast<int>(rng() % 3);
        if (kind == 2)
        {
            // Whole-pixel corners and dyadic coordinates turned against the
            // screen: both coordinates step exactly along the rows.
            const float x0 = static_cast<float>(rng() % 160) - 20, y0 = static_cast<float>(rng() % 120) - 20;
            // The legs are 8, 16, 32 or 64 pixels; a and b are multiples of 1/64 from −4/64 to
            // 4/64, and s0 is a multiple of 1/32 from −8 to just under 8.
            const float side = static_cast<float>(8 << (rng() % 4));
            const float a = static_cast<float>(static_cast<int>(rng() % 9) - 4) / 64.0f;
            const float b = static_cast<float>(static_cast<int>(rng() % 9) - 4) / 64.0f;
            const float s0 = static_cast<float>(static_cast<int>(rng() % 512) - 256) / 32.0f;
            const float xs[3] = {x0, x0 + side, x0}, ys[3] = {y0, y0, y0 + side};
            std::vector<sScene::sVertex> tri;
            for (int v = 0; v < 3; ++v)
                tri.push_back({xs[v], ys[v], s0 + (xs[v] - x0) * a + (ys[v] - y0) * b,
                               s0 + (ys[v] - y0) * a - (xs[v] - x0) * b, c});
            scene.triangles.push_back(tri);
        }
        else if (kind == 1)
        {
            // Half of these triangles mix y into s and x into t.
            const bool turned = rng() % 2 == 0;
            std::vector<sScene::sVertex> tri;
            for (int v = 0; v < 3; ++v)
            {
                // The corners fall over the frame's top-left part, reaching up to 40 pixels beyond
                // its left and top edges.
                const float x = position(-40, 200), y = position(-40, 160);
                tri.push_back({x, y, base[0] + x * scale[0] + (turned ? y * scale[1] : 0.0f),
                               base[1] + y * scale[1] + (turned ? x * scale[0] : 0.0f),
                               flat ? c : randomColor()});
            }
            scene.triangles.push_back(tri);
        }
        else
        {
            // Each side is at least 1 pixel. The corners run (x0, y0), (x0, y1), (x1, y1), (x1,
            // y0), with s following x alone and t following y alone.
            const float x0 = position(-20, 150), y0 = position(-20, 110);
            const float x1 = x0 + position(1, 120), y1 = y0 + position(1, 90);
            const float xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
            std::vector<sScene::sVertex> quad;
            for (int v = 0; v < 4; ++v)
                quad.push_back({xs[v], ys[v], base[0] + xs[v] * scale[0], base[1] + ys[v] * scale[1],
                                flat ? c : randomColor()});
            scene.quads.push_back(quad);
        }
    }
    return scene;
}

// Draws the scene over a fixed pattern and returns the embedded frame
// buffer. A second stage that passes the first stage's result on sends every
// pixel through the general stage loop.
std::vector<uint32_t> render(const sScene& scene, bool generalPath)
{
    gxtest::begin2D(640, 480, GXColor{0, 0, 0, 255});
    // The pattern below is stored straight into the frame buffer rather than drawn, so every row
    // is first noted as written.
    gx::noteEfbRowsWritten(gx::gState, 0, gx::kEfbHeight);
    for (size_t i = 0; i < gx::kEfbPixels; ++i)
        gx::gState.efbColor[i] = static_cast<uint32_t>(i * 2654435761u) | 0xFF000000u;
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, scene.colorB, scene.colorC, scene.colorD);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, scene.alphaB, scene.alphaC, scene.alphaD);
    // Both stages clamp and write TEVPREV, so the second stage can pass the first's clamped result
    // on unchanged.
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    GXSetNumTevStages(generalPath ? 2 : 1);
    if (generalPath)
    {
        // This stage has no coordinate, map or colour; with only inputs d, CPREV and APREV, it
        // copies the previous stage.
        GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
        GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
        GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
        GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
    GXSetAlphaCompare(scene.comp0, scene.ref0, scene.alphaOp, scene.comp1, scene.ref1);
    GXSetBlendMode(scene.blend, scene.blendSrc, scene.blendDst, GX_LO_CLEAR);
    // With compare ALWAYS and update on, the depth scenes test depth writes and never reject a
    // pixel.
    GXSetZMode(scene.depth ? GX_TRUE : GX_FALSE, GX_ALWAYS, GX_TRUE);
    GXTexObj texture;
    GXInitTexObj(&texture, scene.image.data(), static_cast<uint16_t>(1 << scene.log2W),
                 static_cast<uint16_t>(1 << scene.log2H), GX_TF_RGBA8, scene.wrapS, scene.wrapT, GX_FALSE);
    // Least and greatest level 0 and bias 0 leave a single level, whatever the minifying filter.
    GXInitTexObjLOD(&texture, scene.minFilter, scene.magFilter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    // Vertices carry position, colour and texture coordinate, and send gives them in that order.
    gxtest::setVertexFormat(true);
    auto send = [](GXPrimitive primitive, const std::vector<sScene::sVertex>& vertices)
    {
        GXBegin(primitive, GX_VTXFMT0, static_cast<uint16_t>(vertices.size()));
        for (const sScene::sVertex& v : vertices)
        {
            // Every vertex sits at depth −0.5 in the 2D set-up.
            GXPosition3f32(v.x, v.y, -0.5f);
            GXColor4u8(v.color.r, v.color.g, v.color.b, v.color.a);
            GXTexCoord2f32(v.s, v.t);
        }
        GXEnd();
    };
    for (const auto& tri : scene.triangles)
        send(GX_TRIANGLES, tri);
    for (const auto& quad : scene.quads)
        send(GX_QUADS, quad);
    GXDrawDone();
    // Returns a copy of the whole frame buffer, since the next render overwrites it.
    return {gx::gState.efbColor, gx::gState.efbColor + gx::kEfbPixels};
}

TEST(GXSpanKernelTest, RandomScenesMatchTheGeneralPathByteForByte)
{
    // 150 scenes from a fixed seed, each rendered on the single-stage span path and again on the
    // two-stage general path.
    std::mt19937 rng(2026);
    for (int trial = 0; trial < 150; ++trial)
    {
        const sScene scene = randomScene(rng);
        const std::vector<uint32_t> fast = render(scene, false);
        const std::vector<uint32_t> general = render(scene, true);
        // Every pixel must match, including the pattern outside the shapes.
        for (size_t i = 0; i < fast.size(); ++i)
            ASSERT_EQ(general[i], fast[i])
                << "scene " << trial << " pixel " << i % gx::kEfbWidth << ", " << i / gx::kEfbWidth
                << std::hex << " " << general[i] << " " << fast[i];
    }
}

} // namespace
