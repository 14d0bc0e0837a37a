// The debug report channel: the host's standard error, one prefix a line.
#include "platform/os/report.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/os.h"

namespace
{

// Hashes of the lines written, for dropping repeats; open addressing, 0 free.
// A full table stops the dropping rather than growing: no allocation here,
// since the heaps themselves report through this channel.
constexpr size_t kSeenSlots = 4096;

struct sChannel
{
    std::mutex mLock;
    char mPrefix[64] = {};
    bool mAtLineStart = true;
    bool mDropRepeats = false;
    uint64_t mSeen[kSeenSlots] = {};
    size_t mSeenCount = 0;
};

sChannel& channel()
{
    static sChannel sInstance;
    return sInstance;
}

uint64_t hashLine(const char* text, size_t length)
{
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(text[i])) * 1099511628211ull;
    return hash == 0 ? 1 : hash;
}

// True when the line was written before; otherwise remembers it. Under the lock.
bool seenBefore(sChannel& c, const char* line, size_t length)
{
    if (c.mSeenCount >= kSeenSlots * 3 / 4)
        return false;
    const uint64_t hash = hashLine(line, length);
    for (size_t slot = hash % kSeenSlots;; slot = (slot + 1) % kSeenSlots)
    {
        if (c.mSeen[slot] == hash)
            return true;
        if (c.mSeen[slot] == 0)
        {
            c.mSeen[slot] = hash;
            ++c.mSeenCount;
            return false;
        }
    }
}

} // namespace

size_t OSHostUtf8SequenceLength(const unsigned char* text, size_t length)
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t size = 0;
    unsigned char low = 0x80; // the bounds of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        size = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        size = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        size = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    else
        return 0;
    if (length < size || text[1] < low || text[1] > high)
        return 0;
    for (size_t i = 2; i < size; ++i)
        if (text[i] < 0x80 || text[i] > 0xBF)
            return 0;
    return size;
}

namespace
{

// Writes text with each byte that belongs to no well-formed UTF-8 sequence
// as "\xhh": a script's message may quote any byte of a damaged file, and
// the tools that read the channel take it as text.
void writeAsUtf8(const char* text, size_t length)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t valid = 0; // the start of the run of valid text not yet written
    for (size_t i = 0; i < length;)
    {
        const size_t size = OSHostUtf8SequenceLength(bytes + i, length - i);
        if (size > 0)
        {
            i += size;
            continue;
        }
        std::fwrite(text + valid, 1, i - valid, stderr);
        std::fprintf(stderr, "\\x%02x", bytes[i]);
        valid = ++i;
    }
    std::fwrite(text + valid, 1, length - valid, stderr);
}

void write(sChannel& c, const char* text, size_t length)
{
    while (length > 0)
    {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', length));
        const size_t piece = newline != nullptr ? static_cast<size_t>(newline - text) + 1 : length;
        const bool wholeLine = c.mAtLineStart && newline != nullptr;
        if (!(wholeLine && c.mDropRepeats && seenBefore(c, text, piece)))
        {
            if (c.mAtLineStart && c.mPrefix[0] != '\0')
                std::fprintf(stderr, "%s: ", c.mPrefix);
            writeAsUtf8(text, piece);
        }
        c.mAtLineStart = newline != nullptr;
        text += piece;
        length -= piece;
    }
}

} // namespace

void OSReport(const char* format, ...)
{
    char local[2048];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    char* text = local;
    if (needed >= static_cast<int>(sizeof local))
    {
        // malloc, not new: the global new heap reports through here.
        if (char* room = static_cast<char*>(std::malloc(static_cast<size_t>(needed) + 1)))
        {
            std::vsnprintf(room, static_cast<size_t>(needed) + 1, format, again);
            text = room;
        }
    }
    va_end(again);
    if (needed > 0)
    {
        sChannel& c = channel();
        std::lock_guard<std::mutex> guard(c.mLock);
        write(c, text, std::strlen(text));
        std::fflush(stderr);
    }
    if (text != local)
        std::free(text);
}

void OSHostSetReportPrefix(const char* name)
{
    sChannel& c = channel();
    std::lock_guard<std::mutex> guard(c.mLock);
    std::snprintf(c.mPrefix, sizeof c.mPrefix, "%s", name != nullptr ? name : "");
}

void OSHostSetReportRepeatsDropped(bool dropped)
{
    sChannel& c = channel();
    std::lock_guard<std::mutex> guard(c.mLock);
    c.mDropRepeats = dropped;
}

void OSHostForgetReportedLines()
{
    sChannel& c = channel();
    std::lock_guard<std::mutex> guard(c.mLock);
    std::memset(c.mSeen, 0, sizeof c.mSeen);
    c.mSeenCount = 0;
}

std::string OSHostQuoteControls(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size());
    for (const char character : text)
    {
        const unsigned char byte = static_cast<unsigned char>(character);
        if (byte >= 0x20 && byte != 0x7F)
        {
            quoted += character;
            continue;
        }
        switch (byte)
        {
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
        {
            static const char kHex[] = "0123456789abcdef";
            quoted += "\\x";
            quoted += kHex[byte >> 4];
            quoted += kHex[byte & 15];
        }
        }
    }
    return quoted;
}
