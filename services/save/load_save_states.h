// Every load and save of a flash file runs through a small data-driven state
// machine: constant tables of states, walked by processStates. A function
// state calls one flash operation and picks the next state by its step code,
// a prompt state stops for the player's answer, an end state finishes with a
// result. The flash calls are synchronous and block the calling thread; one
// machine runs at a time and nothing is locked.
#pragma once

#include <cstdint>

#include "foundation/text/string.h"
#include "platform/nand/nand.h"
#include "services/save/save_file.h"

class cFxMemoryHeap;

namespace LoadSave
{

// What a load or save returns.
enum eUserResult
{
    eUserResult_success = 0,
    eUserResult_fileDoesNotExist = 1,
    eUserResult_continuedWithoutLoading = 2,
    eUserResult_corruptFileDeleted = 3,
    eUserResult_continuedWithoutSaving = 4,
    eUserResult_programmingError = 5,
    eUserResult_fatal = 6,
    eUserResult_promptNotEnoughSpace = 7,
    eUserResult_promptNotEnoughINodes = 8,
    eUserResult_promptCorruptOnLoad = 9,
    eUserResult_promptCorruptOnSave = 10,
    eUserResult_bufferRefused = 12,
};

// The player's answers to the prompts.
enum eUserResponse
{
    eUserResponse_continueWithoutSaving = 0,
    eUserResponse_returnToWiiMenu = 1,
    eUserResponse_deleteCorruptFileOnLoad = 4,
    eUserResponse_continueWithoutLoading = 5,
    eUserResponse_deleteCorruptFileOnSave = 6,
    eUserResponse_continueWithoutSavingCorrupt = 7,
    eUserResponse_endOfList = 8,
};

// Step codes.
enum : int
{
    kStepBusy = 0,
    kStepExists = 1,
    kStepBusy2 = 2,
    kStepNoFile = 3,
    kStepOther = 4,
    kStepTooManyOpen = 5,
    kStepNoSpace = 6,
    kStepNoINodes = 7,
    kStepAccess = 8,
    kStepBeyondBlocks = 9,
    kStepTooManyFiles = 10,
    kStepDamaged = 11,
    kStepSuccess = 12,
    kStepFlashDamaged = 13,
    kStepFatal = 14,
    kStepUnclassified = 15,
    kStepEndOfList = 16,
};

// One load or save in progress.
struct sLoadSaveContext
{
    sLoadSaveContext(bool load, const cFxString<char>& name, void* buffer, int size, int permissions,
                     int attributes, bool withHeader);

    // Writes the checksum into the outgoing buffer's first four bytes.
    void generateChecksum();
    // The header read holds the checksum of itself and the data read.
    bool validateChecksum() const;

    cFxString<char> mName;
    int mBlocksNeeded;
    int mFileEntriesNeeded = 1;
    void* mBuffer;
    int mSize;
    int mPermissions;
    int mAttributes;
    bool mWithHeader;
    cFxMemoryHeap* mHeaderHeap = nullptr;
    void* mHeaderBuffer = nullptr;
    int mHeaderSize = -1;
    CCRC32 mCrc;
    NANDFileInfo mFile;
    // Host: whether mFile is open, so that no end state leaves it open.
    bool mFileOpen = false;
};

using tStepFunction = int (*)(sLoadSaveContext&);

struct sState
{
    int mKind; // 0 function, 1 prompt, 2 end
    const char* mText;
};

struct sTransition
{
    int mOutcome; // a step code or a response
    const sState* mNext;
};

struct sState_function
{
    sState mBase;
    tStepFunction mStep;
    const sTransition* mTransitions; // ended by step code 16
};

struct sState_requestUserInput
{
    sState mBase;
    eUserResult mPrompt;
    const sTransition* mResponses; // ended by response 8
};

struct sState_end
{
    sState mBase;
    eUserResult mResult;
};

// A caller's request.
struct sInternal
{
    cFxString<char> mName;
    void* mBuffer = nullptr;
    int mSize = 0;
    sDiagnostic mDiagnostic;
};

// The engine: the running machine, its context and the write buffer.
struct sLoadSave
{
    const sState* mCurrent = nullptr;
    int mLastResult = 13;
    cFxMemoryHeap* mWriteHeap = nullptr;
    void* mWriteBuffer = nullptr;
    int mWriteSize = -1;
    sLoadSaveContext* mContext = nullptr;
};
extern sLoadSave gLoadSave;

eUserResult internalLoadDo(cFxString<char> name, sInternal& request, cFxMemoryHeap& heap);
eUserResult internalSaveDo(cFxString<char> name, sInternal& request, cFxMemoryHeap& heap, bool withHeader);
// Answers the prompt the machine stopped at. A response the prompt does not
// list, or no machine waiting, ends as a programming error.
eUserResult internalContinue(eUserResponse response);
eUserResult processStates();
const sState* processFunction(const sState_function* state);
eUserResult processEndState(const sState_end* state);

// The check of free space, also called directly by the front end.
int doSaveNandCheck(int blocks, int entries);
int processNandCheckAnswer(unsigned long answer);

const sState* getLoadBegin();
const sState* getSaveBegin();

} // namespace LoadSave
