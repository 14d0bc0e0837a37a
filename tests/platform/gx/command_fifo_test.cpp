// The call record, the FIFO's break point and draw-sync tokens.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/os/os.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/support/threaded_tests.h"

using namespace gxtest;

namespace
{

std::atomic<int> gBreakPoints{0};
std::atomic<bool> gBreakPointUnderInterruptLock{false};
std::vector<uint16_t> gTokens; // written by the draw-sync callback under the interrupt lock

void countBreakPoint()
{
    // Interrupts are already disabled by this thread: the callback runs as an interrupt.
    const int level = OSDisableInterrupts();
    gBreakPointUnderInterruptLock = level == 0;
    OSRestoreInterrupts(level);
    ++gBreakPoints;
}

void keepToken(uint16_t token)
{
    gTokens.push_back(token);
}

uint8_t efbRed(uint32_t x, uint32_t y)
{
    uint8_t rgba[4];
    GXHostPeekEfb(x, y, rgba, nullptr);
    return rgba[0];
}

void* writePointer()
{
    void* read = nullptr;
    void* write = nullptr;
    GXGetFifoPtrs(GXGetCPUFifo(), &read, &write);
    return write;
}

class GXFifoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        begin2D(32, 32, GXColor{0, 0, 0, 255});
        gBreakPoints = 0;
        gBreakPointUnderInterruptLock = false;
        gTokens.clear();
        GXSetBreakPtCallback(countBreakPoint);
    }
    void TearDown() override { GXHostReset(); }
};

TEST(GXRecordingTest, CallsAreReadBackInOrderWithTheirArguments)
{
    GXHostReset();
    GXHostSetRecording(true);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    GXSetCopyClear(GXColor{0, 255, 0, 255}, 0xFFFFFF);
    GXSetTevKColor(GX_KCOLOR2, GXColor{1, 2, 3, 4});
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    GXPosition3f32(1.5f, -2, 0);
    GXEnd();
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
    GXSetTevOp(GX_TEVSTAGE1, GX_MODULATE);
    const GXVtxDescList desc[] = {{GX_VA_POS, GX_INDEX16}, {GX_VA_CLR0, GX_INDEX16}, {GX_VA_NULL, GX_NONE}};
    GXSetVtxDescv(desc);
    GXHostSetRecording(false);
    GXSetCullMode(GX_CULL_ALL); // not recorded

    const std::vector<std::string> expected = {
        "GXSetBlendMode(1, 4, 5, 0)",
        "GXSetCopyClear({0, 255, 0, 255}, 0xffffff)",
        "GXSetTevKColor(2, {1, 2, 3, 4})",
        "GXBegin(144, 0, 3)",
        "GXPosition3f32(1.5, -2, 0)",
        "GXEnd()",
        "GXSetZMode(1, 3, 0)",
        // Calls made inside a library call are not recorded again.
        "GXSetTevOp(1, 0)",
        "GXSetVtxDescv({9, 3}, {11, 3})",
    };
    ASSERT_EQ(GXHostRecordCount(), expected.size());
    for (uint32_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(GXHostRecordedCall(i), expected[i]) << "call " << i;

    GXHostSetRecording(true);
    EXPECT_EQ(GXHostRecordCount(), 0u) << "switching the record on starts an empty one";
    GXHostSetRecording(false);
}

TEST_F(GXFifoTest, CommandsAfterAnArmedBreakPointWaitUntilItIsDisabled)
{
    GXFlush();
    GXEnableBreakPt(writePointer());
    EXPECT_EQ(gBreakPoints, 1) << "everything before it has run: the break point is reached at once";
    EXPECT_TRUE(gBreakPointUnderInterruptLock);

    quad(0, 0, 32, 32, GXColor{255, 0, 0, 255});
    EXPECT_EQ(efbRed(10, 10), 0) << "held back by the break point";
    EXPECT_GT(GXHostPendingCommands(), 0u);
    GXDrawDone();
    EXPECT_EQ(efbRed(10, 10), 0) << "draw-done does not pass an armed break point";

    GXDisableBreakPt();
    EXPECT_EQ(efbRed(10, 10), 255);
    EXPECT_EQ(GXHostPendingCommands(), 0u);
    EXPECT_EQ(gBreakPoints, 1);
}

TEST_F(GXFifoTest, MovingTheBreakPointRunsTheCommandsBeforeItAndCallsBackOncePerBreakPoint)
{
    GXEnableBreakPt(writePointer());
    EXPECT_EQ(gBreakPoints, 1);
    quad(0, 0, 16, 32, GXColor{255, 0, 0, 255}); // first frame
    GXFlush();
    void* endOfFirst = writePointer();
    quad(16, 0, 32, 32, GXColor{255, 0, 0, 255}); // second frame
    GXFlush();
    EXPECT_EQ(efbRed(4, 4), 0);

    GXEnableBreakPt(endOfFirst);
    EXPECT_EQ(efbRed(4, 4), 255) << "the first frame ran";
    EXPECT_EQ(efbRed(20, 4), 0) << "the second waits at the new break point";
    EXPECT_EQ(gBreakPoints, 2);
    GXFlush();
    EXPECT_EQ(gBreakPoints, 2) << "a break point already reached calls back once";

    GXDisableBreakPt();
    EXPECT_EQ(efbRed(20, 4), 255);
    EXPECT_EQ(gBreakPoints, 2);
}

// As the display manager's break-point callback does: move on to the next frame from the callback.
std::vector<void*> gFrameEnds;
size_t gNextFrame = 0;
void advanceFromCallback()
{
    ++gBreakPoints;
    if (gNextFrame < gFrameEnds.size())
        GXEnableBreakPt(gFrameEnds[gNextFrame++]);
    else
        GXDisableBreakPt();
}

TEST_F(GXFifoTest, ACallbackThatMovesTheBreakPointRunsEachFrameInTurn)
{
    GXEnableBreakPt(writePointer());
    gBreakPoints = 0;
    gFrameEnds.clear();
    quad(0, 0, 8, 8, GXColor{255, 0, 0, 255});
    gFrameEnds.push_back(writePointer());
    quad(8, 0, 16, 8, GXColor{255, 0, 0, 255});
    gFrameEnds.push_back(writePointer());
    EXPECT_EQ(efbRed(4, 4), 0);

    GXSetBreakPtCallback(advanceFromCallback);
    gNextFrame = 1;
    GXEnableBreakPt(gFrameEnds[0]);
    EXPECT_EQ(gBreakPoints, 2) << "one call per frame end reached";
    EXPECT_EQ(efbRed(4, 4), 255);
    EXPECT_EQ(efbRed(12, 4), 255);
    EXPECT_EQ(GXHostPendingCommands(), 0u);
}

ENGINE_TEST_STARTS_THREADS(GXFifoTest, ABreakPointReleasedOnAnotherThreadRunsTheHeldCommandsThere);
TEST_F(GXFifoTest, ABreakPointReleasedOnAnotherThreadRunsTheHeldCommandsThere)
{
    GXEnableBreakPt(writePointer());
    quad(0, 0, 32, 32, GXColor{255, 0, 0, 255});
    GXSetDrawSync(7);
    std::thread video(
        []
        {
            const int level = OSDisableInterrupts(); // as a retrace callback would run
            GXDisableBreakPt();
            OSRestoreInterrupts(level);
        });
    video.join();
    EXPECT_EQ(efbRed(10, 10), 255);
    EXPECT_EQ(GXReadDrawSync(), 7);
}

TEST_F(GXFifoTest, DrawSyncTokensArriveWhenTheProcessorReachesThem)
{
    GXSetDrawSyncCallback(keepToken);
    GXSetDrawSync(1);
    EXPECT_EQ(GXReadDrawSync(), 1);
    GXEnableBreakPt(writePointer());
    GXSetDrawSync(2);
    EXPECT_EQ(GXReadDrawSync(), 1) << "the second token waits behind the break point";
    GXDisableBreakPt();
    EXPECT_EQ(GXReadDrawSync(), 2);
    EXPECT_EQ(gTokens, (std::vector<uint16_t>{1, 2}));
}

// Held commands take their memory from a fixed ring and, once it is full,
// from the C library. A break point moved halfway lets the front of the ring
// go while later commands wrap around behind the ones still held; all run in
// the order written, the primitive held among them too.
TEST_F(GXFifoTest, MoreHeldCommandsThanTheRingHoldsRunInTheOrderWritten)
{
    GXSetDrawSyncCallback(keepToken);
    GXEnableBreakPt(writePointer());
    uint16_t next = 0;
    const auto tokens = [&next](int count)
    {
        for (int i = 0; i < count; ++i)
            GXSetDrawSync(next++);
    };
    tokens(12000);
    void* endOfFirst = writePointer();
    tokens(12000);
    GXEnableBreakPt(endOfFirst);
    EXPECT_EQ(gTokens.size(), 12000u) << "the commands before the moved break point ran";
    tokens(8000);
    quad(0, 0, 32, 32, GXColor{255, 0, 0, 255});
    EXPECT_EQ(efbRed(10, 10), 0) << "the primitive waits behind the break point";

    GXDisableBreakPt();
    EXPECT_EQ(GXHostPendingCommands(), 0u);
    EXPECT_EQ(efbRed(10, 10), 255);
    ASSERT_EQ(gTokens.size(), 32000u);
    for (uint16_t i = 0; i < 32000; ++i)
        ASSERT_EQ(gTokens[i], i) << "token " << i;
}

// A primitive of `quads` copies of one quad: 64 bytes a quad, so that 2,000
// make a strip of 128,000 bytes, as long as a frame's particle strip.
void longStrip(float x0, float x1, GXColor color, int quads)
{
    GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<uint16_t>(4 * quads));
    for (int q = 0; q < quads; ++q)
    {
        const float xs[4] = {x0, x0, x1, x1};
        const float ys[4] = {0, 32, 32, 0};
        for (int i = 0; i < 4; ++i)
        {
            GXPosition3f32(xs[i], ys[i], -0.5f);
            GXColor4u8(color.r, color.g, color.b, color.a);
        }
    }
    GXEnd();
}

// Long held primitives keep their own bytes while the writer goes on with
// the next one, frame after frame as their buffers come back for reuse; a
// short one held between them too.
TEST_F(GXFifoTest, LongPrimitivesHeldTogetherEachDrawTheirOwnVertices)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        const uint8_t shade = static_cast<uint8_t>(100 + 50 * frame);
        GXEnableBreakPt(writePointer());
        longStrip(0, 10, GXColor{shade, 0, 0, 255}, 2000);
        quad(10, 0, 20, 32, GXColor{0, 0, shade, 255});
        longStrip(20, 32, GXColor{0, shade, 0, 255}, 2000);
        EXPECT_NE(efbRed(5, 5), shade) << "held back by the break point";
        GXDisableBreakPt();
        EXPECT_EQ(GXHostPendingCommands(), 0u);
        uint8_t left[4], middle[4], right[4];
        GXHostPeekEfb(5, 5, left, nullptr);
        GXHostPeekEfb(15, 5, middle, nullptr);
        GXHostPeekEfb(25, 5, right, nullptr);
        EXPECT_EQ(left[0], shade);
        EXPECT_EQ(left[1], 0);
        EXPECT_EQ(middle[2], shade);
        EXPECT_EQ(right[0], 0);
        EXPECT_EQ(right[1], shade);
    }
}

// The thread that releases the break point runs the long primitives and
// gives their buffers back; the writer takes them up for its next frame.
ENGINE_TEST_STARTS_THREADS(GXFifoTest, LongPrimitivesReleasedOnAnotherThreadGiveTheirBuffersBack);
TEST_F(GXFifoTest, LongPrimitivesReleasedOnAnotherThreadGiveTheirBuffersBack)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        const uint8_t shade = static_cast<uint8_t>(100 + 50 * frame);
        GXEnableBreakPt(writePointer());
        longStrip(0, 16, GXColor{shade, 0, 0, 255}, 2000);
        longStrip(16, 32, GXColor{0, shade, 0, 255}, 2000);
        std::thread video(
            []
            {
                const int level = OSDisableInterrupts();
                GXDisableBreakPt();
                OSRestoreInterrupts(level);
            });
        video.join();
        EXPECT_EQ(efbRed(8, 8), shade);
        uint8_t right[4];
        GXHostPeekEfb(24, 8, right, nullptr);
        EXPECT_EQ(right[1], shade);
    }
}

} // namespace
