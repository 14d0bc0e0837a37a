// The save system's front end: a save is three steps (check the free space
// for a new game, write the profile file, write the banner file), and every
// result becomes a numbered flash error that the game's error handler shows
// as "Error_NAND_%02d" until the player acknowledges it; the acknowledgement
// leaves to the console's data management or continues the machine at the
// prompt where it stopped. The banner is built once at start-up.
//
// The error handler belongs to the game flow above: it installs its loop with
// setNandErrorLoop, and the front end runs it after each load or save until
// no error is pending.
#pragma once

#include "platform/nand/nand.h"
#include "platform/tpl/tpl.h"
#include "services/save/load_save_states.h"

class cFxMemoryHeap;

namespace File
{
class cBinaryFile;
}

namespace LoadSave
{

enum eLoadResult
{
    eLoadResult_ok = 0,
    eLoadResult_error = 1,
    eLoadResult_corrupt = 2,
};

enum eSaveResult
{
    eSaveResult_ok = 0,
    eSaveResult_error = 1,
    eSaveResult_notEnoughSpace = 2,
    eSaveResult_notEnoughINodes = 3,
    eSaveResult_corrupt = 4,
};

enum eNandError
{
    eNandError_none = 0,
    eNandError_notEnoughSpace = 2,
    eNandError_notEnoughINodes = 3,
    eNandError_corrupt = 7,
    eNandError_fatal = 8,
};

struct sLoadSaveManager
{
    bool mNewGame = false;
    // The next save checks the space first though the game is not new (the
    // start-up's, over the files its load found).
    bool mCheckSpace = false;
    bool mErrorDuringSave = false;
    bool mFatal = false;
    eNandError mError = eNandError_none;
    cFxString<char> mFileName;
    sInternal mRequest;
    cFxMemoryHeap* mHeap = nullptr;
};
extern sLoadSaveManager gLoadSaveManager;

struct sLoadSaveManagerWii
{
    int mPendingSavePrompt = 0; // 1 space, 2 file entries, 3 damaged file
    int mPendingLoadPrompt = 0; // 1 damaged file
    int mSaveStage = 0;         // 1 checking space, 2 profile, 3 banner
    TPLPalette* mPalette = nullptr;
    TPLDescriptor* mImage = nullptr;
    sInternal* mBannerRequest = nullptr;
    alignas(32) NANDBanner mBanner;
    int mNewGameINodes = 2;
    int mNewGameBlocks = 34;
    File::cBinaryFile* mImageFile = nullptr;
};
extern sLoadSaveManagerWii gLoadSaveManagerWii;

constexpr const char* kBannerRequestName = "/tmp/banner.bin";
constexpr const char* kBannerFileName = "/banner.bin";
constexpr const char* kBannerTitleId = "MOONVELLE_SAVE_TITLE";
constexpr const char* kBannerImagePath = "@app:textures/banner.tpl";
constexpr const char* kIconImagePath = "@app:textures/icon.tpl";

// Builds the banner; called once by the application at start-up.
void init();
void wiiInit();
void initBannerFile();

// Saves the request under `name` (checking the space first for a new game),
// then runs the error loop until no error is pending.
void SaveRequested(cFxString<char> name, sInternal& request, cFxMemoryHeap& heap);
void setIsNewGame(bool newGame);
void setCheckSpace(bool checkSpace);
void processLoadResult(eLoadResult result);
void processSaveResult(eSaveResult result);
void GetErrorStatus(bool& fatal, eNandError& error);
// The player held A on an acknowledgeable error.
void userAcknowledgedError();

// The game's error loop (Error::cErrorHandler::handleNandErrors); null runs
// none, leaving errors pending.
void setNandErrorLoop(void (*loop)());
// Runs the installed loop while an error is pending.
void runNandErrorLoop();

// checkSpace: first the space check, for a new game's files, else for none
// new (which still asks the flash for room to rewrite the files it holds).
eSaveResult attemptSave(cFxString<char> name, sInternal& request, cFxMemoryHeap& heap, bool checkSpace);
eSaveResult processUserResult(eUserResult result);
eLoadResult processLoadingUserResult(eUserResult result);
eLoadResult continueLoad();
eSaveResult continueSave();
eSaveResult continueAttemptSave(cFxMemoryHeap& heap);

// Reads a palette file whole (from the Undecided heap) and binds it; false,
// after a message naming the file, when it is missing or damaged.
bool TPLGetPalette(TPLPalette** palette, const char* path);
void TPLReleasePalette(TPLPalette** palette);

// Test support: every record back to its start-up state (banner included).
void testReset();

} // namespace LoadSave
