#include "foundation/debug/debug_stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/os/os.h"

// Constant-initialised: valid for reports made by static initialisers. Until
// init() runs every stream is disabled, as after it.
cDebugStream::sStream cDebugStream::mStreams[cDebugStream::kNumStreams] = {};
thread_local int cDebugStream::stream = 0;
thread_local const char* cDebugStream::module = nullptr;
thread_local int cDebugStream::linenum = 0;
uint32_t cDebugStream::frameNumber = 0;
uint32_t cDebugStream::lastFrameNumber = 0;
std::atomic<cDebugStream::tTidyupCallback> cDebugStream::mTidyupCallback{nullptr};
char cDebugStream::buf1[cDebugStream::kBufferSize];
char cDebugStream::buf2[cDebugStream::kBufferSize];
char cDebugStream::mStopBuf[cDebugStream::kBufferSize];

tFxAssertHandlerFunction gAssertHandlerFunction = nullptr;
tFxExAssertHandlerFunction gExAssertHandlerFunction = nullptr;

namespace
{

std::atomic<eFxReportLevel> sReportLevel{eFxReportLevel::debug};

// The shared formatting buffers and the frame stamp; held for the whole of one
// output, never while calling out to anything but the report channel.
std::mutex& outputLock()
{
    static std::mutex sLock;
    return sLock;
}

bool levelLetsOut(eFxReportLevel needed)
{
    return needed != eFxReportLevel::quiet && sReportLevel.load(std::memory_order_relaxed) >= needed;
}

bool isValidStream(int index)
{
    return index >= 0 && index < cDebugStream::kNumStreams;
}

// Outputs already formatted text: a '%' in it is not a conversion.
void outputText(const char* text)
{
    const int index = cDebugStream::stream;
    if (!isValidStream(index))
    {
        return;
    }
    cDebugStream::sStream& target = cDebugStream::mStreams[index];
    if (!target.mEnabled)
    {
        return;
    }
    if (target.mHandle < 0)
    {
        OSReport("%s", text);
    }
    if (target.mBuffer && target.mBufferLength > 0)
    {
        std::strncpy(target.mBuffer, text, target.mBufferLength - 1);
        target.mBuffer[target.mBufferLength - 1] = '\0';
    }
}

void resetStreams()
{
    for (cDebugStream::sStream& entry : cDebugStream::mStreams)
    {
        entry.mHandle = -1;
        entry.mBuffer = nullptr;
        entry.mBufferLength = 0;
        entry.mEnabled = 0;
    }
}

const char* orEmpty(const char* text)
{
    return text ? text : "";
}

// Formats into a fixed buffer; longer text is cut, by design.
__attribute__((format(printf, 3, 4))) void formatInto(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, size, format, args);
    va_end(args);
}

bool isOutputOn(int index)
{
    return isValidStream(index) && cDebugStream::mStreams[index].mEnabled;
}

// The common part of outputDebug, outputWarning and outputError; `kind` is
// "DEBUG", "WARNING" or "ERROR".
void outputLine(const char* kind, eFxReportLevel level, const char* format, va_list args)
{
    std::lock_guard<std::mutex> guard(outputLock());
    if (!isOutputOn(cDebugStream::stream) || !levelLetsOut(level))
    {
        // Nothing would be output, so nothing is formatted; the frame line
        // still counts as given, as it would have been.
        cDebugStream::lastFrameNumber = cDebugStream::frameNumber;
        return;
    }
    std::vsnprintf(cDebugStream::buf2, sizeof(cDebugStream::buf2), format, args);
    // A message that ends its own line would leave an empty one after it.
    const size_t length = std::strlen(cDebugStream::buf2);
    if (length > 0 && cDebugStream::buf2[length - 1] == '\n')
        cDebugStream::buf2[length - 1] = '\0';
    if (cDebugStream::frameNumber != cDebugStream::lastFrameNumber)
    {
        formatInto(cDebugStream::buf1, sizeof(cDebugStream::buf1), "***** FRAME: %d\n",
                   static_cast<int>(cDebugStream::frameNumber));
        outputText(cDebugStream::buf1);
        cDebugStream::lastFrameNumber = cDebugStream::frameNumber;
    }
    // The source location is for the engine's developers: it reads as noise
    // to a disc author, and only the widest level shows it. A line whose
    // site set none (see FX_REPORT_LINE) shows none.
    if (levelLetsOut(eFxReportLevel::debug) && cDebugStream::module != nullptr)
        formatInto(cDebugStream::buf1, sizeof(cDebugStream::buf1), "%s: %s (%s,%d,%s)\n", kind,
                   cDebugStream::buf2, orEmpty(cDebugStream::module), cDebugStream::linenum,
                   cDebugStream::mStreams[cDebugStream::stream].mName);
    else
        formatInto(cDebugStream::buf1, sizeof(cDebugStream::buf1), "%s: %s\n", kind, cDebugStream::buf2);
    outputText(cDebugStream::buf1);
}

} // namespace

void cDebugStream::init()
{
    resetStreams();
}

void cDebugStream::shutdown()
{
    resetStreams();
}

void cDebugStream::setStreamEnabled(int index, bool enabled)
{
    if (isValidStream(index))
    {
        mStreams[index].mEnabled = enabled ? 1 : 0;
    }
}

void cDebugStream::setStreamBuffer(int index, char* buffer, uint32_t length)
{
    if (isValidStream(index))
    {
        mStreams[index].mBuffer = buffer;
        mStreams[index].mBufferLength = buffer ? length : 0;
    }
}

void cDebugStream::setReportLevel(eFxReportLevel level)
{
    sReportLevel.store(level);
}

eFxReportLevel cDebugStream::getReportLevel()
{
    return sReportLevel.load();
}

void cDebugStream::outputString(const char* format, ...)
{
    std::lock_guard<std::mutex> guard(outputLock());
    if (!isOutputOn(stream) || !levelLetsOut(eFxReportLevel::debug))
    {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf1, sizeof(buf1), format, args);
    va_end(args);
    outputText(buf1);
}

void cDebugStream::outputString(int index, const char* format, ...)
{
    stream = index;
    std::lock_guard<std::mutex> guard(outputLock());
    if (!isOutputOn(stream) || !levelLetsOut(eFxReportLevel::debug))
    {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf2, sizeof(buf2), format, args);
    va_end(args);
    outputText(buf2);
}

void cDebugStream::outputDebug(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    outputLine("DEBUG", eFxReportLevel::debug, format, args);
    va_end(args);
}

void cDebugStream::outputError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    outputLine("ERROR", eFxReportLevel::error, format, args);
    va_end(args);
}

void cDebugStream::outputWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    outputLine("WARNING", eFxReportLevel::warning, format, args);
    va_end(args);
}

void cDebugStream::stopMsg(const char* format, ...)
{
    // A local buffer: the arguments may point into the shared output buffers.
    char message[kBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    formatInto(mStopBuf, sizeof(mStopBuf), "ERROR: %s\nFILE: %s\nLINE:%d", message, orEmpty(module), linenum);
    // Whatever the streams and the tidy-up do, the reason for the stop reaches
    // the user (on the report channel, standard error); written before the
    // tidy-up, which may itself fail.
    OSReport("%s\n", mStopBuf);

    // Taken before the call, so a stop raised by the tidy-up (or by another
    // thread meanwhile) does not run it again.
    if (tTidyupCallback tidyup = mTidyupCallback.exchange(nullptr))
    {
        tidyup();
    }
    if (OSHostIsMainThread())
    {
        std::exit(-1);
    }
    // Static destructors must not run under threads that are still alive.
    std::_Exit(-1);
}

const char* __assertFormatString(const char* format, ...)
{
    static char message[cDebugStream::kBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    return message;
}
