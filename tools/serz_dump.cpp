// serz_dump: prints the chunks of a binary object-stream ("SERZ") file, one
// line each, indented by nesting, with the byte position where each starts.
//
//   serz_dump FILE [--blob-bytes N]
//   serz_dump --help | -h
//
// Value and vector types are looked up among the reflection library's
// built-in types; files that name other types stop with the stream's message.
// Exit status: 0 for a whole listing; 1 when the file cannot be read, ends
// inside an open parent or the listing cannot be written; 2 for bad
// arguments; 255 when the stream refuses a malformed file. Every message is
// one line beginning "serz_dump: " that names the input file.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "platform/os/os.h"
#include "platform/os/report.h"
#include "reflection/streams/binary_stream.h"
#include "reflection/types/delta_records.h"

namespace
{

// A read-only cFxFile over the bytes of a host file.
class cHostBytesFile : public cFxFile
{
public:
    // Holds the whole file's bytes. mPosition starts at 0, and no method moves it past the size.
    explicit cHostBytesFile(std::vector<unsigned char> bytes) : mBytes(std::move(bytes)) {}

    int readBytes(void* buffer, int n) override
    {
        // The bytes left after mPosition; this is zero at the end, so a read there returns 0.
        const std::size_t available = mPosition < mBytes.size() ? mBytes.size() - mPosition : 0;
        // A zero or negative n reads nothing. Otherwise at most what remains is read: asking for
        // 10 with 4 left gives 4.
        const std::size_t count = n > 0 ? std::min<std::size_t>(available, std::size_t(n)) : 0;
        if (count > 0)
            std::memcpy(buffer, mBytes.data() + mPosition, count);
        mPosition += count;
        return int(count);
    }
    bool putBackBytes(void*, int n) override
    {
        // Putting back only moves the position back n bytes, and the buffer is not compared with
        // the held bytes. Asking for more than has been read fails.
        if (n < 0 || std::size_t(n) > mPosition)
            return false;
        mPosition -= std::size_t(n);
        return true;
    }
    // The file is read-only, so every write is refused with -1.
    int writeBytes(const void*, int) override { return -1; }
    bool getCurrentPosition(int& position) override
    {
        position = int(mPosition);
        return true;
    }
    bool seekFromStart(int position) override { return seekTo(position); }
    bool seekFromCurrentPosition(int offset) override
    {
        // The offset is widened to long long, so that a negative or overlarge target reaches
        // seekTo's range check instead of wrapping.
        return seekTo(static_cast<long long>(mPosition) + offset);
    }
    // Only zero or negative offsets land inside the bytes; a positive one passes the end and
    // fails.
    bool seekFromEnd(int offset) override { return seekTo(static_cast<long long>(mBytes.size()) + offset); }
    void close() override {}

private:
    bool seekTo(long long position)
    {
        // Any position from 0 to the size inclusive is valid, and the size itself is the
        // end-of-file position.
        if (position < 0 || position > static_cast<long long>(mBytes.size()))
            return false;
        mPosition = std::size_t(position);
        return true;
    }

    std::vector<unsigned char> mBytes;
    std::size_t mPosition = 0;
};

std::string narrow(const cFxBaseString<char>& s)
{
    // A null buffer becomes an empty literal. The length comes from the string object, not from a
    // terminator.
    return std::string(s.getCStr() != nullptr ? s.getCStr() : "", std::size_t(s.length()));
}

// UTF-8 for the terminal.
std::string utf8(const cFxBaseString<char16_t>& s)
{
    // Each UTF-16 unit is encoded on its own as one, two or three bytes. For example, 0xE9 becomes
    // 0xC0|3 = C3 followed by 0x80|0x29 = A9.
    std::string out;
    const std::u16string chars(s.getCStr() != nullptr ? s.getCStr() : u"", std::size_t(s.length()));
    for (char16_t c : chars)
    {
        if (c < 0x80)
            out += char(c);
        else if (c < 0x800)
        {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string elementText(const cDeltaType& type, const unsigned char* data)
{
    char text[64];
    // The declared width in bytes drives both the copy and the sign extension.
    const int size = type.getDeclaredSize();
    switch (type.getKind())
    {
    case DELTA_KIND_SIGNED:
    case DELTA_KIND_UNSIGNED:
    {
        std::uint64_t raw = 0;
        // Only the declared number of bytes is copied into a zeroed 64-bit value.
        std::memcpy(&raw, data, std::size_t(size));
        // Sign extension: a 2-byte signed 0xFFFE has bit 15 set, so bits 16 and up are filled with
        // ones and it prints as -2. Eight-byte values are skipped because they need no extension
        // and a 64-bit shift would be undefined.
        if (type.getKind() == DELTA_KIND_SIGNED && size < 8 && (raw >> (8 * size - 1)) != 0)
            raw |= ~std::uint64_t(0) << (8 * size);
        if (type.getKind() == DELTA_KIND_SIGNED)
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(raw));
        else
            std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(raw));
        return text;
    }
    case DELTA_KIND_FLOAT:
    {
        double value = 0.0;
        // A 4-byte float is widened to double; any other size is read as an 8-byte double.
        if (size == 4)
        {
            float f;
            std::memcpy(&f, data, 4);
            value = f;
        }
        else
            std::memcpy(&value, data, 8);
        std::snprintf(text, sizeof(text), "%g", value);
        return text;
    }
    default:
        // Every other kind prints its first byte as an unsigned number.
        std::snprintf(text, sizeof(text), "%u", unsigned(data[0]));
        return text;
    }
}

constexpr const char* kUsageText = "usage: serz_dump FILE [--blob-bytes N]\n";

// Holds the quoted input name for the failure handlers. main sets it before it installs them.
const char* sInputName = "";
constexpr int kExitMalformed = 255;

// The stream's refusals arrive as failed checks (its fatal stop); for the
// tool they are about the input file, which the user needs named, not the
// engine's source line.
int refuseInput(const char* condition, const char* message)
{
    // The listing lines printed so far are flushed first, so the message comes after them.
    std::fflush(stdout);
    OSReport("%s: not a readable binary object stream: %s\n", sInputName,
             OSHostQuoteControls(message != nullptr && message[0] != '\0' ? message : condition).c_str());
    std::fflush(nullptr);
    // _Exit ends the process at once, without unwinding through the stream code or running atexit
    // handlers.
    std::_Exit(kExitMalformed);
}

int refuseInputCondition(const char* condition)
{
    // Adapts the condition-only handler signature to refuseInput.
    return refuseInput(condition, nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    OSHostSetReportPrefix("serz_dump");
    // Help is recognised only as the single argument.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
    {
        std::fputs(kUsageText, stdout);
        return 0;
    }
    // Only two shapes are accepted: FILE alone, or FILE --blob-bytes N with the flag in second
    // place.
    if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--blob-bytes") == 0))
    {
        OSReport("%s", kUsageText);
        return 2;
    }
    // By default the first 16 bytes of each blob are shown.
    int blobBytes = 16;
    if (argc == 4)
    {
        char* end = nullptr;
        const long value = std::strtol(argv[3], &end, 10);
        // The whole argument must be a decimal from 0 to 0x7FFFFFFF. For example, "12x" stops at
        // 'x' and "-1" is below 0, so both exit with status 2.
        if (end == argv[3] || *end != '\0' || value < 0 || value > 0x7FFFFFFF)
        {
            OSReport("--blob-bytes takes a number of bytes, not \"%s\"\n",
                     OSHostQuoteControls(argv[3]).c_str());
            return 2;
        }
        blobBytes = int(value);
    }
    // input keeps the quoted name alive for the whole run, because sInputName points into it.
    const std::string input = OSHostQuoteControls(argv[1]);
    sInputName = input.c_str();
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        OSReport("cannot open %s: %s\n", sInputName, std::strerror(errno));
        return 1;
    }
    // From here on, a failed check inside the stream ends the tool through refuseInput with status
    // 255.
    gExAssertHandlerFunction = refuseInput;
    gAssertHandlerFunction = refuseInputCondition;
    // The whole file is read into memory before the stream sees it.
    cHostBytesFile file(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}));

    cDeltaBinarySerializationStream stream(file);
    stream.beginReading();
    int depth = 0;
    for (;;)
    {
        // The position is taken before the chunk is read, so the printed offset is where the chunk
        // starts.
        const int position = stream.getCurrentPosition();
        stream.readNextChunk();
        const cDeltaSerializationStream::eChunkKind kind = stream.getKind();
        // CHUNK_NONE marks the end of the chunks, including a graph cut short at the end of the
        // bytes.
        if (kind == cDeltaSerializationStream::CHUNK_NONE)
            break;
        // An end chunk is unindented before it prints, so it lines up with its begin. Depth never
        // drops below 0, even for an unmatched end.
        if (kind == cDeltaSerializationStream::CHUNK_END_PARENT && depth > 0)
            --depth;
        // The offset is padded to eight digits, followed by two spaces per nesting level.
        std::printf("%08d %*s", position, 2 * depth, "");
        const std::string name = narrow(stream.getName());
        switch (kind)
        {
        case cDeltaSerializationStream::CHUNK_BEGIN_PARENT:
            std::printf("P %s id=%d children=%d\n", name.c_str(), stream.getId(), stream.getChildCount());
            // The parent's children print one level deeper.
            ++depth;
            break;
        case cDeltaSerializationStream::CHUNK_END_PARENT:
            std::printf("p %s\n", name.c_str());
            break;
        case cDeltaSerializationStream::CHUNK_VALUE:
        {
            const cDeltaVariant value = stream.getValue();
            // String values are printed inside quotes; every other value prints its string form
            // bare.
            const bool text = value.getType().getKind() == DELTA_KIND_STRING;
            std::printf("V %s %s = %s%s%s\n", name.c_str(), narrow(value.getType().getName()).c_str(),
                        text ? "\"" : "", utf8(value.retrieveString()).c_str(), text ? "\"" : "");
            break;
        }
        case cDeltaSerializationStream::CHUNK_VECTOR:
        {
            const cDeltaType element = stream.getVectorElementType();
            std::printf("A %s %s[%u] =", name.c_str(), narrow(element.getName()).c_str(),
                        stream.getVectorCount());
            // getVectorData's result becomes a readable address only through the compacting memory
            // manager.
            const unsigned char* data = static_cast<const unsigned char*>(
                tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(
                    stream.getVectorData()));
            for (unsigned i = 0; i < stream.getVectorCount(); ++i)
                std::printf(" %s", elementText(element, data + i * element.getDeclaredSize()).c_str());
            std::printf("\n");
            break;
        }
        case cDeltaSerializationStream::CHUNK_REFERENCE:
            std::printf("R %s -> %d\n", name.c_str(), stream.getReference());
            break;
        case cDeltaSerializationStream::CHUNK_NIL:
            std::printf("N\n");
            break;
        case cDeltaSerializationStream::CHUNK_BLOB:
        {
            const int size = stream.getBlobSize();
            // Only min(size, blobBytes) bytes are read. A 40-byte blob with the default 16 shows
            // 16 bytes followed by " ...".
            std::vector<unsigned char> head(std::size_t(std::min(size, std::max(blobBytes, 0))));
            stream.readBlobData(head.data(), int(head.size()));
            std::printf("B %d bytes:", size);
            for (unsigned char b : head)
                std::printf(" %02X", b);
            std::printf("%s\n", int(head.size()) < size ? " ..." : "");
            break;
        }
        default:
            // An unknown kind prints its numeric code in hex and then carries on.
            std::printf("? kind 0x%02X %s\n", unsigned(kind), name.c_str());
            break;
        }
    }
    stream.endReading();
    // A write failure on stdout gives status 1, even when the stream was read in full.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
    {
        OSReport("cannot write the listing of %s\n", sInputName);
        return 1;
    }
    // The stream ends quietly at the end of the bytes; a graph cut short
    // there is still not a whole file.
    if (depth > 0)
    {
        OSReport("%s ends inside %d open parent%s\n", sInputName, depth, depth == 1 ? "" : "s");
        return 1;
    }
    return 0;
}
