// The movie container the simple player reads (FORMAT.md beside this file):
// the header check and the run-length decoding of one frame, over bytes in
// memory, for the player and for the tools and tests that write or probe
// movies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace thp
{

constexpr char kMagic[4] = {'T', 'H', 'P', 'm'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kFixedHeaderSize = 24;
constexpr uint32_t kMaxFrames = 65535;
constexpr uint32_t kMaxFrameRate = 120;
constexpr uint32_t kMaxSide = 1024;
constexpr uint32_t kFrameAlignment = 32;
// A literal packet holds up to 128 texels; a repeat packet 2 to 32,769.
constexpr uint32_t kMaxLiteral = 128;
constexpr uint32_t kMaxRepeat = 32769;

struct sHeader
{
    uint32_t frameCount = 0;
    uint32_t frameRate = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Bytes of the fixed header and the offset table (frameCount + 1 words).
    uint32_t headerSize = 0;
};

// The fixed 24 bytes: magic, version, counts and sides within their limits.
// False with the reason otherwise.
bool parseFixedHeader(const uint8_t* bytes, size_t size, sHeader& header, std::string& error);

// Frame i's offset and size from the offset table (which follows the fixed
// header in `bytes`); false with the reason when the table is out of order,
// misaligned, a frame is empty or larger than maxFrameSize(header), or the
// last offset is past fileSize.
bool checkOffsets(const uint8_t* bytes, size_t size, const sHeader& header, uint64_t fileSize, std::string& error);
uint32_t frameOffset(const uint8_t* table, uint32_t index);

// Bytes of one decoded frame: RGB565 texels, 2 bytes each.
uint32_t decodedSize(const sHeader& header);
// The largest coded frame accepted: every texel in literal packets, rounded
// up to the frame alignment.
uint32_t maxFrameSize(const sHeader& header);

// Expands one coded frame into exactly decodedSize(header) bytes of texels.
// False when the packets overrun the frame, the data ends inside a packet,
// or they do not fill it; `out` is then partly written.
bool decodeFrame(const uint8_t* coded, size_t codedSize, const sHeader& header, uint8_t* out);

// Writing, for the asset tool and tests: the packets of one decoded frame
// (decodedSize bytes of texels), and a whole file from coded frames.
std::vector<uint8_t> encodeFrame(const uint8_t* texels, size_t size);
std::vector<uint8_t> writeMovie(uint32_t frameRate, uint32_t width, uint32_t height,
                                const std::vector<std::vector<uint8_t>>& codedFrames);

} // namespace thp
