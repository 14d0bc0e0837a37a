/*
 * Drives profile and banner saves and load results on top of the machines in load_save_states.
 * attemptSave runs an optional space check, the profile write and the banner write, and records in
 * mSaveStage the step in progress so that continueAttemptSave can resume it after the player
 * answers a prompt. Machine results become save or load results that also note which prompt waits.
 * processSaveResult and processLoadResult then turn these into the error and fatal flag that
 * GetErrorStatus reports. The banner's title and its two images, read from palette files, are
 * built by initBannerFile.
 */
#include "services/save/load_save.h"

#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "foundation/files/file.h"
#include "game/heap_table.h"
#include "game/script/binary_file.h"
#include "platform/os/reset.h"
#include "platform/vi/vi.h"
#include "services/named_heap.h"
#include "services/save/big_endian.h"
#include "services/text/language.h"

namespace LoadSave
{

sLoadSaveManager gLoadSaveManager;
sLoadSaveManagerWii gLoadSaveManagerWii;

namespace
{

// Passed to NANDInitBanner and also stored big-endian into the banner head, so both places carry
// the same value.
constexpr std::uint32_t kBannerFlags = 0x10;
// Null until setNandErrorLoop; testReset clears it again.
void (*sErrorLoop)() = nullptr;

// The first `size` bytes of image 0 of a palette file into `out`; false after
// a message when the file has no image that large.
bool copyFirstImage(const char* path, std::uint8_t* out, std::uint32_t size)
{
    TPLPalette* palette = nullptr;
    // On failure nothing is copied, and the destination keeps what it held.
    if (!TPLGetPalette(&palette, path))
        return false;
    // The palette and image are visible in the globals only while this call uses them; both are
    // cleared before returning.
    gLoadSaveManagerWii.mPalette = palette;
    gLoadSaveManagerWii.mImage = TPLGet(palette, 0);
    const TPLImage* image = gLoadSaveManagerWii.mImage ? gLoadSaveManagerWii.mImage->textureHeader : nullptr;
    // The image must hold at least the whole destination. For example, a 1024-byte destination
    // needs dataSize of at least 1024, and a larger image is cut to its first 1024 bytes.
    const bool ok = image != nullptr && image->dataSize >= size;
    if (ok)
        std::memcpy(out, image->data, size);
    else
        FxReportError(
            "%s: the palette's first image holds fewer than the %u bytes the banner takes; the banner "
            "keeps a blank image",
            cFxFile::storedSpelling(path).getCStr(), size);
    // Runs on both paths and also deletes the file that TPLGetPalette kept.
    TPLReleasePalette(&palette);
    gLoadSaveManagerWii.mPalette = nullptr;
    gLoadSaveManagerWii.mImage = nullptr;
    return ok;
}

} // namespace

void init()
{
    // init leads to wiiInit and then initBannerFile; nothing else happens at start-up here.
    wiiInit();
}

void wiiInit()
{
    initBannerFile();
}

bool TPLGetPalette(TPLPalette** palette, const char* path)
{
    *palette = nullptr;
    auto* file = new File::cBinaryFile(cFxString<char>(path), Services::heapOrMain(Mem::undecided));
    auto* bound = new TPLPalette;
    // A size of zero or less is how the binary file shows a read that got nothing.
    if (file->getBinaryDataSize() <= 0)
        FxReportError("%s: the texture palette cannot be read", cFxFile::storedSpelling(path).getCStr());
    else if (!TPLBind(bound, file->getBinaryData(), std::uint32_t(file->getBinaryDataSize())))
        FxReportError("%s: not a texture palette file, or a damaged one",
                      cFxFile::storedSpelling(path).getCStr());
    else
    {
        // The palette is bound over the file's data, so the file is kept until TPLReleasePalette
        // deletes it.
        gLoadSaveManagerWii.mImageFile = file;
        *palette = bound;
        return true;
    }
    // On either failure both objects are freed and *palette stays null.
    delete bound;
    delete file;
    return false;
}

void TPLReleasePalette(TPLPalette** palette)
{
    if (*palette != nullptr)
    {
        TPLUnbind(*palette);
        delete *palette;
        *palette = nullptr;
    }
    // Deletes the file kept by the last successful TPLGetPalette, even when *palette is already
    // null.
    delete gLoadSaveManagerWii.mImageFile;
    gLoadSaveManagerWii.mImageFile = nullptr;
}

void initBannerFile()
{
    sLoadSaveManagerWii& wii = gLoadSaveManagerWii;
    // One unit longer and zeroed, so a title of exactly kNandBannerTextUnits units still ends in a
    // zero.
    char16_t title[kNandBannerTextUnits + 1] = {};
    {
        const cFxString<char16_t> text = Language::getString(cFxString<char>(kBannerTitleId));
        // Longer texts are cut to kNandBannerTextUnits units; an empty text leaves the title all
        // zeros.
        const int length = std::min(text.length(), kNandBannerTextUnits);
        if (length > 0)
            std::memcpy(title, text.getCStr(), sizeof(char16_t) * std::size_t(length));
    }
    NANDInitBanner(&wii.mBanner, kBannerFlags, title, u" ");
    copyFirstImage(kBannerImagePath, wii.mBanner.bannerTexture, sizeof wii.mBanner.bannerTexture);
    copyFirstImage(kIconImagePath, wii.mBanner.iconTexture[0], sizeof wii.mBanner.iconTexture[0]);

    std::uint8_t* head = wii.mBanner.head;
    storeBig32(head + kNandBannerFlagsOffset, kBannerFlags);
    // One still icon: frame 0 shown at speed 3, frame 1 ends the animation.
    std::uint16_t speed = std::uint16_t(head[kNandBannerIconSpeedOffset] << 8 | head[kNandBannerIconSpeedOffset + 1]);
    // Keeps the top 12 bits and sets the low four to 3: 0x1234 becomes 0x1233.
    speed = std::uint16_t((speed & ~0xFu) | 0x3u);
    head[kNandBannerIconSpeedOffset] = std::uint8_t(speed >> 8);
    head[kNandBannerIconSpeedOffset + 1] = std::uint8_t(speed);

    // A second call reuses the request instead of allocating another.
    if (wii.mBannerRequest == nullptr)
        wii.mBannerRequest = new sInternal;
    wii.mBannerRequest->mName = cFxString<char>(kBannerRequestName);
    wii.mBannerRequest->mBuffer = &wii.mBanner;
    // The request points at the banner itself, so the banner write copies the whole structure as
    // built here.
    wii.mBannerRequest->mSize = int(sizeof wii.mBanner);
}

void setNandErrorLoop(void (*loop)())
{
    sErrorLoop = loop;
}

void runNandErrorLoop()
{
    if (sErrorLoop != nullptr && gLoadSaveManager.mError != eNandError_none)
        sErrorLoop();
}

void SaveRequested(cFxString<char> name, sInternal& request, cFxMemoryHeap& heap)
{
    sLoadSaveManager& manager = gLoadSaveManager;
    // The request and heap are copied into the manager because an acknowledged error resumes the
    // save with manager.mHeap while the error loop runs.
    manager.mFileName = name;
    manager.mRequest.mName = request.mName;
    manager.mRequest.mBuffer = request.mBuffer;
    manager.mRequest.mSize = request.mSize;
    manager.mRequest.mDiagnostic = request.mDiagnostic;
    manager.mHeap = &heap;
    // The space check runs for a new game or after setCheckSpace; other saves go straight to the
    // profile write.
    processSaveResult(attemptSave(name, manager.mRequest, heap, manager.mNewGame || manager.mCheckSpace));
    // Must run before the clearing below, since userAcknowledgedError inside the loop needs the
    // heap.
    runNandErrorLoop();
    // Clearing here makes the new-game and check-space flags apply to one save only.
    manager.mFileName = cFxString<char>();
    manager.mRequest = sInternal();
    manager.mHeap = nullptr;
    manager.mNewGame = false;
    manager.mCheckSpace = false;
}

void setIsNewGame(bool newGame)
{
    gLoadSaveManager.mNewGame = newGame;
}

void setCheckSpace(bool checkSpace)
{
    gLoadSaveManager.mCheckSpace = checkSpace;
}

void processLoadResult(eLoadResult result)
{
    sLoadSaveManager& manager = gLoadSaveManager;
    switch (result)
    {
    case eLoadResult_ok:
        manager.mError = eNandError_none;
        break;
    // A load error clears mErrorDuringSave, so the acknowledgement continues the load machine
    // rather than a save.
    case eLoadResult_corrupt:
        manager.mError = eNandError_corrupt;
        manager.mErrorDuringSave = false;
        break;
    default:
        manager.mError = eNandError_fatal;
        // mFatal stays set after later successes; only testReset clears it.
        manager.mFatal = true;
        break;
    }
}

void processSaveResult(eSaveResult result)
{
    sLoadSaveManager& manager = gLoadSaveManager;
    switch (result)
    {
    // Success returns early and leaves mErrorDuringSave as it was.
    case eSaveResult_ok:
        manager.mError = eNandError_none;
        return;
    case eSaveResult_notEnoughSpace:
        manager.mError = eNandError_notEnoughSpace;
        break;
    case eSaveResult_notEnoughINodes:
        manager.mError = eNandError_notEnoughINodes;
        break;
    case eSaveResult_corrupt:
        manager.mError = eNandError_corrupt;
        break;
    default:
        manager.mError = eNandError_fatal;
        manager.mFatal = true;
        return;
    }
    // Space, file-entry and damage errors mark the save as the one to resume; fatal errors do not.
    manager.mErrorDuringSave = true;
}

void GetErrorStatus(bool& fatal, eNandError& error)
{
    fatal = gLoadSaveManager.mFatal;
    error = gLoadSaveManager.mError;
}

void userAcknowledgedError()
{
    sLoadSaveManager& manager = gLoadSaveManager;
    // Space errors are not resumed. The picture is blanked and a retrace is waited for, so the
    // black frame shows before leaving for data management.
    if (manager.mError == eNandError_notEnoughSpace || manager.mError == eNandError_notEnoughINodes)
    {
        VISetBlack(true);
        VIFlush();
        VIWaitForRetrace();
        OSReturnToDataManager();
        return;
    }
    if (manager.mErrorDuringSave)
    {
        cFxMemoryHeap* heap = manager.mHeap;
        // Without the heap recorded by SaveRequested the save cannot resume, and the result is
        // treated as a fatal error.
        processSaveResult(heap != nullptr ? continueAttemptSave(*heap) : eSaveResult_error);
    }
    else
        processLoadResult(continueLoad());
}

namespace
{

eSaveResult saveBanner(cFxMemoryHeap& heap)
{
    sLoadSaveManagerWii& wii = gLoadSaveManagerWii;
    // Covers a save made before start-up built the banner.
    if (wii.mBannerRequest == nullptr)
        initBannerFile(); // a save before the start-up built it
    // Set before the write so that a prompt during it resumes at the banner, not the profile.
    wii.mSaveStage = 3;
    char home[kNandMaxPath] = {};
    NANDGetHomeDir(home);
    const cFxString<char> path = cFxString<char>(home) + kBannerFileName;
    // The banner is written raw, without the checksum header that the profile gets.
    const eSaveResult result = processUserResult(internalSaveDo(path, *wii.mBannerRequest, heap, false));
    if (result != eSaveResult_ok)
        return result;
    // The stage returns to 0 only after success; on failure it stays 3 for continueAttemptSave.
    wii.mSaveStage = 0;
    return eSaveResult_ok;
}

} // namespace

eSaveResult attemptSave(cFxString<char> name, sInternal& request, cFxMemoryHeap& heap, bool checkSpace)
{
    sLoadSaveManagerWii& wii = gLoadSaveManagerWii;
    if (checkSpace)
    {
        // A failed check leaves stage 1, but the space and entry errors it returns are the ones
        // userAcknowledgedError answers by leaving, not by continuing.
        wii.mSaveStage = 1;
        // Over files the flash holds, nothing new is asked for; the answer
        // still tells whether there is room to rewrite them, which the flash
        // needs for a whole copy of a changed file until it is in place.
        const bool newGame = gLoadSaveManager.mNewGame;
        // A new game asks for mNewGameBlocks and mNewGameINodes (34 blocks and 2 entries by
        // default); otherwise it asks for 0 and 0.
        switch (doSaveNandCheck(newGame ? wii.mNewGameBlocks : 0, newGame ? wii.mNewGameINodes : 0))
        {
        case kStepSuccess:
            break;
        case kStepNoSpace:
            return eSaveResult_notEnoughSpace;
        case kStepNoINodes:
            return eSaveResult_notEnoughINodes;
        // Every other step code, fatal included, becomes a plain error, which processSaveResult
        // marks fatal.
        default:
            return eSaveResult_error;
        }
    }
    wii.mSaveStage = 2;
    const eSaveResult result = processUserResult(internalSaveDo(name, request, heap, true));
    if (result != eSaveResult_ok)
        return result;
    // The banner is written only after the profile succeeded.
    return saveBanner(heap);
}

eSaveResult processUserResult(eUserResult result)
{
    int& pending = gLoadSaveManagerWii.mPendingSavePrompt;
    switch (result)
    {
    // pending records the prompt the machine now waits at: 1, 2 and 3 match the space, file-entry
    // and damage prompts, and success or fatal clears it.
    case eUserResult_success:
        pending = 0;
        return eSaveResult_ok;
    case eUserResult_fatal:
        pending = 0;
        return eSaveResult_error;
    case eUserResult_promptNotEnoughSpace:
        pending = 1;
        return eSaveResult_notEnoughSpace;
    case eUserResult_promptNotEnoughINodes:
        pending = 2;
        return eSaveResult_notEnoughINodes;
    case eUserResult_promptCorruptOnSave:
        pending = 3;
        return eSaveResult_corrupt;
    // Other results, such as a refused buffer or continuing without saving, give an error and
    // leave pending unchanged.
    default:
        return eSaveResult_error;
    }
}

eLoadResult processLoadingUserResult(eUserResult result)
{
    int& pending = gLoadSaveManagerWii.mPendingLoadPrompt;
    switch (result)
    {
    case eUserResult_success:
        pending = 0;
        return eLoadResult_ok;
    // A missing file counts as a good load and marks the game new, so the next save checks space
    // for new files.
    case eUserResult_fileDoesNotExist:
        pending = 0;
        setIsNewGame(true);
        return eLoadResult_ok;
    case eUserResult_fatal:
        pending = 0;
        return eLoadResult_error;
    case eUserResult_promptCorruptOnLoad:
        pending = 1;
        return eLoadResult_corrupt;
    default:
        return eLoadResult_error;
    }
}

eLoadResult continueLoad()
{
    int& pending = gLoadSaveManagerWii.mPendingLoadPrompt;
    // With no prompt waiting, the load is already finished and nothing is continued.
    if (pending == 0)
        return eLoadResult_ok;
    // The only answer given is to delete the damaged file; load_delete then ends with
    // corruptFileDeleted, so that result also counts as done.
    const eUserResult result = internalContinue(eUserResponse_deleteCorruptFileOnLoad);
    if (result == eUserResult_success || result == eUserResult_corruptFileDeleted)
    {
        pending = 0;
        return eLoadResult_ok;
    }
    // On failure pending stays 1, so another acknowledgement tries again.
    return eLoadResult_error;
}

eSaveResult continueSave()
{
    // Only the damaged-file prompt is continued here; the space prompts are answered by leaving in
    // userAcknowledgedError.
    if (gLoadSaveManagerWii.mPendingSavePrompt != 3)
        return eSaveResult_ok;
    // Answering delete sends the machine to save_delete and then back to save_begin, so the whole
    // profile save runs again.
    return processUserResult(internalContinue(eUserResponse_deleteCorruptFileOnSave));
}

eSaveResult continueAttemptSave(cFxMemoryHeap& heap)
{
    sLoadSaveManagerWii& wii = gLoadSaveManagerWii;
    // At stage 2 the profile resumes, and the banner still has to be written after it.
    if (wii.mSaveStage == 2)
    {
        const eSaveResult result = continueSave();
        if (result != eSaveResult_ok)
            return result;
        return saveBanner(heap);
    }
    // At stage 3 only the banner was left; success ends the save.
    if (wii.mSaveStage == 3)
    {
        const eSaveResult result = continueSave();
        if (result == eSaveResult_ok)
            wii.mSaveStage = 0;
        return result;
    }
    return eSaveResult_ok;
}

void testReset()
{
    // A machine waiting at a prompt gets an answer that no list names, which leads to its
    // programming-error end; that end frees the context and buffers.
    if (gLoadSave.mCurrent != nullptr)
    {
        // Ends a machine left at a prompt, freeing what it holds.
        internalContinue(eUserResponse_endOfList);
    }
    gLoadSave.mLastResult = 13;
    sInternal* banner = gLoadSaveManagerWii.mBannerRequest;
    gLoadSaveManager.mNewGame = gLoadSaveManager.mCheckSpace = false;
    gLoadSaveManager.mErrorDuringSave = gLoadSaveManager.mFatal = false;
    gLoadSaveManager.mError = eNandError_none;
    gLoadSaveManager.mFileName = cFxString<char>();
    gLoadSaveManager.mRequest = sInternal();
    gLoadSaveManager.mHeap = nullptr;
    gLoadSaveManagerWii.mPendingSavePrompt = gLoadSaveManagerWii.mPendingLoadPrompt = 0;
    gLoadSaveManagerWii.mSaveStage = 0;
    // The banner request is deleted; the next saveBanner rebuilds it through initBannerFile.
    delete banner;
    gLoadSaveManagerWii.mBannerRequest = nullptr;
    std::memset(&gLoadSaveManagerWii.mBanner, 0, sizeof gLoadSaveManagerWii.mBanner);
    sErrorLoop = nullptr;
}

} // namespace LoadSave
