#include "game/start_up.h"

#include <cstring>

#include "foundation/base.h"
#include "foundation/configuration.h"
#include "foundation/debug/debug_stream.h"
#include "platform/os/os.h"

int gNumCmdArguments = 0;
char** gCmdArgPtrs = nullptr;
std::uint32_t gLastTimerSample = 0;

namespace
{
struct sParameter
{
    const char16_t* mName;
    const char16_t* mValue;
};

constexpr sParameter kStartUpParameters[] = {
    {u"mGfxWidth", u"640"},
    {u"mGfxHeight", u"448"},
    {u"d3d_multithreaded", u"true"},
    {u"mIgnorePixelAspectRatio", u"true"},
    {u"mMeasureWidescreenSize", u"true"},
};
constexpr unsigned int kParameterCount = sizeof(kStartUpParameters) / sizeof(kStartUpParameters[0]);
} // namespace

bool findDiscRootOption(int argc, char** argv, const char*& directory)
{
    directory = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--disc") != 0)
            continue;
        if (i + 1 >= argc)
            return false;
        directory = argv[++i];
    }
    return true;
}

void startUp(int argc, char** argv)
{
    gNumCmdArguments = argc - 1;
    gCmdArgPtrs = argv + 1;
    gLastTimerSample = static_cast<std::uint32_t>(OSGetTime() / (OS_TIMER_CLOCK / 1000));

    hcBaseInit(0, nullptr, false, false);
    cDebugStream::mTidyupCallback = allTidyup;

    cHcConfiguration::allocateParameters(kParameterCount, 1);
    for (unsigned int i = 0; i < kParameterCount; ++i)
        cHcConfiguration::setParameter(i, 0, cFxName<char16_t>(kStartUpParameters[i].mName),
                                       cFxName<char16_t>(kStartUpParameters[i].mValue));
}

// The application's tidy-up and the draw shutdown run before the engine base's
// once those layers exist.
void allTidyup()
{
    hcBaseShutdown();
}
