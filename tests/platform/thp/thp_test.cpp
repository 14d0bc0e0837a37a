// The movie container and the simple player over a temporary disc: frames
// come out as they went in, one per due retrace and none skipped; damaged
// files and frames are refused with their reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dvd/dvd.h"
#include "platform/thp/thp.h"
#include "platform/thp/thp_container.h"
#include "platform/vi/vi.h"
#include "tests/support/threaded_tests.h"

namespace fs = std::filesystem;

namespace
{

// A 16 × 8 frame of two-byte texels decodes to 256 bytes, the figure the memory test adds to four
// of the largest frame.
constexpr uint32_t kWidth = 16;
constexpr uint32_t kHeight = 8;

// Frame f: texel i holds f × 1000 + i / 3, so runs of three equal texels
// sit between literal stretches.
std::vector<uint8_t> texels(uint32_t frame)
{
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < kWidth * kHeight; ++i)
    {
        // Each texel stores v high byte first; for example, in frame 1, texel 4 has v = 1000 + 4 /
        // 3 = 1001, stored as 0x03, 0xE9.
        const uint32_t v = frame * 1000 + i / 3;
        bytes.push_back(uint8_t(v >> 8));
        bytes.push_back(uint8_t(v));
    }
    return bytes;
}

// Codes each frame's texels with the container's own encoder and wraps them with the rate and the
// 16 × 8 size, so the player tests can compare what is shown with texels(f).
std::vector<uint8_t> movie(uint32_t frames, uint32_t rate)
{
    std::vector<std::vector<uint8_t>> coded;
    for (uint32_t f = 0; f < frames; ++f)
    {
        const std::vector<uint8_t> t = texels(f);
        coded.push_back(thp::encodeFrame(t.data(), t.size()));
    }
    return thp::writeMovie(rate, kWidth, kHeight, coded);
}

thp::sHeader header()
{
    thp::sHeader h;
    h.width = kWidth;
    h.height = kHeight;
    h.frameCount = 1;
    h.frameRate = 60;
    return h;
}

TEST(ThpContainerTest, FramesDecodeToTheTexelsTheyWereCodedFrom)
{
    const thp::sHeader h = header();
    // flat is 256 bytes of 0x5A, that is 128 equal texels; alternating switches between two
    // texels, so no neighbours are equal; growing holds runs of length 1, 2, 3 and so on until the
    // frame is full.
    std::vector<uint8_t> alternating, flat(thp::decodedSize(h), 0x5A), growing;
    for (uint32_t i = 0; i < kWidth * kHeight; ++i)
    {
        alternating.push_back(i % 2 ? 0xFF : 0x00);
        alternating.push_back(0x11);
    }
    // Runs of 1, 2, 3, ... texels whose two bytes differ: repeats of every
    // length modulo four, in the bytes' order.
    for (uint32_t run = 1; growing.size() < thp::decodedSize(h); ++run)
        for (uint32_t i = 0; i < run && growing.size() < thp::decodedSize(h); ++i)
        {
            // Both bytes change with each run, so every run ends where the next one begins.
            growing.push_back(uint8_t(0xA0 + run));
            growing.push_back(uint8_t(run));
        }
    for (const std::vector<uint8_t>& frame : {texels(0), texels(7), alternating, flat, growing})
    {
        const std::vector<uint8_t> coded = thp::encodeFrame(frame.data(), frame.size());
        // No pattern may code to more than maxFrameSize for the header.
        EXPECT_LE(coded.size(), thp::maxFrameSize(h));
        std::vector<uint8_t> out(thp::decodedSize(h));
        // Decoding takes the header for the frame's size and must give back exactly the bytes that
        // were coded.
        ASSERT_TRUE(thp::decodeFrame(coded.data(), coded.size(), h, out.data()));
        EXPECT_EQ(out, frame);
    }
    // 128 equal texels: one repeat packet.
    EXPECT_EQ(thp::encodeFrame(flat.data(), flat.size()).size(), 4u);
}

TEST(ThpContainerTest, DamagedFramesAreRefused)
{
    const thp::sHeader h = header();
    std::vector<uint8_t> out(thp::decodedSize(h));
    // A well-coded frame; the first case cuts its last two bytes off.
    const std::vector<uint8_t> good = thp::encodeFrame(texels(1).data(), texels(1).size());
    const struct
    {
        const char* name;
        std::vector<uint8_t> coded;
    } cases[] = {
        {"ends early", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"empty", {}},
        {"a repeat past the frame", {0x80, 0xFF, 1, 2}},
        {"a literal cut off", {0x7F, 1, 2, 3}},
        {"a repeat without its texel", {0x80, 0x00, 1}},
        {"a repeat without its count", {0x80}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every damaged input must make decodeFrame answer false.
        EXPECT_FALSE(thp::decodeFrame(c.coded.data(), c.coded.size(), h, out.data()));
    }
}

TEST(ThpContainerTest, HeadersAndFrameTablesOutsideTheRulesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = movie(3, 60);
    // Copies the good movie and overwrites bytes from offset at; the reasons show the frame count
    // at 8, the rate at 12, the width at 16, the reserved word at 20, the offsets of frames 0 and
    // 1 at 24 and 28, and the word at 36 bounding frame 2.
    auto with = [&](size_t at, std::vector<uint8_t> bytes)
    {
        std::vector<uint8_t> file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + long(at));
        return file;
    };
    const struct
    {
        const char* name;
        std::vector<uint8_t> file;
        std::string reason;
    } cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 10), "shorter than its header"},
        {"magic", with(0, {'T', 'H', 'P', 'x'}), "not a movie (no \"THPm\" at its start)"},
        {"version", with(4, {0, 0, 0, 2}), "version 2, not 1"},
        {"no frames", with(8, {0, 0, 0, 0}), "frame count 0 outside 1 to 65535"},
        {"rate", with(12, {0, 0, 0, 0}), "frame rate 0 outside 1 to 120"},
        {"width", with(16, {0, 6}), "frame size 6 x 8 is not a multiple of 4 from 4 to 1024"},
        {"reserved", with(20, {0, 0, 0, 1}), "reserved word not 0"},
        {"misaligned", with(28, {0, 0, 0, 0x41}), "frame 1 is not at a multiple of 32"},
        {"overlapping", with(24, {0, 0, 0, 0x20}), "the first frame overlaps the frame table"},
        {"out of order", with(28, {0, 0, 0, 0x20}), "frame 0 is empty or out of order"},
        {"past the end", with(36, {0, 0, uint8_t((good.size() + 32) >> 8), uint8_t(good.size() + 32)}),
         "the frames run past the end of the file"},
        {"too large", with(36, {0, 0, 0x40, 0}), "frame 2 is larger than a frame can be"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        thp::sHeader h;
        std::string error;
        // checkOffsets runs only when the header parsed, and error holds the reason of whichever
        // step failed; the file's own size is passed as its length.
        const bool ok = thp::parseFixedHeader(c.file.data(), c.file.size(), h, error) &&
                        thp::checkOffsets(c.file.data(), c.file.size(), h, c.file.size(), error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.reason);
    }
    // The unchanged movie passes both checks, so each case above fails only because of its own
    // change.
    thp::sHeader h;
    std::string error;
    ASSERT_TRUE(thp::parseFixedHeader(good.data(), good.size(), h, error));
    EXPECT_TRUE(thp::checkOffsets(good.data(), good.size(), h, good.size(), error)) << error;
}

// The disc's reads complete on the drive's thread.
ENGINE_TEST_SUITE_STARTS_THREADS(ThpPlayerTest);

// Each test gets a temporary disc whose root holds a Movies folder, a video interface on the
// deterministic clock, and a freshly reset player.
class ThpPlayerTest : public ::testing::Test
{
protected:
    fs::path mRoot;
    std::vector<uint8_t> mBuffer;

    void SetUp() override
    {
        char pattern[] = "/tmp/thp_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mRoot = pattern;
        fs::create_directories(mRoot / "Movies");
        // Movies are then opened by paths relative to this root, such as Movies/intro.thp.
        ASSERT_EQ(DVDSetDiscRoot(mRoot.c_str()), 1);
        VIHostReset();
        // The clock is set to deterministic before VIInit, so the tests advance time with
        // VIHostStepRetrace and the frame timing below can be counted exactly.
        VIHostSetClock(eVIHostClock::deterministic);
        VIInit();
        THPHostReset();
        ASSERT_TRUE(THPSimpleInit(0));
    }

    void TearDown() override
    {
        // The player and the video interface are reset before the disc root is cleared and the
        // folder is removed.
        THPHostReset();
        VIHostReset();
        DVDSetDiscRoot(nullptr);
        fs::remove_all(mRoot);
    }

    void put(const char* name, const std::vector<uint8_t>& bytes)
    {
        // Written in binary; the stream closes at the end of the statement, so the movie is
        // complete before it is opened.
        std::ofstream(mRoot / "Movies" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }

    // Opens the movie and gives it an aligned buffer of the size it asks for.
    void open(const char* name)
    {
        ASSERT_TRUE(THPSimpleOpen(name)) << THPHostGetOpenError();
        const uint32_t need = THPSimpleCalcNeedMemory();
        mBuffer.assign(need + 32, 0);
        // Rounds the start up to a multiple of 32, with the 32 extra bytes covering the shift: an
        // address ending in 20 moves by 12, and one already aligned moves by (32 - 0) % 32 = 0.
        uint8_t* aligned = mBuffer.data() + (32 - reinterpret_cast<uintptr_t>(mBuffer.data()) % 32) % 32;
        ASSERT_TRUE(THPSimpleSetBuffer(aligned));
    }

    static std::vector<uint8_t> shown()
    {
        const uint8_t* frame = THPHostGetDecodedFrame();
        // Copies the 256 decoded bytes for comparison with texels(f), or gives an empty vector
        // when no frame has been decoded.
        return frame == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(frame, frame + kWidth * kHeight * 2);
    }
};

TEST_F(ThpPlayerTest, ReportsTheMoviesHeaderAndTheMemoryItNeeds)
{
    put("intro.thp", movie(5, 30));
    open("Movies/intro.thp");
    THPHeader h{};
    ASSERT_TRUE(THPSimpleGetHeader(&h));
    EXPECT_EQ(h.numFrames, 5u);
    EXPECT_EQ(h.frameRate, 30u);
    EXPECT_EQ(h.xSize, kWidth);
    EXPECT_EQ(h.ySize, kHeight);
    THPVideoInfo video{};
    ASSERT_TRUE(THPSimpleGetVideoInfo(&video));
    EXPECT_EQ(video.xSize, kWidth);
    THPAudioInfo audio{};
    ASSERT_TRUE(THPSimpleGetAudioInfo(&audio));
    EXPECT_EQ(audio.sndChannels, 0u);
    // The decoded frame (256 bytes) and four of the largest frame.
    EXPECT_EQ(THPSimpleCalcNeedMemory(), 256u + 4 * h.largestFrameSize);
    EXPECT_EQ(h.largestFrameSize % 32, 0u);
}

TEST_F(ThpPlayerTest, EachFrameFallsDueByTheVideoClockAndNoneIsSkipped)
{
    put("half.thp", movie(4, 30));
    open("Movies/half.thp");
    // -1 means that no frame has been decoded yet.
    EXPECT_EQ(THPSimpleGetCurrentFrame(), -1);
    // Nothing read ahead yet: the first frame comes straight from the disc.
    EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_READ_DIRECT);
    EXPECT_EQ(THPSimpleGetCurrentFrame(), 0);
    EXPECT_EQ(shown(), texels(0));
    // After the preload, later frames are answered OK or READ_AHEAD instead of READ_DIRECT.
    ASSERT_TRUE(THPSimplePreLoad(false));
    // 30 frames a second: a new frame every second retrace.
    const int32_t expected[] = {THP_SIMPLE_DECODE_NOT_DUE, THP_SIMPLE_DECODE_OK, THP_SIMPLE_DECODE_NOT_DUE,
                                THP_SIMPLE_DECODE_OK, THP_SIMPLE_DECODE_NOT_DUE, THP_SIMPLE_DECODE_READ_AHEAD,
                                THP_SIMPLE_DECODE_NOT_DUE, THP_SIMPLE_DECODE_NOT_DUE};
    // Traced: frames 1, 2 and 3 fall due on steps 1, 3 and 5; step 7 would be due for frame 4, but
    // the movie has only frames 0 to 3, so it stays NOT_DUE.
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
    {
        SCOPED_TRACE(i);
        VIHostStepRetrace();
        EXPECT_EQ(THPSimpleDecode(0), expected[i]);
    }
    EXPECT_EQ(THPSimpleGetCurrentFrame(), 3);
    EXPECT_EQ(shown(), texels(3));

    // Many retraces later the player still decodes one frame a call.
    put("more.thp", movie(3, 60));
    open("Movies/more.thp");
    // The new movie starts again at frame 0, and with no preload every frame is read directly.
    EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_READ_DIRECT);
    for (int i = 0; i < 10; ++i)
        VIHostStepRetrace();
    // Ten retraces make several frames due at 60 a second, yet this call gives frame 1: no frames
    // are skipped to catch up.
    EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_READ_DIRECT);
    EXPECT_EQ(THPSimpleGetCurrentFrame(), 1);
    EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_READ_DIRECT);
    EXPECT_EQ(shown(), texels(2));
    // Frame 2 is the last of three, so nothing more falls due.
    EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_NOT_DUE);
}

TEST_F(ThpPlayerTest, MissingAndDamagedMoviesAreRefusedAndADamagedFrameIsAnError)
{
    EXPECT_FALSE(THPSimpleOpen("Movies/none.thp"));
    EXPECT_STREQ(THPHostGetOpenError(), "cannot be opened");
    // With no movie open, no memory is needed and decoding answers an error.
    EXPECT_EQ(THPSimpleCalcNeedMemory(), 0u);
    EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_ERROR);

    std::vector<uint8_t> bad = movie(2, 60);
    // Changing the fourth byte spoils the THPm at the start of the file.
    bad[3] = 'x';
    put("bad.thp", bad);
    EXPECT_FALSE(THPSimpleOpen("Movies/bad.thp"));
    EXPECT_STREQ(THPHostGetOpenError(), "not a movie (no \"THPm\" at its start)");

    // Frame 1's first packet becomes a repeat that runs past the frame.
    std::vector<uint8_t> damaged = movie(2, 60);
    // Frame 1's offset is the big-endian word at 28 in the frame table.
    const uint32_t second = uint32_t(damaged[28]) << 24 | damaged[29] << 16 | damaged[30] << 8 | damaged[31];
    damaged[second] = 0xFF;
    damaged[second + 1] = 0xFF;
    put("damaged.thp", damaged);
    open("Movies/damaged.thp");
    EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_READ_DIRECT);
    VIHostStepRetrace();
    // The error comes when frame 1 falls due; the current frame then reads -1, and drawing answers
    // -1.
    EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_ERROR);
    EXPECT_EQ(THPSimpleGetCurrentFrame(), -1);
    EXPECT_EQ(THPSimpleDrawCurrentFrame(nullptr, 0, 0, kWidth, kHeight), -1);
}

TEST_F(ThpPlayerTest, WhileTheDriveReportsAnErrorReadsFailAtOnceAndTheMovieGoesOnAfter)
{
    put("intro.thp", movie(3, 60));
    for (const int32_t status :
         {kDvdStatusFatalError, kDvdStatusNoDisc, kDvdStatusWrongDisc, kDvdStatusRetry})
    {
        SCOPED_TRACE(status);
        // While a status is forced, the open fails at once, and its reason carries the status
        // number; once the status is cleared, the same movie opens.
        DVDTestForceDriveStatus(status);
        EXPECT_FALSE(THPSimpleOpen("Movies/intro.thp"));
        EXPECT_EQ(std::string(THPHostGetOpenError()),
                  "the disc cannot be read (drive status " + std::to_string(status) + ")");
        DVDTestClearDriveStatus();

        open("Movies/intro.thp");
        EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_READ_DIRECT);
        VIHostStepRetrace();
        // Neither the read ahead nor the next frame waits for the disc.
        DVDTestForceDriveStatus(status);
        EXPECT_FALSE(THPSimplePreLoad(false));
        EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_ERROR);
        // The failed decode leaves frame 0 current, and once the status clears, frame 1 is read
        // directly and shown, so the failure skipped no frame.
        EXPECT_EQ(THPSimpleGetCurrentFrame(), 0);
        DVDTestClearDriveStatus();
        EXPECT_EQ(THPSimpleDecode(0), THP_SIMPLE_DECODE_READ_DIRECT);
        EXPECT_EQ(THPSimpleGetCurrentFrame(), 1);
        EXPECT_EQ(shown(), texels(1));
    }
}

} // namespace
