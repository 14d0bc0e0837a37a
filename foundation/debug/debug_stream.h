// Numbered debug output streams, the fatal stop and the assertion convention.
#pragma once

#include <atomic>
#include <cstdint>

// Which lines an enabled stream lets out: none, error lines, error and warning
// lines, or everything (plain text and debug lines too). A host setting for
// the program's front end; the default lets everything out.
enum class eFxReportLevel : uint8_t
{
    quiet,
    error,
    warning,
    debug,
};

class cDebugStream
{
public:
    static constexpr int kNumStreams = 64;
    static constexpr int kNameSize = 32;
    static constexpr int kBufferSize = 1024;

    struct sStream
    {
        int32_t mHandle; // negative: the debug report channel
        char mName[kNameSize];
        char* mBuffer; // when set, each output replaces its contents
        uint32_t mBufferLength;
        uint8_t mEnabled;
    };

    using tTidyupCallback = void (*)();

    // Resets every stream: handle -1, no buffer, disabled.
    static void init();
    static void shutdown();

    // Enabling and buffering a stream; nothing in the engine calls them, they
    // exist for the program, tools and tests. Out-of-range indices are ignored.
    static void setStreamEnabled(int index, bool enabled);
    static void setStreamBuffer(int index, char* buffer, uint32_t length);
    static void setReportLevel(eFxReportLevel level);
    static eFxReportLevel getReportLevel();

    static void outputString(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Makes `index` the current stream (it stays current) and outputs on it.
    static void outputString(int index, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void outputDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void outputError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "WARNING: %s (%s,%d,%s)\n": a fault the program goes on from. Below the
    // debug report level, or with no module set, the source location is left
    // out: "WARNING: %s\n". A message's own final newline is dropped.
    static void outputWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // The fatal stop: formats the stop text into mStopBuf, runs the tidy-up
    // callback once and ends the program with status -1.
    [[noreturn]] static void stopMsg(const char* format, ...) __attribute__((format(printf, 1, 2)));

    static sStream mStreams[kNumStreams];
    // Per thread, so that a site's location and stream reach its own line
    // when the worker and the main thread report at once.
    static thread_local int stream;         // current stream index
    static thread_local const char* module; // set by a reporting site just before it reports
    static thread_local int linenum;
    static uint32_t frameNumber; // stamped on debug and error lines
    static uint32_t lastFrameNumber;
    // Atomic so that two threads stopping at once still run the tidy-up once.
    static std::atomic<tTidyupCallback> mTidyupCallback;
    static char buf1[kBufferSize];
    static char buf2[kBufferSize];
    static char mStopBuf[kBufferSize];
};

// A report of a fault the program goes on from (a refused file, a script
// error), on stream 0 with this source file and line.
#define FxReportError(fmt, ...) FX_REPORT_LINE(outputError, fmt __VA_OPT__(, ) __VA_ARGS__)
#define FxReportWarning(fmt, ...) FX_REPORT_LINE(outputWarning, fmt __VA_OPT__(, ) __VA_ARGS__)

// Assertion hooks; a nonzero result lets execution go on past the failed check.
using tFxAssertHandlerFunction = int (*)(const char* condition);
using tFxExAssertHandlerFunction = int (*)(const char* condition, const char* message);
extern tFxAssertHandlerFunction gAssertHandlerFunction;
extern tFxExAssertHandlerFunction gExAssertHandlerFunction;

// Formats an assertion message for gExAssertHandlerFunction. The result lives
// in one shared buffer and stays valid until the next call.
const char* __assertFormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

#if defined(__FILE_NAME__)
#define FX_ASSERT_FILE __FILE_NAME__
#else
#define FX_ASSERT_FILE __FILE__
#endif

// The location is this line's alone: a line output later by a site that sets
// none (a plain outputDebug, a library's message passed on) shows none, not
// this one.
#define FX_REPORT_LINE(kind, fmt, ...)                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        cDebugStream::module = FX_ASSERT_FILE;                                                               \
        cDebugStream::linenum = __LINE__;                                                                    \
        cDebugStream::stream = 0;                                                                            \
        cDebugStream::kind(fmt __VA_OPT__(, ) __VA_ARGS__);                                                  \
        cDebugStream::module = nullptr;                                                                      \
    } while (0)

// A failed check reports the condition text on stream 0 and stops, unless
// gAssertHandlerFunction suppresses it.
#define FxAssert(cond)                                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond) && !(gAssertHandlerFunction && gAssertHandlerFunction(#cond)))                           \
        {                                                                                                    \
            cDebugStream::module = FX_ASSERT_FILE;                                                           \
            cDebugStream::linenum = __LINE__;                                                                \
            cDebugStream::stream = 0;                                                                        \
            cDebugStream::outputError("%s", #cond);                                                          \
            cDebugStream::stopMsg("%s", #cond);                                                              \
        }                                                                                                    \
    } while (0)

// A failed check with a message: gExAssertHandlerFunction, when installed,
// decides with the condition and the formatted message; otherwise
// gAssertHandlerFunction decides with the condition alone. Unless suppressed,
// the message is reported on stream 0 and the program stops.
#define FxAssertMsg(cond, fmt, ...) FxAssertMsgAs(cond, #cond, fmt __VA_OPT__(, ) __VA_ARGS__)

// The same with the condition text given: where the checked expression is
// written with other names than the condition the check is known by.
#define FxAssertMsgAs(cond, text, fmt, ...)                                                                  \
    do                                                                                                       \
    {                                                                                                        \
        if (!(cond))                                                                                         \
        {                                                                                                    \
            bool fxAssertSuppressed_ =                                                                       \
                gExAssertHandlerFunction                                                                     \
                    ? gExAssertHandlerFunction(text,                                                         \
                                               __assertFormatString(fmt __VA_OPT__(, ) __VA_ARGS__)) != 0    \
                    : (gAssertHandlerFunction && gAssertHandlerFunction(text) != 0);                         \
            if (!fxAssertSuppressed_)                                                                        \
            {                                                                                                \
                cDebugStream::module = FX_ASSERT_FILE;                                                       \
                cDebugStream::linenum = __LINE__;                                                            \
                cDebugStream::stream = 0;                                                                    \
                cDebugStream::outputError(fmt __VA_OPT__(, ) __VA_ARGS__);                                   \
                cDebugStream::stopMsg(fmt __VA_OPT__(, ) __VA_ARGS__);                                       \
            }                                                                                                \
        }                                                                                                    \
    } while (0)
