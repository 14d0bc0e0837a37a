#include "game/start_up.h"

#include "foundation/base.h"
#include "foundation/configuration.h"
#include "foundation/debug/debug_stream.h"
#include "game/app.h"
#include "game/error/error_handler.h"
#include "platform/audio/audio_host.h"
#include "platform/os/os.h"
#include "render/controllers/controller_init.h"
#include "render/draw/draw_interface.h"
#include "scene/draw_start_up.h"

int gNumCmdArguments = 0;
char** gCmdArgPtrs = nullptr;
std::uint32_t gLastTimerSample = 0;

namespace
{
bool sProgramReports = false;
eFxReportLevel sProgramReportLevel = eFxReportLevel::quiet;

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

// The middleware's one-line messages about files it cannot use, as the
// engine's refusals: one report level for all (--log), and one form. The
// line was made in the middleware, so it names no engine source location.
void reportAudio(const char* line)
{
    cDebugStream::module = nullptr;
    cDebugStream::stream = 0;
    cDebugStream::outputError("%s", line);
}
} // namespace

void startUp(int argc, char** argv)
{
    gNumCmdArguments = argc - 1;
    gCmdArgPtrs = argv + 1;
    gLastTimerSample = static_cast<std::uint32_t>(OSGetTime() / (OS_TIMER_CLOCK / 1000));

    hcBaseInit(0, nullptr, false, false);
    cFxFile::setErrorInterface(&Error::gErrorInterface);
    if (sProgramReports)
    {
        cDebugStream::setReportLevel(sProgramReportLevel);
        for (int index = 0; index < cDebugStream::kNumStreams; ++index)
            cDebugStream::setStreamEnabled(index, sProgramReportLevel != eFxReportLevel::quiet);
        AudioHostSetReportFunction(reportAudio);
    }
    cDebugStream::mTidyupCallback = allTidyup;

    cHcConfiguration::allocateParameters(kParameterCount, 1);
    for (unsigned int i = 0; i < kParameterCount; ++i)
        cHcConfiguration::setParameter(i, 0, cFxName<char16_t>(kStartUpParameters[i].mName),
                                       cFxName<char16_t>(kStartUpParameters[i].mValue));

    cHcDrawInterfaceWii& graphics = cHcDrawInterface::mSingleInstance.mWii;
    graphics.setDynamicBufferSize(graphics.getDynamicBufferSize() * 2);
    hcDrawInit(nullptr, false, nullptr, true);
    hcControllerInit(nullptr, nullptr);
    hcInitialiaseSingleViewPort();
}

void setProgramReportLevel(eFxReportLevel level)
{
    sProgramReports = true;
    sProgramReportLevel = level;
}

void allTidyup()
{
    // The streams close below; what the middleware still says goes to the
    // report channel as before start-up.
    AudioHostSetReportFunction(nullptr);
    appTidyup();
    hcDrawShutdown();
    hcBaseShutdown();
}
