/*
 * Runs the console's home-button menu library as an overlay state. The constructor reads the
 * layout, speaker, message, config and sound files from "@app:HBM/" into the HomeButtonMenu heap
 * and creates the library; the destructor frees them through deInit. Each frame, main_update feeds
 * the four remotes' probe results and latest pad records to the library and turns its answer into
 * the next state type. main_render draws the menu in the notices pass with its own projection and
 * then restores the draw interface's target. main_begin and main_end pause and resume all audio
 * around the overlay and switch the remotes' pointers.
 */
#include "game/gamestates/wii_lot_check_state.h"

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "game/gamestates/always_on.h"
#include "game/heap_table.h"
#include "platform/gx/gx.h"
#include "platform/gx/mtx.h"
#include "platform/kpad/kpad.h"
#include "platform/os/os.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "platform/wpad/wpad.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/view_port.h"
#include "services/audio/audio_manager.h"
#include "services/input/input_manager.h"

namespace Gamestate
{

namespace
{

constexpr const char* kFolder = "@app:HBM/";
constexpr int kReadBufferSize = 16384;
// Becomes the library's adjustX when the console's aspect ratio is 16:9; other aspects use 1.0.
constexpr float kWideAdjustX = 1.3684211f;
// The probe results for which a remote's status reaches the menu: ready,
// busy, and the transfer and extension states of a remote that is there.
constexpr int32_t kPassedProbeResults[] = {0, -2, -3, -4, -7};

// For example, "config.txt" becomes "@app:HBM/config.txt".
cFxString<char> inFolder(const char* name)
{
    return cFxString<char>::format("%s%s", kFolder, name);
}

} // namespace

cWiiLotCheckState::cWiiLotCheckState(cGamestateMngr& manager, eLayer layer)
    : iGamestate(manager, eGamestate_wiiLotCheck, layer, kRenderPasses)
{
    if (Mem::homeButtonMenu != nullptr)
        init(*Mem::homeButtonMenu);
}

cWiiLotCheckState::~cWiiLotCheckState()
{
    deInit();
}

void* cWiiLotCheckState::loadFileFromDisc(cFxString<char> path, cFxMemoryHeap& heap, int* size)
{
    // Zeroed first, so every failure return below leaves the size at 0.
    if (size != nullptr)
        *size = 0;
    cFxFile::sAttrs attributes{};
    if (!cFxFile::getAttrs(cFxPath(path), attributes))
    {
        FxReportError("Home menu file \"%s\" cannot be opened (not on the disc)", path.getCStr());
        return nullptr;
    }
    if (attributes.mSize <= 0)
    {
        FxReportError("Home menu file \"%s\" refused: the file is empty",
                      cFxFile::storedSpelling(path).getCStr());
        return nullptr;
    }
    // Allocated before the open, so the read failure path frees it with the same size.
    void* buffer = heap.allocAligned(attributes.mSize, kAlignment);
    if (buffer == nullptr)
    {
        FxReportError("Home menu file \"%s\" refused: no room for its %d bytes",
                      cFxFile::storedSpelling(path).getCStr(), attributes.mSize);
        return nullptr;
    }
    cFxFile file;
    // A short read counts as a failure, just like an open that fails.
    if (!file.open(cFxPath(path), cFxFile::kModeRead, 0, &heap, kReadBufferSize, 0) ||
        file.readBytes(buffer, attributes.mSize) != attributes.mSize)
    {
        FxReportError("Home menu file \"%s\" cannot be read", cFxFile::storedSpelling(path).getCStr());
        file.close();
        heap.freeAligned(buffer, attributes.mSize);
        return nullptr;
    }
    file.close();
    if (size != nullptr)
        *size = attributes.mSize;
    return buffer;
}

cFxString<char> cWiiLotCheckState::getPathForLanguage(Language::eLanguage language)
{
    switch (language)
    {
    case Language::eLanguage_English:
        return cFxString<char>("homeBtn_ENG.arc");
    case Language::eLanguage_French:
        return cFxString<char>("homeBtn_FRA.arc");
    case Language::eLanguage_Spanish:
        return cFxString<char>("homeBtn_SPA.arc");
    case Language::eLanguage_German:
        return cFxString<char>("homeBtn_GER.arc");
    case Language::eLanguage_Italian:
        return cFxString<char>("homeBtn_ITA.arc");
    case Language::eLanguage_Dutch:
        return cFxString<char>("homeBtn_NED.arc");
    default:
        return cFxString<char>("");
    }
}

float cWiiLotCheckState::getTvFormatFactor(unsigned int format)
{
    if (format == VI_NTSC || format == VI_EURGB60)
        return 1.0f;
    if (format == VI_PAL)
        return 1.2f;
    return 0.0f;
}

void cWiiLotCheckState::getProjectionHalfSize(unsigned int tvFormat, bool wide, float width, float height,
                                              float& halfWidth, float& halfHeight)
{
    // Only PAL has its own divisor; every other format takes the NTSC one.
    halfHeight = 228.0f * (height / (tvFormat == VI_PAL ? 542.0f : 456.0f));
    halfWidth = (wide ? 416.0f : 304.0f) * (width / (wide ? 686.0f : 670.0f));
}

void cWiiLotCheckState::init(cFxMemoryHeap& heap)
{
    mHeap = &heap;
    // Cleared so that every field not set below reaches the library as zero.
    mDataInfo = HBMDataInfo{};
    int size = 0;
    // Each size is stored beside its buffer so deInit can free with it. A file that fails leaves a
    // null buffer and size 0.
    mDataInfo.layoutBuf = loadFileFromDisc(
        inFolder(getPathForLanguage(Language::getNamedHardwareLanguage()).getCStr()), heap, &size);
    mDataInfo.layoutSize = uint32_t(size);
    mDataInfo.spkSeBuf = loadFileFromDisc(inFolder("SpeakerSe.arc"), heap, &size);
    mDataInfo.spkSeSize = uint32_t(size);
    mDataInfo.msgBuf = loadFileFromDisc(inFolder("home.csv"), heap, &size);
    mDataInfo.msgSize = uint32_t(size);
    mDataInfo.configBuf = loadFileFromDisc(inFolder("config.txt"), heap, &size);
    mDataInfo.configSize = uint32_t(size);
    mDataInfo.region = SCGetLanguage();
    mDataInfo.mem = heap.allocAligned(kWorkMemorySize, kAlignment);
    // When the work memory cannot be allocated, the library gets size 0 and freeBuffer later skips
    // it.
    mDataInfo.memSize = mDataInfo.mem != nullptr ? kWorkMemorySize : 0;
    mDataInfo.tvFormatFactor = getTvFormatFactor(VIGetTvFormat());
    const bool wide = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
    mDataInfo.adjustX = wide ? kWideAdjustX : 1.0f;
    mDataInfo.adjustY = 1.0f;
    mDataInfo.frameDelta = 0.0f;
    HBMCreate(&mDataInfo);

    mSoundMemory = heap.allocAligned(kSoundMemorySize, kAlignment);
    mSoundArchive = loadFileFromDisc(inFolder("HomeButtonSe.arc"), heap, &mSoundArchiveSize);
    // The sound size passed is 0 when its memory could not be allocated.
    HBMCreateSound(mSoundArchive, mSoundMemory, mSoundMemory != nullptr ? kSoundMemorySize : 0);

    OSSetGQR4(0x40004);
    OSSetGQR5(0x50005);
    OSSetGQR6(0x60006);
    OSSetGQR7(0x70007);
    mLoaded = true;
}

// Frees through the heap recorded by init, with the size recorded beside the buffer. The pointer
// is nulled either way, so a repeated call frees nothing twice.
void cWiiLotCheckState::freeBuffer(void*& buffer, uint32_t size)
{
    if (buffer != nullptr && mHeap != nullptr)
        mHeap->freeAligned(buffer, int(size));
    buffer = nullptr;
}

void cWiiLotCheckState::deInit()
{
    // A state built without the HomeButtonMenu heap never ran init, so there is nothing to
    // release.
    if (mHeap == nullptr)
        return;
    mLoaded = false;
    // The library's sound and then the library itself are deleted before the buffers they were
    // given are freed.
    HBMDeleteSound();
    freeBuffer(mSoundArchive, uint32_t(mSoundArchiveSize));
    mSoundArchiveSize = 0;
    freeBuffer(mSoundMemory, kSoundMemorySize);
    HBMDelete();
    freeBuffer(mDataInfo.layoutBuf, mDataInfo.layoutSize);
    freeBuffer(mDataInfo.spkSeBuf, mDataInfo.spkSeSize);
    freeBuffer(mDataInfo.msgBuf, mDataInfo.msgSize);
    freeBuffer(mDataInfo.configBuf, mDataInfo.configSize);
    freeBuffer(mDataInfo.mem, mDataInfo.memSize);
    mDataInfo = HBMDataInfo{};
    // Cleared last, so a second deInit returns at once.
    mHeap = nullptr;
}

void cWiiLotCheckState::main_begin()
{
    Audio::cAudioManager::pauseAllAudio();
    HBMInit();
    HBMSetAdjustFlag(true);
    for (int32_t remote = 0; remote < kRemotes; ++remote)
    {
        // Each remote's pointer state is stored before the pointer is turned on and its motor
        // stopped.
        mPointerWasEnabled[remote] = WPADIsDpdEnabled(remote);
        KPADEnableDPD(remote);
        WPADControlMotor(remote, WPAD_MOTOR_STOP);
    }
}

eGamestate cWiiLotCheckState::main_update(float, float)
{
    HBMUpdateSound();
    HBMControllerData controllers{};
    for (int32_t remote = 0; remote < kRemotes; ++remote)
    {
        uint32_t type = 0;
        mProbeResult[remote] = WPADProbe(remote, &type);
        // A reported type of 2 is passed on as 0.
        mExtensionType[remote] = type == 2 ? 0 : type;
        KPADStatus statuses[kMaxStatuses];
        int32_t error = 0;
        // Newest first: the first record is the one kept.
        if (KPADReadEx(remote, statuses, kMaxStatuses, &error) > 0)
            mLastStatus[remote] = statuses[0];
        HBMKPadData& pad = controllers.wiiCon[remote];
        bool passed = false;
        for (int32_t result : kPassedProbeResults)
            passed = passed || mProbeResult[remote] == result;
        // A remote with any other probe result keeps its zeroed entry, so the library receives no
        // pad for it.
        if (passed)
        {
            pad.kpad = &mLastStatus[remote];
            pad.posX = mLastStatus[remote].pointer.x;
            pad.posY = mLastStatus[remote].pointer.y;
            pad.useDevice = int32_t(mExtensionType[remote]);
        }
    }
    // System menu and reset start the blackout and return their state types. Close, back and home
    // return kClose. Any other answer keeps this state's own type, which keeps the overlay open,
    // and still handles the reset and power buttons that frame.
    switch (HBMCalc(&controllers))
    {
    case HBM_SELECT_SYSTEM_MENU:
        HBMStartBlackOut();
        return eGamestate_returnToMenu;
    case HBM_SELECT_RESET:
        HBMStartBlackOut();
        return eGamestate_reset;
    case HBM_SELECT_CLOSE:
    case HBM_SELECT_BACK:
    case HBM_SELECT_HOME:
        return kClose;
    default:
        cAlwaysOn::processResetAndPowerButtons(false);
        return getType();
    }
}

// Loads an identity position matrix, turns culling off and sets an orthographic projection centred
// on the origin. Top is +halfHeight and bottom is −halfHeight. The half sizes come from the
// display's current render mode.
void cWiiLotCheckState::pushRenderState()
{
    Mtx identity;
    C_MTXIdentity(identity);
    GXLoadPosMtxImm(identity, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    GXSetCullMode(GX_CULL_NONE);
    const GXRenderModeObj& mode = cHcDisplayManager::mSingleInstance.mRenderMode;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    getProjectionHalfSize(VIGetTvFormat(), SCGetAspectRatio() == SC_ASPECT_RATIO_16x9, float(mode.viWidth),
                          float(mode.viHeight), halfWidth, halfHeight);
    Mtx44 projection;
    C_MTXOrtho(projection, halfHeight, -halfHeight, -halfWidth, halfWidth, 0.0f, 500.0f);
    GXSetProjection(projection, GX_ORTHOGRAPHIC);
}

void cWiiLotCheckState::main_render(eRenderPass pass)
{
    if (pass != eRenderPass_notices)
        return;
    pushRenderState();
    HBMDraw();
    // The library set the graphics state behind the draw interface's back:
    // the target and its matrices are applied again for what draws next.
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    draw.setTarget(gHcMainViewPort, true);
    draw.setSingleStageDefaultShader();
}

void cWiiLotCheckState::main_end()
{
    // The pointer stays on only for remotes that the current input controller reports as both
    // connected and active. With no controller, every remote's pointer is turned off.
    Audio::cAudioManager::unPauseAllAudio();
    const iInputController* controller = cInputManager::getCurrentInputControllerPtr();
    for (int32_t remote = 0; remote < kRemotes; ++remote)
    {
        const bool on = controller != nullptr && controller->isConnected(unsigned(remote)) &&
                        controller->isActive(unsigned(remote));
        if (on)
            KPADEnableDPD(remote);
        else
            KPADDisableDPD(remote);
    }
}

} // namespace Gamestate
