// libFuzzer target: feeds arbitrary bytes to the XML object stream and reads
// every chunk it delivers, past the root element too, with each blob read
// into a small buffer (so both the copied and the skipped part of a blob are
// exercised). The loader's walk over XML documents is serializer_fuzz's; this
// one reaches the stream's own paths whatever the element names mean. A
// malformed document must end in the fatal stop with a message, never in a
// crash.

#include <cstddef>
#include <cstdint>

#include "foundation/debug/debug_stream.h"
#include "reflection/streams/xml_stream.h"
#include "tests/reflection/memory_file.h"

namespace
{

// Far beyond what a fuzz input holds; it only bounds one run.
constexpr int kMaxChunks = 1 << 16;

// The engine ends the program at the first malformed input. Here the stop's
// assertion hooks end only the input: the exception unwinds the read, and the
// stream releases its records and vector block on the way out.
struct sRejected
{
};

int rejectInput(const char*)
{
    throw sRejected();
}

int rejectInputWithMessage(const char*, const char*)
{
    throw sRejected();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gAssertHandlerFunction = &rejectInput;
    gExAssertHandlerFunction = &rejectInputWithMessage;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    cMemoryFile file(data, size);
    cDeltaXmlSerializationStream stream(file);
    try
    {
        stream.beginReading();
        unsigned char blob[16];
        for (int i = 0; i < kMaxChunks; ++i)
        {
            stream.readNextChunk();
            if (stream.getKind() == cDeltaSerializationStream::CHUNK_NONE)
                break;
            if (stream.getKind() == cDeltaSerializationStream::CHUNK_BLOB)
                stream.readBlobData(blob, static_cast<int>(sizeof blob));
        }
        stream.endReading();
    }
    catch (const sRejected&)
    {
    }
    return 0;
}
