/*
 * Plays one movie through a single static sPlayer. Opening reads the fixed header, then the whole
 * header block, keeping a copy of the frame-offset table and the largest frame rounded up to 32
 * bytes. The caller's buffer holds the decoded frame first, then THP_SIMPLE_READ_AHEAD_FRAMES
 * slots of largestFrame bytes, chosen by frame number modulo the slot count. THPSimplePreLoad
 * fills slots in frame order. THPSimpleDecode takes the next due frame from its slot, or reads it
 * there directly, and decodes it to the buffer's front for THPSimpleDrawCurrentFrame. Every read
 * blocks: readSync queues it and waits for onRead.
 */
#include "platform/thp/thp.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/dvd/dvd.h"
#include "platform/gx/gx.h"
#include "platform/gx/mtx.h"
#include "platform/thp/thp_container.h"
#include "platform/vi/vi.h"

namespace
{

constexpr uint32_t kAlign = 32;

uint32_t roundUp(uint32_t n)
{
    return (n + kAlign - 1) / kAlign * kAlign;
}

struct sPlayer
{
    bool initialised = false;
    bool open = false;
    DVDFileInfo file{};
    thp::sHeader header;
    uint8_t* table = nullptr; // the frame offsets, frameCount + 1 big-endian words
    uint32_t largestFrame = 0;
    uint8_t* buffer = nullptr;
    bool audioStarted = false;
    // The read-ahead: frames next to next + queued - 1, slot by frame number.
    uint32_t nextToRead = 0;
    // Between calls nextToRead equals nextToDecode + queued: decoding from the read-ahead lowers
    // queued as nextToDecode rises, and every other path resets or advances both.
    uint32_t queued = 0;
    uint32_t nextToDecode = 0;
    // -1 before the first decode and after a frame fails to decode.
    int32_t current = -1;
    bool clockStarted = false;
    uint32_t clockStart = 0;
};

sPlayer& player()
{
    static sPlayer instance;
    return instance;
}

// One read finished on the drive's thread.
struct sRead
{
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    int32_t result = 0;
};

// Where onRead finds the waiting sRead; only one read is in flight at a time since readSync waits
// for it.
sRead* gPendingRead = nullptr;
char gLastError[160] = {};

void rememberError(const std::string& error)
{
    std::snprintf(gLastError, sizeof gLastError, "%s", error.c_str());
}

void onRead(int32_t result, DVDFileInfo*)
{
    sRead* read = gPendingRead;
    // finished is set under the lock, so the waiter's predicate cannot miss a callback that runs
    // before it starts waiting.
    std::lock_guard<std::mutex> guard(read->lock);
    read->result = result;
    read->finished = true;
    read->done.notify_one();
}

// Statuses under which the drive serves no read until the player acts.
bool driveReportsAnError()
{
    const int32_t status = DVDGetDriveStatus();
    return status == kDvdStatusFatalError || status == kDvdStatusNoDisc || status == kDvdStatusWrongDisc ||
           status == kDvdStatusRetry;
}

// `length` bytes (a multiple of 32) at `offset` into the aligned `into`. A
// read that the drive would hold while it reports an error fails at once:
// the caller is the frame's drawing, which must not wait on a disc that is
// out; its game shows the error screen and plays on afterwards.
bool readSync(DVDFileInfo* file, void* into, uint32_t length, uint32_t offset)
{
    // Checked before queuing, so no read waits in the drive while it is in one of these states.
    if (driveReportsAnError())
        return false;
    sRead read;
    gPendingRead = &read;
    if (DVDReadAsyncPrio(file, into, int32_t(length), int32_t(offset), onRead, 2) == 0)
        return false;
    std::unique_lock<std::mutex> guard(read.lock);
    read.done.wait(guard, [&] { return read.finished; });
    return read.result >= 0;
}

uint32_t frameStart(uint32_t index)
{
    return thp::frameOffset(player().table, index);
}

uint32_t frameSize(uint32_t index)
{
    // The table holds frameCount + 1 offsets, so the last frame's size comes from the entry past
    // it.
    return frameStart(index + 1) - frameStart(index);
}

uint8_t* decodedFrame()
{
    return player().buffer;
}

uint8_t* readAheadSlot(uint32_t frame)
{
    sPlayer& p = player();
    // E.g. with a rounded decoded size of 153600 and largestFrame 8192, frame 6 goes to slot 2, at
    // buffer + 153600 + 16384; frames 2 and 6 share it but are never both queued, since at most
    // four are.
    return p.buffer + roundUp(thp::decodedSize(p.header)) + (frame % THP_SIMPLE_READ_AHEAD_FRAMES) * p.largestFrame;
}

bool readFrameInto(uint32_t frame, uint8_t* into)
{
    // Rounded up to 32 as readSync requires, e.g. 1000 bytes read as 1024; the slot has room since
    // largestFrame is the rounded largest size.
    return readSync(&player().file, into, roundUp(frameSize(frame)), frameStart(frame));
}

void forgetMovie()
{
    sPlayer& p = player();
    if (p.open)
        DVDClose(&p.file);
    delete[] p.table;
    const bool initialised = p.initialised;
    // Resets every field, buffer pointer included (the caller's block is not freed), but keeps
    // whether the player is initialised.
    p = sPlayer();
    p.initialised = initialised;
}

// Frames due by now: frame i is due once i video periods of the movie's
// rate have passed since the first decode.
bool isDue(uint32_t frame)
{
    sPlayer& p = player();
    if (!p.clockStarted)
    {
        p.clockStarted = true;
        p.clockStart = VIGetRetraceCount();
    }
    const uint32_t videoRate = VIGetTvFormat() == VI_PAL ? 50 : 60;
    // Unsigned subtraction stays right when the retrace counter wraps.
    const uint64_t retraces = uint32_t(VIGetRetraceCount() - p.clockStart);
    // Due once retraces * frameRate >= frame * videoRate, in 64 bits so the products cannot
    // overflow; at 60 Hz and 30 fps frame 3 is due after 6 retraces, and frame 0 at once.
    return retraces * p.header.frameRate >= uint64_t(frame) * videoRate;
}

} // namespace

bool THPSimpleInit(int32_t)
{
    forgetMovie();
    player().initialised = true;
    return true;
}

void THPSimpleQuit()
{
    forgetMovie();
    player().initialised = false;
}

bool THPSimpleOpen(const char* fileName)
{
    sPlayer& p = player();
    if (!p.initialised || fileName == nullptr)
        return false;
    forgetMovie();
    gLastError[0] = '\0';
    if (DVDOpen(fileName, &p.file) == 0)
    {
        const int32_t status = DVDGetDriveStatus();
        if (driveReportsAnError())
            rememberError("the disc cannot be read (drive status " + std::to_string(status) + ")");
        else
            rememberError("cannot be opened");
        return false;
    }
    p.open = true;
    alignas(32) uint8_t first[kAlign];
    std::string error;
    if (!readSync(&p.file, first, kAlign, 0) || !thp::parseFixedHeader(first, kAlign, p.header, error))
    {
        rememberError(error.empty() ? "cannot be read" : error);
        forgetMovie();
        return false;
    }
    const uint32_t tableBytes = roundUp(p.header.headerSize);
    uint8_t* all = new (std::align_val_t(kAlign), std::nothrow) uint8_t[tableBytes];
    // Reads the header block from offset 0 again, whole and rounded to 32; the offset table sits
    // at kFixedHeaderSize within it and is checked against the file's length.
    bool ok = all != nullptr && readSync(&p.file, all, tableBytes, 0) &&
              thp::checkOffsets(all, tableBytes, p.header, p.file.length, error);
    if (ok)
    {
        // Copied into a plain array so the aligned block can be freed with the matching aligned
        // delete below.
        p.table = new (std::nothrow) uint8_t[4 * (p.header.frameCount + 1)];
        ok = p.table != nullptr;
        if (ok)
            std::memcpy(p.table, all + thp::kFixedHeaderSize, 4 * (p.header.frameCount + 1));
    }
    ::operator delete[](all, std::align_val_t(kAlign), std::nothrow);
    if (!ok)
    {
        rememberError(error.empty() ? "cannot be read" : error);
        forgetMovie();
        return false;
    }
    // The largest coded frame sets each slot's size; rounded so every slot stays 32-byte aligned.
    for (uint32_t i = 0; i < p.header.frameCount; ++i)
        p.largestFrame = frameSize(i) > p.largestFrame ? frameSize(i) : p.largestFrame;
    p.largestFrame = roundUp(p.largestFrame);
    return true;
}

bool THPSimpleClose()
{
    if (!player().open)
        return false;
    forgetMovie();
    return true;
}

bool THPSimpleGetVideoInfo(THPVideoInfo* info)
{
    const sPlayer& p = player();
    if (!p.open || info == nullptr)
        return false;
    *info = {p.header.width, p.header.height, 0};
    return true;
}

bool THPSimpleGetAudioInfo(THPAudioInfo* info)
{
    if (!player().open || info == nullptr)
        return false;
    *info = {0, 0, 0, 0};
    return true;
}

bool THPSimpleGetHeader(THPHeader* header)
{
    const sPlayer& p = player();
    if (!p.open || header == nullptr)
        return false;
    std::memcpy(header->magic, thp::kMagic, 4);
    header->version = thp::kVersion;
    header->numFrames = p.header.frameCount;
    header->frameRate = p.header.frameRate;
    header->xSize = p.header.width;
    header->ySize = p.header.height;
    header->largestFrameSize = p.largestFrame;
    return true;
}

uint32_t THPSimpleCalcNeedMemory()
{
    const sPlayer& p = player();
    if (!p.open)
        return 0;
    // E.g. 153600 + 4 * 8192 = 186368 bytes.
    return roundUp(thp::decodedSize(p.header)) + THP_SIMPLE_READ_AHEAD_FRAMES * p.largestFrame;
}

bool THPSimpleSetBuffer(void* buffer)
{
    sPlayer& p = player();
    if (!p.open || buffer == nullptr || reinterpret_cast<uintptr_t>(buffer) % kAlign != 0)
        return false;
    p.buffer = static_cast<uint8_t*>(buffer);
    // Any queued frames were in the old block, so the read-ahead restarts at the next frame to
    // decode.
    p.queued = 0;
    p.nextToRead = p.nextToDecode;
    return true;
}

bool THPSimpleAudioStart()
{
    if (!player().open)
        return false;
    player().audioStarted = true;
    return true;
}

bool THPSimpleAudioStop()
{
    if (!player().open)
        return false;
    player().audioStarted = false;
    return true;
}

int32_t THPSimpleDecode(int32_t track)
{
    sPlayer& p = player();
    if (!p.open || p.buffer == nullptr || track != 0)
        return THP_SIMPLE_DECODE_ERROR;
    const uint32_t frame = p.nextToDecode;
    // Past the last frame the answer is NOT_DUE, not an error; the first due check starts the
    // clock.
    if (frame >= p.header.frameCount || !isDue(frame))
        return THP_SIMPLE_DECODE_NOT_DUE;
    int32_t answer = THP_SIMPLE_DECODE_OK;
    const uint8_t* coded = nullptr;
    // Frames are read in order, so the head of the read-ahead is this frame's slot; the answer is
    // OK while more remain, READ_AHEAD when this took the last.
    if (p.queued > 0)
    {
        coded = readAheadSlot(frame);
        --p.queued;
        if (p.queued == 0)
            answer = THP_SIMPLE_DECODE_READ_AHEAD;
    }
    else
    {
        uint8_t* slot = readAheadSlot(frame);
        // A failed read returns before nextToDecode moves, so the next call tries the same frame.
        if (!readFrameInto(frame, slot))
            return THP_SIMPLE_DECODE_ERROR;
        coded = slot;
        p.nextToRead = frame + 1;
        answer = THP_SIMPLE_DECODE_READ_DIRECT;
    }
    // Advanced before decoding, so a damaged frame is skipped and current becomes -1.
    p.nextToDecode = frame + 1;
    if (!thp::decodeFrame(coded, frameSize(frame), p.header, decodedFrame()))
    {
        p.current = -1;
        return THP_SIMPLE_DECODE_ERROR;
    }
    p.current = int32_t(frame);
    return answer;
}

bool THPSimplePreLoad(bool loop)
{
    sPlayer& p = player();
    if (!p.open || p.buffer == nullptr || loop)
        return false;
    // Reads in frame order until four frames are queued or every frame is read; a failed read
    // returns false and keeps the frames already queued.
    while (p.queued < THP_SIMPLE_READ_AHEAD_FRAMES && p.nextToRead < p.header.frameCount)
    {
        if (!readFrameInto(p.nextToRead, readAheadSlot(p.nextToRead)))
            return false;
        ++p.nextToRead;
        ++p.queued;
    }
    return true;
}

bool THPSimpleLoadStop()
{
    sPlayer& p = player();
    if (!p.open)
        return false;
    p.queued = 0;
    // Queued frames are dropped and read again when their turn comes.
    p.nextToRead = p.nextToDecode;
    return true;
}

int32_t THPSimpleGetCurrentFrame()
{
    return player().current;
}

int32_t THPSimpleDrawCurrentFrame(const GXRenderModeObj* mode, uint32_t x, uint32_t y, uint32_t width,
                                  uint32_t height)
{
    const sPlayer& p = player();
    if (!p.open || p.buffer == nullptr || p.current < 0 || mode == nullptr)
        return -1;
    // Only the projection is saved and restored; the vertex, texture, TEV, blend and depth state
    // set below stays changed after the draw.
    float saved[7];
    GXGetProjectionv(saved);
    Mtx44 projection;
    // Maps render-mode pixels with y growing downward, so (x, y) is the quad's top-left corner.
    C_MTXOrtho(projection, 0.0f, float(mode->efbHeight), 0.0f, float(mode->fbWidth), 0.0f, 1.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);

    GXTexObj texture;
    GXInitTexObj(&texture, decodedFrame(), uint16_t(p.header.width), uint16_t(p.header.height), GX_TF_RGB565,
                 GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&texture, GX_LINEAR, GX_LINEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&texture, GX_TEXMAP0);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);

    const float x0 = float(x), y0 = float(y), x1 = float(x + width), y1 = float(y + height);
    // Texture coordinates 0 to 1 stretch the whole frame over width by height pixels.
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(x0, y0, 0.0f);
    GXTexCoord2f32(0.0f, 0.0f);
    GXPosition3f32(x1, y0, 0.0f);
    GXTexCoord2f32(1.0f, 0.0f);
    GXPosition3f32(x1, y1, 0.0f);
    GXTexCoord2f32(1.0f, 1.0f);
    GXPosition3f32(x0, y1, 0.0f);
    GXTexCoord2f32(0.0f, 1.0f);
    GXEnd();
    GXSetProjectionv(saved);
    return p.current;
}

void THPHostReset()
{
    THPSimpleQuit();
}

const char* THPHostGetOpenError()
{
    return gLastError;
}

const uint8_t* THPHostGetDecodedFrame()
{
    const sPlayer& p = player();
    return p.current >= 0 ? p.buffer : nullptr;
}
