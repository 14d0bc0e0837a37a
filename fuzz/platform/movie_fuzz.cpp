// libFuzzer target: arbitrary bytes as a movie container, checked as the
// player opens it (header, then the whole frame table against the file's
// length); an accepted movie has every frame decoded into a frame-sized
// buffer, as the player would. A refusal must give its reason; nothing may
// crash or read or write outside the bytes and the buffer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/thp/thp_container.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    thp::sHeader header;
    std::string error;
    if (!thp::parseFixedHeader(data, size, header, error) ||
        !thp::checkOffsets(data, size, header, size, error))
    {
        if (error.empty())
            std::abort();
        return 0;
    }
    // Exactly the frame's size, so that an overrun is the sanitizer's.
    std::vector<uint8_t> frame(thp::decodedSize(header));
    const uint8_t* table = data + thp::kFixedHeaderSize;
    for (uint32_t i = 0; i < header.frameCount; ++i)
    {
        const uint32_t start = thp::frameOffset(table, i);
        const uint32_t end = thp::frameOffset(table, i + 1);
        if (end > size || start >= end || end - start > thp::maxFrameSize(header))
            std::abort();
        thp::decodeFrame(data + start, end - start, header, frame.data());
    }
    return 0;
}
