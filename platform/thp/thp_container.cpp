/*
 * Reads and writes the movie container: a 24-byte big-endian header, a table of frameCount + 1
 * big-endian frame offsets, then run-length-coded frames, each starting on a 32-byte boundary. A
 * reader calls parseFixedHeader first, which fills sHeader including headerSize. It then calls
 * checkOffsets with at least headerSize bytes, and decodeFrame on the bytes between two
 * consecutive offsets. maxFrameSize, derived from the same sHeader, bounds each frame during the
 * offset check. encodeFrame and writeMovie build the same layout in the other direction.
 */
#include "platform/thp/thp_container.h"

#include <cstring>

namespace thp
{

namespace
{

// Big-endian: every multi-byte field of the container is stored most significant byte first,
// whatever the host.
uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t read16(const uint8_t* p)
{
    return uint32_t(p[0]) << 8 | p[1];
}

} // namespace

// Fields lie at fixed offsets: magic 0, version 4, frame count 8, frame rate 12, width 16, height
// 18, and a reserved zero word at 20. Each failure sets `error` and returns false through the
// comma operator; `header` may then be partly filled, and headerSize is set only on success.
bool parseFixedHeader(const uint8_t* bytes, size_t size, sHeader& header, std::string& error)
{
    if (size < kFixedHeaderSize)
        return error = "shorter than its header", false;
    if (std::memcmp(bytes, kMagic, 4) != 0)
        return error = "not a movie (no \"THPm\" at its start)", false;
    if (read32(bytes + 4) != kVersion)
        return error = "version " + std::to_string(read32(bytes + 4)) + ", not 1", false;
    header.frameCount = read32(bytes + 8);
    header.frameRate = read32(bytes + 12);
    header.width = read16(bytes + 16);
    header.height = read16(bytes + 18);
    if (header.frameCount == 0 || header.frameCount > kMaxFrames)
        return error = "frame count " + std::to_string(header.frameCount) + " outside 1 to 65535", false;
    if (header.frameRate == 0 || header.frameRate > kMaxFrameRate)
        return error = "frame rate " + std::to_string(header.frameRate) + " outside 1 to 120", false;
    // Sides must be multiples of 4 from 4 to 1024: 640 x 480 passes, while 642 x 480 fails because
    // 642 % 4 is 2.
    if (header.width == 0 || header.height == 0 || header.width > kMaxSide || header.height > kMaxSide ||
        header.width % 4 != 0 || header.height % 4 != 0)
        return error = "frame size " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                       " is not a multiple of 4 from 4 to 1024",
               false;
    if (read32(bytes + 20) != 0)
        return error = "reserved word not 0", false;
    // The table holds frameCount + 1 words, the last marking the end of the final frame: 100
    // frames give 24 + 4 * 101 = 428 bytes.
    header.headerSize = kFixedHeaderSize + 4 * (header.frameCount + 1);
    return true;
}

// `table` points at the first table word (bytes + kFixedHeaderSize); nothing is bounds-checked, so
// index must be at most frameCount and the table must already be known to lie in memory.
uint32_t frameOffset(const uint8_t* table, uint32_t index)
{
    return read32(table + 4 * index);
}

// Only the fixed header and the table need to be in `bytes`; frame data is checked only against
// fileSize, so a caller may pass just the start of a file.
bool checkOffsets(const uint8_t* bytes, size_t size, const sHeader& header, uint64_t fileSize, std::string& error)
{
    if (size < header.headerSize)
        return error = "shorter than its frame table", false;
    const uint8_t* table = bytes + kFixedHeaderSize;
    const uint32_t limit = maxFrameSize(header);
    // Frame 0 must start at or after the table's end; writeMovie places it at 448 for 100 frames,
    // the table's 428 bytes padded to 32.
    if (frameOffset(table, 0) < header.headerSize)
        return error = "the first frame overlaps the frame table", false;
    // The bound is inclusive: entry frameCount is the end offset, which must be aligned and must
    // follow the last frame like any other entry.
    for (uint32_t i = 0; i <= header.frameCount; ++i)
    {
        const uint32_t offset = frameOffset(table, i);
        if (offset % kFrameAlignment != 0)
            return error = "frame " + std::to_string(i) + " is not at a multiple of 32", false;
        if (i == 0)
            continue;
        const uint32_t previous = frameOffset(table, i - 1);
        // Offsets must strictly increase, so every frame has at least one byte; testing order
        // before the subtraction below keeps offset - previous from wrapping.
        if (offset <= previous)
            return error = "frame " + std::to_string(i - 1) + " is empty or out of order", false;
        if (offset - previous > limit)
            return error = "frame " + std::to_string(i - 1) + " is larger than a frame can be", false;
    }
    // Since the offsets increase, the last one bounds the end of every frame.
    if (frameOffset(table, header.frameCount) > fileSize)
        return error = "the frames run past the end of the file", false;
    return true;
}

// At most 1024 * 1024 * 2 bytes, so the product fits in 32 bits.
uint32_t decodedSize(const sHeader& header)
{
    return header.width * header.height * 2;
}

// Worst case of all-literal coding: one control byte per 128 texels plus two bytes per texel. For
// 640 x 480 that is 307200 texels, 2400 packets and 616800 bytes, already a multiple of 32.
uint32_t maxFrameSize(const sHeader& header)
{
    const uint32_t texels = header.width * header.height;
    const uint32_t packets = (texels + kMaxLiteral - 1) / kMaxLiteral;
    const uint32_t bytes = packets + texels * 2;
    return (bytes + kFrameAlignment - 1) / kFrameAlignment * kFrameAlignment;
}

// A control byte below 0x80 is a literal of control + 1 texels, copied as they are. From 0x80 up,
// its low 7 bits and the next byte give a count, plus 2, of the one texel that follows. Each
// packet is checked against both the bytes left to read and the room left in `out` before anything
// is copied; bytes left over after the frame is full are ignored.
bool decodeFrame(const uint8_t* coded, size_t codedSize, const sHeader& header, uint8_t* out)
{
    const size_t total = decodedSize(header);
    size_t written = 0;
    size_t read = 0;
    while (written < total)
    {
        if (read >= codedSize)
            return false;
        const uint8_t control = coded[read++];
        if (control < 0x80)
        {
            // Control 0x03, for example, gives 4 texels, 8 bytes.
            const size_t bytes = (size_t(control) + 1) * 2;
            if (bytes > codedSize - read || bytes > total - written)
                return false;
            std::memcpy(out + written, coded + read, bytes);
            read += bytes;
            written += bytes;
        }
        else
        {
            // A repeat needs the count's low byte and the texel's two bytes.
            if (3 > codedSize - read)
                return false;
            // Control 0x81 followed by 0x05 gives 0x105 + 2 = 263 texels.
            const size_t count = (size_t(control & 0x7F) << 8 | coded[read]) + 2;
            if (count * 2 > total - written)
                return false;
            // The texel's two bytes as they lie, four texels to a store: a
            // frame's flat areas are long runs.
            uint16_t texel;
            std::memcpy(&texel, coded + read + 1, 2);
            read += 3;
            // The multiplication copies the 16-bit texel into all four 16-bit lanes, so each
            // 8-byte store writes the same two bytes four times in their original order.
            const uint64_t four = texel * 0x0001000100010001ull;
            uint8_t* run = out + written;
            size_t i = 0;
            for (; i + 4 <= count; i += 4)
                std::memcpy(run + 2 * i, &four, 8);
            for (; i < count; ++i)
                std::memcpy(run + 2 * i, &texel, 2);
            written += count * 2;
        }
    }
    return true;
}

// Greedy: at each position it takes a repeat packet when at least two equal texels start there,
// otherwise a literal. Texels are compared as 16-bit values only for equality and are copied byte
// for byte; an odd last byte of `size` is dropped.
std::vector<uint8_t> encodeFrame(const uint8_t* texels, size_t size)
{
    std::vector<uint8_t> coded;
    const size_t count = size / 2;
    auto texel = [&](size_t i) { return uint32_t(texels[2 * i]) << 8 | texels[2 * i + 1]; };
    size_t i = 0;
    while (i < count)
    {
        size_t same = 1;
        while (i + same < count && same < kMaxRepeat && texel(i + same) == texel(i))
            ++same;
        if (same >= 2)
        {
            // Stores same - 2 across the control's low 7 bits and the next byte: 32769 texels give
            // 0x7FFF, which is control 0xFF followed by 0xFF.
            coded.push_back(uint8_t(0x80 | (same - 2) >> 8));
            coded.push_back(uint8_t(same - 2));
            coded.push_back(texels[2 * i]);
            coded.push_back(texels[2 * i + 1]);
            i += same;
            continue;
        }
        // A literal run up to the next pair of equal texels.
        size_t literal = 1;
        // The literal stops before a texel equal to the one after it, so that pair starts a
        // repeat: A B B gives a literal of A, then a repeat of two B.
        while (i + literal < count && literal < kMaxLiteral &&
               !(i + literal + 1 < count && texel(i + literal) == texel(i + literal + 1)))
            ++literal;
        coded.push_back(uint8_t(literal - 1));
        coded.insert(coded.end(), texels + 2 * i, texels + 2 * (i + literal));
        i += literal;
    }
    return coded;
}

// Fields are written in parseFixedHeader's order; the table is first reserved as zeros and filled
// in once every frame's position is known.
std::vector<uint8_t> writeMovie(uint32_t frameRate, uint32_t width, uint32_t height,
                                const std::vector<std::vector<uint8_t>>& codedFrames)
{
    std::vector<uint8_t> file(kMagic, kMagic + 4);
    auto put32 = [&](uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(uint8_t(v >> shift));
    };
    // Zero-fills up to the next multiple of 32, because resize value-initialises the new bytes.
    auto pad = [&] { file.resize((file.size() + kFrameAlignment - 1) / kFrameAlignment * kFrameAlignment); };
    put32(kVersion);
    put32(uint32_t(codedFrames.size()));
    put32(frameRate);
    file.push_back(uint8_t(width >> 8));
    file.push_back(uint8_t(width));
    file.push_back(uint8_t(height >> 8));
    file.push_back(uint8_t(height));
    put32(0);
    const size_t tableAt = file.size();
    file.resize(tableAt + 4 * (codedFrames.size() + 1));
    // Frame 0 starts on the first boundary after the table.
    pad();
    std::vector<uint32_t> offsets;
    for (const std::vector<uint8_t>& frame : codedFrames)
    {
        offsets.push_back(uint32_t(file.size()));
        file.insert(file.end(), frame.begin(), frame.end());
        pad();
    }
    // The extra final entry is the end of the last frame's padding, which is also the file's size.
    offsets.push_back(uint32_t(file.size()));
    // Written back big-endian, as read32 expects.
    for (size_t i = 0; i < offsets.size(); ++i)
        for (int b = 0; b < 4; ++b)
            file[tableAt + 4 * i + b] = uint8_t(offsets[i] >> (24 - 8 * b));
    return file;
}

} // namespace thp
