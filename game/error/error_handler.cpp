#include "game/error/error_handler.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "game/app.h"
#include "game/frame_loop.h"
#include "game/gamestates/always_on.h"
#include "game/gamestates/gamestate_manager.h"
#include "game/input_source.h"
#include "game/presentation.h"
#include "game/rom_font/rom_font.h"
#include "platform/dvd/dvd.h"
#include "platform/gx/gx.h"
#include "platform/os/os.h"
#include "platform/os/reset.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/view_port.h"
#include "services/audio/audio_manager.h"
#include "services/graphics/graphics_2d.h"
#include "services/input/input_manager.h"
#include "services/save/load_save.h"
#include "services/text/fonts.h"
#include "services/text/language.h"

namespace Error
{

cErrorHandler gErrorInterface;
std::atomic<bool> cErrorHandler::m_DVDCallbackInProgress{false};

namespace
{

constexpr uint32_t kMessageColour = 0x80FFFFFF;
// How long a parked main thread may take to reach its stop. Past it, it is
// blocked on something this thread holds and cannot draw either.
constexpr int kParkWaitMilliseconds = 2000;

// How many frames the fatal-error screen draws before it is left on screen.
constexpr int kFatalScreenDrawnFrames = 3;

// A frame of black with the message (drawText), and the "not available" icon
// when it shows (withIcon). One piece, as the frame loop's frames: a thread
// parked by another error screen stops before or after it.
template <typename tDrawText> void drawBlackFrame(bool withIcon, tDrawText drawText)
{
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    OSHostTakingLock();
    draw.beginScene();
    const uint32_t passes = display.mPassCount > 0 ? display.mPassCount : 1;
    for (uint32_t pass = 0; pass < passes; ++pass)
    {
        if (display.mPassCount > 0)
            display.beginPass();
        draw.setTarget(gHcMainViewPort, false);
        draw.setSingleStageDefaultShader();
        Graphics::renderQuad(cHcColour(0.0f, 0.0f, 0.0f, 1.0f), 0.0f);
        if (withIcon && gGamestateMngr != nullptr && gGamestateMngr->isNoHomeMenuIconShown())
        {
            Graphics::resetRenderStates();
            gGamestateMngr->renderNoHomeMenuIcon();
        }
        drawText();
    }
    draw.endScene();
    draw.submitScene();
    OSHostLockReleased();
}

constexpr short kRomTextX = 20;
constexpr short kRomTextY = 160;
// As much room right of the text as left of it, on a frame 640 pixels wide.
constexpr int kRomTextWidth = 600;

void drawRomText(const char* text)
{
    // Over the black quad whatever its depth: no depth test, no write.
    Graphics::resetRenderStates();
    RomFont::drawString(kRomTextX, kRomTextY, 0, text);
}

bool isDiscErrorStatus(int status)
{
    return status == kDvdStatusNoDisc || status == kDvdStatusWrongDisc || status == kDvdStatusRetry;
}

const char* discErrorKey(int status)
{
    switch (status)
    {
    case kDvdStatusNoDisc:
        return "Error_DISC_01";
    case kDvdStatusWrongDisc:
        return "Error_DISC_02";
    default:
        return "Error_DISC_03";
    }
}

// Seconds since the previous turn of a waiting loop.
float secondsSince(OSTime& previous)
{
    const OSTime now = OSGetTime();
    const float dt = static_cast<float>(now - previous) / static_cast<float>(OS_TIMER_CLOCK);
    previous = now;
    return dt;
}

// The main thread, parked while another thread shows an error screen.
class cMainThreadPark
{
public:
    cMainThreadPark()
    {
        OSThread* main = gMainThread;
        if (main == nullptr || OSGetCurrentThread() == main)
            return;
        mThread = main;
        OSSuspendThread(mThread);
        for (int waited = 0; waited < kParkWaitMilliseconds && !OSHostIsThreadStopped(mThread); ++waited)
            OSSleepTicks(OSMillisecondsToTicks(1));
    }
    ~cMainThreadPark()
    {
        if (mThread != nullptr)
            OSResumeThread(mThread);
    }
    cMainThreadPark(const cMainThreadPark&) = delete;
    cMainThreadPark& operator=(const cMainThreadPark&) = delete;

private:
    OSThread* mThread = nullptr;
};

class cHomeMenuLock
{
public:
    cHomeMenuLock() : mManager(gGamestateMngr)
    {
        if (mManager != nullptr)
            mManager->lockHomeMenu();
    }
    ~cHomeMenuLock()
    {
        if (mManager != nullptr)
            mManager->unlockHomeMenu();
    }
    cHomeMenuLock(const cHomeMenuLock&) = delete;
    cHomeMenuLock& operator=(const cHomeMenuLock&) = delete;

private:
    Gamestate::cGamestateMngr* mManager;
};

} // namespace

void reduceTo8Bit(const cFxString<char16_t>& text, char* out, int size)
{
    int n = 0;
    for (; n < text.length() && n < size - 1 && (text[n] & 0xFF) != 0; ++n)
        out[n] = static_cast<char>(text[n] & 0xFF);
    out[n] = '\0';
}

void wrapRomText(char* text, int width)
{
    char* line = text;
    while (*line != '\0')
    {
        char* end = std::strchr(line, '\n');
        if (end == nullptr)
            end = line + std::strlen(line);
        char* cut = nullptr;
        if (RomFont::lineWidth(line, int(end - line)) > width)
        {
            for (char* c = line + 1; c < end; ++c)
            {
                if (*c != ' ')
                    continue;
                if (cut != nullptr && RomFont::lineWidth(line, int(c - line)) > width)
                    break;
                cut = c;
            }
        }
        if (cut == nullptr)
        {
            line = *end == '\n' ? end + 1 : end;
            continue;
        }
        *cut = '\n';
        line = cut + 1;
    }
}

void cErrorHandler::initialise()
{
    if (mReadBuffer != nullptr)
        return;
    // Kept for the run: from the main heap once it is there.
    cFxMemoryHeap* heap = gHcMainMemory;
    const bool fromHeap = heap != nullptr && heap->isInitialized();
    const auto allocate = [&](int size)
    {
        void* block = fromHeap ? heap->allocAligned(size, 32) : nullptr;
        return block != nullptr ? block : ::operator new(std::size_t(size), std::align_val_t(32));
    };
    mReadBuffer = static_cast<unsigned char*>(allocate(kProbeBytes));
    void* record = allocate(static_cast<int>(sizeof(DVDFileInfo)));
    mFileInfo = record != nullptr ? new (record) DVDFileInfo() : nullptr;
    if (mFileInfo != nullptr)
        mFileInfo->hostFile = -1;
}

int cErrorHandler::handleError(const cFxFileHandle*, eErrorType type)
{
    if (type == kNoFileSystem)
        return 1;
    if (Audio::cAudioManager::isInited())
        Audio::cAudioManager::pauseAllAudio();
    if (cInputManager::isInited())
        cInputManager::stopAllPadsRumble();
    // A file that is simply missing while the drive is fine (or busy with
    // another read) shows nothing: the main thread is not parked for it.
    const int first = DVDGetDriveStatus();
    // Raised on another thread, the screen is the main thread's to show: it
    // alone presents pictures in the window and hears it close. Only when
    // it does not come to a safe point in time (blocked on something this
    // thread holds) is it parked, and the screen drawn from here.
    if ((first == kDvdStatusFatalError || isDiscErrorStatus(first)) &&
        (gMainThread == nullptr ||
         !runOnMainThreadAtSafePoint(waitOnTheMainThread, this, kParkWaitMilliseconds)))
    {
        const cMainThreadPark park;
        const cHomeMenuLock lock;
        waitWhileTheDriveReportsAnError();
    }
    if (Audio::cAudioManager::isInited())
        Audio::cAudioManager::unPauseAllAudio();
    return 0;
}

void cErrorHandler::waitOnTheMainThread(void* handler)
{
    const cHomeMenuLock lock;
    static_cast<const cErrorHandler*>(handler)->waitWhileTheDriveReportsAnError();
}

void cErrorHandler::waitWhileTheDriveReportsAnError() const
{
    OSTime previous = OSGetTime();
    const char* shown = nullptr;
    for (;;)
    {
        const int status = DVDGetDriveStatus();
        if (status == kDvdStatusFatalError)
            displayFatalError(cFxString<char>("Error_DISC_04"));
        if (!isDiscErrorStatus(status) && status != kDvdStatusBusy)
            break;
        beginFrameOutsideLoop();
        if (isDiscErrorStatus(status))
        {
            const char* key = discErrorKey(status);
            if (key != shown)
                FxReportWarning("%s: the disc cannot be read (drive status %d); the game waits", key, status);
            shown = key;
            displayErrorAlreadyLocalised(Language::getDiscErrorText(cFxString<char>(key)), true);
        }
        else if (status == kDvdStatusBusy)
        {
            // Between two errors: the last message stays on screen, shown
            // once more without being drawn again.
            VIWaitForRetrace();
        }
        endFrameOutsideLoop();
        updateBetweenFrames(secondsSince(previous));
    }
}

void cErrorHandler::updateBetweenFrames(float dt) const
{
    // A screen another thread raises meanwhile is shown in turn.
    mainThreadSafePoint();
    if (gGamestateMngr != nullptr)
        gGamestateMngr->updateNoHomeMenuIcon(dt);
    if (!cInputManager::isInited())
        return;
    beginInputFrame();
    cInputManager::update(static_cast<float>(OSGetTime()) / static_cast<float>(OS_TIMER_CLOCK), dt);
    if (gGamestateMngr != nullptr && cInputManager::hasAnyControllerJustPressedButton(eWiiKey_Home))
        gGamestateMngr->activateNoHomeMenuIcon();
}

void cErrorHandler::handleNandErrors() const
{
    bool paused = false;
    OSTime previous = OSGetTime();
    int shown = 0;
    // An A still held from what came before (the strap notice, the error
    // before this one) must not answer a screen not yet seen.
    cButtonAnswer answer(eWiiKey_A);
    for (;;)
    {
        bool fatal = false;
        LoadSave::eNandError error = LoadSave::eNandError_none;
        LoadSave::GetErrorStatus(fatal, error);
        if (error == LoadSave::eNandError_none)
            break;
        if (!paused && Audio::cAudioManager::isInited())
        {
            Audio::cAudioManager::pauseAllAudio();
            paused = true;
        }
        const cFxString<char> key = cFxString<char>::format("Error_NAND_%02d", int(error));
        if (fatal)
            displayFatalError(key);
        if (int(error) != shown)
        {
            const bool full =
                error == LoadSave::eNandError_notEnoughSpace || error == LoadSave::eNandError_notEnoughINodes;
            FxReportWarning("%s: %s", key.getCStr(),
                            full ? "the flash memory is full; hold A to leave for the data management screen"
                                 : "a flash memory error; hold A to go on");
        }
        shown = int(error);
        beginFrameOutsideLoop();
        displayError(key, false);
        endFrameOutsideLoop();
        const float dt = secondsSince(previous);
        updateBetweenFrames(dt);
        if (cInputManager::isInited() && answer.isAnswered())
        {
            LoadSave::userAcknowledgedError();
            // What follows (another error, or this one again) is a new
            // question for the A that answered this one.
            answer.ask();
        }
    }
    if (paused)
        Audio::cAudioManager::unPauseAllAudio();
}

void cErrorHandler::displayError(cFxString<char> key, bool useRomFont) const
{
    displayErrorAlreadyLocalised(Language::getString(key), useRomFont);
}

void cErrorHandler::displayErrorAlreadyLocalised(cFxString<char16_t> text, bool useRomFont) const
{
    Gamestate::cAlwaysOn::processResetAndPowerButtons(true);
    if (!RomFont::getIsInited())
    {
        Gamestate::cAlwaysOn::prepareForShutdownOrReset();
        OSReturnToMenu();
    }
    drawBlackFrame(true,
                   [&]
                   {
                       if (!useRomFont)
                       {
                           // No font was read (a disc without fonts): the black
                           // screen waits all the same.
                           if (NSBFont::cFont* font = Font::getFontNamed(Font::getDefaultFontName()))
                           {
                               font->setScale(1.0f, 1.0f);
                               Font::renderExVars centred = Font::getCenterAlignedVars();
                               centred.mColour = kMessageColour;
                               Font::renderEx(*font, text, {20, 160, 600, 320}, centred, 0.0f);
                           }
                       }
                       else
                       {
                           char buffer[kRomTextBytes];
                           reduceTo8Bit(text, buffer, kRomTextBytes);
                           drawRomText(buffer);
                       }
                   });
}

void cErrorHandler::displayFatalError(cFxString<char> key) const
{
    // The disc's keys have texts of their own, built in, since the disc
    // cannot be read; the string databases hold the others.
    cFxString<char16_t> text = Language::getDiscErrorText(key);
    if (text.length() == 0)
        text = Language::getString(key);
    char buffer[kRomTextBytes];
    reduceTo8Bit(text, buffer, kRomTextBytes);
    const GXColor white{255, 255, 255, 255};
    const GXColor black{0, 0, 0, 255};
    OSFatal(&white, &black, buffer);
}

void showFatalScreen(const char* text)
{
    // Before the draw layer and the font are up, the line says it all.
    if (!RomFont::getIsInited() || !cHcDisplayManager::mSingleInstance.mInitialised || text == nullptr)
        return;
    // The console's own screen keeps the whole text on it: long lines wrap.
    char wrapped[cErrorHandler::kRomTextBytes];
    std::snprintf(wrapped, sizeof wrapped, "%s", text);
    wrapRomText(wrapped, kRomTextWidth);
    // Every picture from here on is the screen's, which a headless run's
    // last image shows.
    drawEveryPicture();
    // Drawn in a few frames, whatever is pressed meanwhile, so that it has
    // come through the display's queue of frame buffers to the screen.
    for (int frame = 0; frame < kFatalScreenDrawnFrames; ++frame)
    {
        beginFrameOutsideLoop();
        drawBlackFrame(false, [&wrapped] { drawRomText(wrapped); });
        endFrameOutsideLoop();
    }
    writeLastPicture();
    if (!presentationHasWindow())
        return;
    // The console halts on the screen; the window shows it until it is
    // closed or power is pressed (--frames counts these frames too).
    while (!Gamestate::cAlwaysOn::isPowerPressed())
    {
        beginFrameOutsideLoop();
        VIWaitForRetrace();
        endFrameOutsideLoop();
    }
}

bool cErrorHandler::performDVDAccess()
{
    initialise();
    if (mReadBuffer == nullptr || mFileInfo == nullptr)
        return false;
    // Only one probe at a time: the flag is taken, not only tested.
    bool expected = false;
    if (!m_DVDCallbackInProgress.compare_exchange_strong(expected, true))
        return false;
    if (!DVDOpen(kProbePath, mFileInfo))
    {
        m_DVDCallbackInProgress.store(false);
        cDebugStream::outputString("DVDOpen failed\n");
        return false;
    }
    cDebugStream::outputString("DVDReadAsync ...\n");
    if (!DVDReadAsyncPrio(mFileInfo, mReadBuffer, kProbeBytes, 0, peformDVDAccessCallback, 2))
    {
        cDebugStream::outputString("DVDReadAsync failed\n");
        DVDClose(mFileInfo);
        m_DVDCallbackInProgress.store(false);
        return false;
    }
    return true;
}

void cErrorHandler::peformDVDAccessCallback(std::int32_t, DVDFileInfo* file)
{
    DVDClose(file);
    m_DVDCallbackInProgress.store(false);
}

} // namespace Error
