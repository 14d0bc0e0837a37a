// Render targets read back from the graphics stand-in: which frame-buffer
// pixels land in which texels, the pixel-format switches, the calls of end
// and what they restore, the shared clear buffer and its heap, the texture
// registry, and targets made on another thread while the main thread draws.

#include "entities/screen/render_to_texture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "entities/screen/render_target.h"
#include "render/display/display_manager.h"
#include "tests/entities/screen/screen_test_support.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace screentest;
using Entity::cRenderToTextureEntity;

class RenderToTextureTest : public cScreenTest
{
protected:
    cRenderToTextureEntity* makeTarget(const char* name, const char* texture, float alpha, int offsetX,
                                       int offsetY, int size = 256)
    {
        return make<cRenderToTextureEntity>(
            name, "{ cppType = 'renderToTexture', textureName = '" + std::string(texture) +
                      "', textureSize = { x = " + std::to_string(size) + ", y = " + std::to_string(size) +
                      " }, clearColour = { r = 0.2, g = 0.4, b = 0.6, a = " + std::to_string(alpha) +
                      " }, offset = { x = " + std::to_string(offsetX) + ", y = " + std::to_string(offsetY) +
                      " } }");
    }

    // Valid only once loadAssets has made the render target, since it returns null before that;
    // the cast treats the target as the console-side type to reach its image and formats.
    static Book::cRenderToTextureWii& wii(cRenderToTextureEntity& entity)
    {
        return *static_cast<Book::cRenderToTextureWii*>(entity.getRenderTarget());
    }

    // Two heaps, so a test can tell which heap owns memory that targets share.
    cCountedHeap mHeapA{"TargetsA"};
    cCountedHeap mHeapB{"TargetsB"};
};

// Marks three frame-buffer pixels apart from a dark background.
void drawMarkers()
{
    // Offset (100, 50) with a 256-texel target puts these one-pixel quads at texels (0, 0), (255,
    // 255) and (1, 1), because 100 + 255 = 355 and 50 + 255 = 305.
    gxtest::begin2D(640, 448, GXColor{10, 10, 10, 255});
    gxtest::quad(100, 50, 101, 51, GXColor{200, 30, 40, 255});
    gxtest::quad(355, 305, 356, 306, GXColor{30, 220, 40, 255});
    gxtest::quad(101, 51, 102, 52, GXColor{20, 40, 240, 255});
}

// The display the fixture starts runs the video stand-in's retrace thread.
ENGINE_TEST_SUITE_STARTS_THREADS(RenderToTextureTest);

// Texel (x, y) must hold frame-buffer pixel (offset + x, offset + y), and end must leave the whole
// frame buffer cleared, not just the copied rectangle.
TEST_F(RenderToTextureTest, TheTextureShowsTheFrameBufferRectangleAtTheOffsetThenTheAreaIsCleared)
{
    cRenderToTextureEntity* target = makeTarget("rt", "rtOffset", 1.0f, 100, 50);
    target->loadAssets(mHeapA.get());
    target->begin();
    drawMarkers();
    const auto first = efbAt(100, 50);
    const auto last = efbAt(355, 305);
    const auto inside = efbAt(101, 51);
    // The three markers must differ, or every texel check could pass by reading one colour
    // everywhere.
    ASSERT_NE(first, last);
    ASSERT_NE(first, inside);
    target->end();

    const uint8_t* image = wii(*target).getImage();
    EXPECT_EQ(texelAt(image, 256, 0, 0), first);
    EXPECT_EQ(texelAt(image, 256, 255, 255), last);
    EXPECT_EQ(texelAt(image, 256, 1, 1), inside);
    // The clearing copy leaves the clear colour and the far depth.
    const std::array<uint8_t, 4> clear{51, 102, 153, 255};
    // (600, 400) lies outside the copied 256 × 256 rectangle, so its clear colour comes from the
    // full-frame clearing copy that end issues second.
    EXPECT_EQ(efbAt(100, 50), clear);
    EXPECT_EQ(efbAt(600, 400), clear);
}

TEST_F(RenderToTextureTest, TheFirstDrawingStartsOnTheClearColourAsEveryLaterOneDoes)
{
    cRenderToTextureEntity* target = makeTarget("rt", "rtFirst", 1.0f, 100, 50);
    target->loadAssets(mHeapA.get());
    const std::array<uint8_t, 4> clear{51, 102, 153, 255};
    // What the frame buffer held before the target's first frame (another
    // screen's picture or clear colour) is not the background of its first
    // drawing; a later drawing starts on what the frame buffer holds then.
    drawMarkers();
    // On a target's first frame, begin itself clears the frame buffer, so the markers drawn just
    // before are gone.
    target->begin();
    EXPECT_EQ(efbAt(100, 50), clear);
    EXPECT_EQ(efbAt(600, 400), clear);
    target->end();
    EXPECT_EQ(texelAt(wii(*target).getImage(), 256, 0, 0), clear);

    // From the second frame on, begin does not clear, so the markers drawn before it are what end
    // copies.
    drawMarkers();
    const auto marker = efbAt(100, 50);
    ASSERT_NE(marker, clear);
    target->begin();
    target->end();
    EXPECT_EQ(texelAt(wii(*target).getImage(), 256, 0, 0), marker);
}

TEST_F(RenderToTextureTest, ARectanglePastTheFrameBufferIsClippedAndTheOtherTexelsKeepTheirValues)
{
    // Made without an entity: a 256 × 256 texture over a 640 × 448 frame with a black clear
    // colour.
    Book::cRenderToTexture* target = Book::cRenderToTexture::newRenderToTexture(
        "rtClip", cFxVector2(256, 256), cFxVector2(640, 448), cHcColour(0, 0, 0, 1), mHeapA.get());
    auto& console = *static_cast<Book::cRenderToTextureWii*>(target);
    target->begin(cFxVector2(0, 0));
    // A red full frame fills every texel, which gives a known value to check the clipped copy
    // against.
    gxtest::begin2D(640, 448, GXColor{250, 0, 0, 255});
    target->end();
    const std::array<uint8_t, 4> red{250, 0, 0, 255};
    ASSERT_EQ(texelAt(console.getImage(), 256, 200, 200), red);

    gxtest::begin2D(640, 448, GXColor{0, 0, 250, 255});
    const auto cornerNear = efbAt(500, 400);
    // 500 + 139 = 639 and 400 + 127 = 527, so the copy reads 140 columns and 128 rows, past the
    // 448 rows the display shows.
    const auto cornerFar = efbAt(639, 527);
    target->begin(cFxVector2(500.9f, 400.9f)); // truncated to (500, 400)
    target->end();
    const uint8_t* image = console.getImage();
    EXPECT_EQ(texelAt(image, 256, 0, 0), cornerNear);
    EXPECT_EQ(texelAt(image, 256, 139, 127), cornerFar);
    // Texels outside the 140 × 128 copied block keep the red from the first copy instead of being
    // cleared.
    EXPECT_EQ(texelAt(image, 256, 140, 0), red);
    EXPECT_EQ(texelAt(image, 256, 0, 128), red);
    EXPECT_EQ(texelAt(image, 256, 255, 255), red);
    Book::cRenderToTexture::deleteRenderToTexture(target);
}

TEST_F(RenderToTextureTest, PixelFormatsFollowTheClearAlphaTheAntialiasingAndTheAlphaBackBuffer)
{
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    const struct
    {
        float alpha;
        bool antialiased;
        bool forceAlpha;
        uint32_t normal, render, depth;
    } cases[] = {
        {1.0f, false, false, 0, 1, 0}, {0.5f, false, false, 0, 1, 0}, {0.5f, false, true, 1, 1, 0},
        {0.5f, true, false, 2, 2, 1},  {1.0f, true, true, 2, 2, 1},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << " aa " << c.antialiased << " force "
                                        << c.forceAlpha);
        // The display state is set before loadAssets, which is where the formats are read back
        // from.
        display.mRenderMode.aa = c.antialiased ? 1 : 0;
        display.mForceAlphaBackBuffer = c.forceAlpha;
        const std::string name = "format" + std::to_string(n++);
        // Each case gets its own entity and texture name, so no target from an earlier case is
        // found instead.
        cRenderToTextureEntity* target = makeTarget(name.c_str(), name.c_str(), c.alpha, 0, 0, 64);
        target->loadAssets(mHeapA.get());
        const Book::cRenderToTextureWii& console = wii(*target);
        EXPECT_EQ(console.getNormalPixelFormat(), c.normal);
        EXPECT_EQ(console.getRenderPixelFormat(), c.render);
        EXPECT_EQ(console.getDepthFormat(), c.depth);

        const auto begun = callsStartingWith(recordedCalls([&] { target->begin(); }), "GXSetPixelFmt");
        const auto ended = callsStartingWith(recordedCalls([&] { target->end(); }), "GXSetPixelFmt");
        // An opaque clear makes no format switch. A translucent one switches on begin and switches
        // back on end, even when the render and normal formats are equal, as in the forced and
        // antialiased cases.
        if (c.alpha >= 1.0f)
        {
            EXPECT_TRUE(begun.empty());
            EXPECT_TRUE(ended.empty());
        }
        else
        {
            EXPECT_EQ(begun, std::vector<std::string>{"GXSetPixelFmt(" + std::to_string(c.render) + ", " +
                                                      std::to_string(c.depth) + ")"});
            EXPECT_EQ(ended, std::vector<std::string>{"GXSetPixelFmt(" + std::to_string(c.normal) + ", " +
                                                      std::to_string(c.depth) + ")"});
        }
        target->unloadAssets();
    }
    // The display is a singleton, so its flags go back to their defaults for later tests.
    display.mRenderMode.aa = 0;
    display.mForceAlphaBackBuffer = false;
}

TEST_F(RenderToTextureTest, EndCopiesThenClearsAndRestoresViewportProjectionAndScissor)
{
    cRenderToTextureEntity* target = makeTarget("rt", "rtOrder", 1.0f, 100, 50);
    target->loadAssets(mHeapA.get());
    // A viewport and scissor unlike the full frame, so the restore after end can be seen.
    GXSetViewport(8, 16, 320, 200, 0.25f, 0.75f);
    GXSetScissor(4, 6, 300, 100);
    float viewport[6], projection[7], viewportAfter[6], projectionAfter[7];
    uint32_t scissor[4], scissorAfter[4];
    GXGetViewportv(viewport);
    GXGetProjectionv(projection);
    GXGetScissor(&scissor[0], &scissor[1], &scissor[2], &scissor[3]);

    const auto begun = recordedCalls([&] { target->begin(); });
    // Begin draws over the whole 640 × 448 frame whatever viewport and scissor were set.
    EXPECT_EQ(callsStartingWith(begun, "GXSetViewport"),
              std::vector<std::string>{"GXSetViewport(0, 0, 640, 448, 0, 1)"});
    EXPECT_EQ(callsStartingWith(begun, "GXSetScissor"), std::vector<std::string>{"GXSetScissor(0, 0, 640, 448)"});

    const auto ended = recordedCalls([&] { target->end(); });
    std::vector<std::string> names;
    // Only the function name before the parenthesis is kept, so the order check ignores arguments.
    for (const std::string& call : ended)
        names.push_back(call.substr(0, call.find('(')));
    EXPECT_EQ(names, (std::vector<std::string>{"GXSetCopyFilter", "GXSetZMode", "GXSetCopyClear",
                                                "GXSetTexCopySrc", "GXSetTexCopyDst", "GXCopyTex", "GXPixModeSync",
                                                "GXSetTexCopySrc", "GXSetTexCopyDst", "GXCopyTex",
                                                "GXSetCopyFilter", "GXSetViewport", "GXSetProjectionv",
                                                "GXSetScissor"}));
    // Stops before the indexed checks below if the record is shorter than expected.
    ASSERT_EQ(names.size(), 14u);
    EXPECT_EQ(ended[1], "GXSetZMode(1, 3, 1)");
    // The clear bytes are 0.2, 0.4 and 0.6 of 255 (51, 102, 153), with depth 0xffffff as the far
    // value.
    EXPECT_EQ(ended[2], "GXSetCopyClear({51, 102, 153, 255}, 0xffffff)");
    // The first copy reads the 256 × 256 rectangle at the entity's offset (100, 50) into the
    // texture.
    EXPECT_EQ(ended[3], "GXSetTexCopySrc(100, 50, 256, 256)");
    EXPECT_EQ(ended[4], "GXSetTexCopyDst(256, 256, 6, 0)");
    // The last argument of GXCopyTex is its clear flag.
    EXPECT_EQ(ended[5].substr(ended[5].size() - 3), " 0)") << "the texture copy does not clear";
    EXPECT_EQ(ended[7], "GXSetTexCopySrc(0, 0, 640, 448)");
    // The second copy reads the whole 640 × 448 frame at half size (320 × 224) with the clear flag
    // set; this copy leaves the clear colour behind.
    EXPECT_EQ(ended[8], "GXSetTexCopyDst(320, 224, 6, 1)");
    EXPECT_EQ(ended[9].substr(ended[9].size() - 3), " 1)") << "the half-size copy clears";

    // End restores the viewport, projection and scissor that were current before begin.
    GXGetViewportv(viewportAfter);
    GXGetProjectionv(projectionAfter);
    GXGetScissor(&scissorAfter[0], &scissorAfter[1], &scissorAfter[2], &scissorAfter[3]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(viewportAfter[i], viewport[i]);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(projectionAfter[i], projection[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(scissorAfter[i], scissor[i]);
}

TEST_F(RenderToTextureTest, TwoTargetsShareTheClearBufferWhichGoesBackToItsOwnHeapWithTheLast)
{
    const int baseA = mHeapA.used();
    const int baseB = mHeapB.used();
    cRenderToTextureEntity* first = makeTarget("first", "rtFirst", 1.0f, 0, 0, 32);
    cRenderToTextureEntity* second = makeTarget("second", "rtSecond", 1.0f, 0, 0, 32);
    first->loadAssets(mHeapA.get());
    // The first load allocates the shared clear buffer; 286720 is 640 × 448.
    const void* shared = Book::cRenderToTextureWii::getDummyData();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Book::cRenderToTextureWii::getViewDataSize(), 286720u);
    // The second load, from another heap, reuses the same buffer, and the live count becomes 2.
    second->loadAssets(mHeapB.get());
    EXPECT_EQ(Book::cRenderToTextureWii::getLiveCount(), 2);
    EXPECT_EQ(Book::cRenderToTextureWii::getDummyData(), shared);

    first->unloadAssets();
    EXPECT_EQ(Book::cRenderToTextureWii::getDummyData(), shared);
    // After the first target unloads, the buffer stays allocated in heap A, because the second
    // target still uses it.
    EXPECT_GE(mHeapA.used() - baseA, 286720) << "the clear buffer is still in the first heap";
    // The last unload frees the buffer back into heap A, so both heaps return to their starting
    // use.
    second->unloadAssets();
    EXPECT_EQ(Book::cRenderToTextureWii::getLiveCount(), 0);
    EXPECT_EQ(Book::cRenderToTextureWii::getDummyData(), nullptr);
    EXPECT_EQ(mHeapA.used(), baseA);
    EXPECT_EQ(mHeapB.used(), baseB);
}

TEST_F(RenderToTextureTest, TheTextureIsFoundInAnyLetterCaseUntilUnloadAndTheHeapIsWholeAgain)
{
    const int base = mHeapA.used();
    cRenderToTextureEntity* target = makeTarget("rt", "lobbyPanel", 1.0f, 0, 0, 128);
    // An entity has no render target before loadAssets.
    EXPECT_EQ(target->getRenderTarget(), nullptr);
    target->loadAssets(mHeapA.get());
    cHcTexture* texture = target->getRenderTarget()->getTexture();
    ASSERT_NE(texture, nullptr);
    // Registry lookup ignores letter case: "LOBBYPANEL" finds the texture registered as
    // "lobbyPanel".
    EXPECT_EQ(cHcTexture::find(cFxName<char>("LOBBYPANEL")), texture);
    EXPECT_EQ(texture->getWidth(), 128u);
    EXPECT_EQ(texture->getHeight(), 128u);
    EXPECT_EQ(texture->getData()->getPlatformData().mImageFormat, HC_IMAGE_FORMAT_COLA8888);

    target->unloadAssets();
    EXPECT_EQ(target->getRenderTarget(), nullptr);
    // Unload removes the texture from the registry and releases all heap memory.
    EXPECT_EQ(cHcTexture::find(cFxName<char>("lobbyPanel")), nullptr);
    EXPECT_EQ(mHeapA.used(), base);
}

TEST_F(RenderToTextureTest, ATextureSizeOutsideOneTo1024PixelsMakesNoTargetAndDrawsNothing)
{
    // Sizes of 0, 2048 and 1e30, and a size with no y, are all rejected.
    for (const char* size : {"{ x = 0, y = 64 }", "{ x = 64, y = 2048 }", "{ x = 1e30, y = 8 }", "{ x = 64 }"})
    {
        SCOPED_TRACE(size);
        auto* target = make<cRenderToTextureEntity>(
            "bad", std::string("{ textureName = 'bad', textureSize = ") + size +
                       ", clearColour = { r = 0, g = 0, b = 0, a = 1 } }");
        target->loadAssets(mHeapA.get());
        EXPECT_EQ(target->getRenderTarget(), nullptr);
        // Begin and end on an entity without a target make no graphics calls.
        EXPECT_TRUE(recordedCalls([&] {
                        target->begin();
                        target->end();
                    }).empty());
        // Destroyed inside the loop, because each round writes g_level.bad and makes its entity
        // again.
        target->destroy();
    }
}

// Levels load and unload on the worker while the main thread draws: targets
// are made and ended there while the main thread looks textures up and
TEST_F(RenderToTextureTest, TargetsMadeOnAnotherThreadWhileTheMainThreadDraws)
{
    cRenderToTextureEntity* drawn = makeTarget("drawn", "rtMain", 1.0f, 0, 0, 32);
    drawn->loadAssets(mHeapA.get());
    std::atomic<bool> done{false};
    // The worker makes and deletes 50 small targets in heap B while the main thread keeps drawing.
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 50; ++i)
            {
                Book::cRenderToTexture* target = Book::cRenderToTexture::newRenderToTexture(
                    "rtWorker", cFxVector2(16, 16), cFxVector2(640, 448), cHcColour(0, 0, 0, 1), mHeapB.get());
                Book::cRenderToTexture::deleteRenderToTexture(target);
            }
            done.store(true);
        });
    int frames = 0;
    // Drawing continues until the worker finishes and at least five frames are done, so the two
    // threads overlap.
    while (!done.load() || frames < 5)
    {
        drawn->begin();
        // The lookup's result is ignored; it only reads the registry while the worker changes it.
        cHcTexture::find(cFxName<char>("rtWorker"));
        drawn->end();
        ++frames;
    }
    worker.join();
    // Only the main thread's target is left live, and its texture is still registered.
    EXPECT_EQ(Book::cRenderToTextureWii::getLiveCount(), 1);
    EXPECT_EQ(cHcTexture::find(cFxName<char>("rtMain")), drawn->getRenderTarget()->getTexture());
}

} // namespace
