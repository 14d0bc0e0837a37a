/*
 * Runs flash loads and saves as table-driven state machines. Each state is a function step, a
 * prompt for the player, or an end, and processStates walks them from gLoadSave.mCurrent until it
 * reaches a prompt or an end. A function state calls its step on the shared context, retries while
 * the step reports busy, and looks the returned code up in its transition list. A prompt returns
 * its user result and leaves mCurrent set, so internalContinue can resume with the player's
 * answer. An end state frees the context and any save buffer, so only one machine runs at a time.
 */
#include "services/save/load_save_states.h"

#include <cstring>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "services/save/big_endian.h"

namespace LoadSave
{

// mCurrent is non-null while a machine runs or waits at a prompt; mContext and the write buffer
// belong to that machine.
sLoadSave gLoadSave;

namespace
{

constexpr int kOpenMode = 3;

// Pairs a flash result with the step code that the transition lists use.
struct sCodeMap
{
    std::int32_t mResult;
    int mCode;
};

// The step code of a flash result; `other` for results not listed.
int mapResult(std::int32_t result, const sCodeMap* map, int count, int other)
{
    // Linear search in which the first matching entry wins.
    for (int i = 0; i < count; ++i)
        if (map[i].mResult == result)
            return map[i].mCode;
    return other;
}

template <int N> int mapResult(std::int32_t result, const sCodeMap (&map)[N])
{
    // The count is taken from the array's size, and results not listed become kStepOther.
    return mapResult(result, map, N, kStepOther);
}

// One table per flash call. For example, kOpenCodes maps 0 to 12 (kLoadBegin then goes on to read
// the header) and -12 to 3 (kLoadBegin then goes to load_FileDoesNotExist).
constexpr sCodeMap kOpenCodes[] = {{0, 12},   {-1, 8},    {-2, 0},    {-3, 2},
                                   {-10, 5},  {-12, 3},   {-64, 15},  {-128, 14}};
// Read results; kWriteCodes below is the same plus -9.
constexpr sCodeMap kTransferCodes[] = {{-1, 8},  {-2, 0},  {-3, 2},   {-4, 13},   {-5, 11},
                                       {-15, 11}, {-8, 4}, {-64, 15}, {-128, 14}};
constexpr sCodeMap kWriteCodes[] = {{-1, 8},   {-2, 0}, {-3, 2}, {-4, 13},  {-5, 11},
                                    {-15, 11}, {-8, 4}, {-9, 9}, {-64, 15}, {-128, 14}};
constexpr sCodeMap kCloseCodes[] = {{0, 12}, {-1, 8}, {-2, 0}, {-3, 2}, {-4, 13}, {-64, 15}, {-128, 14}};
constexpr sCodeMap kDeleteCodes[] = {{0, 12},  {-1, 8},   {-2, 0},    {-3, 2},
                                     {-4, 13}, {-12, 3},  {-64, 15},  {-128, 14}};
constexpr sCodeMap kCreateCodes[] = {{0, 12}, {-1, 8},  {-2, 0},   {-3, 2},  {-4, 13},   {-6, 1},
                                     {-11, 10}, {-12, 3}, {-64, 15}, {-128, 14}};
constexpr sCodeMap kCheckCodes[] = {{-2, 0}, {-3, 2}, {-64, 15}, {-128, 14}};

// A damaged file that a load found: the flash error the player is shown
// next names neither the file nor the fault, so one line does, naming the
// file where the flash folder holds it (a name without a folder is in the
// title's home).
int refuseDamaged(const sLoadSaveContext& context, const char* why)
{
    char home[kNandMaxPath] = {};
    // A name starting with '/' is already a full path, so no home folder is put in front of it.
    if (context.mName.getCStr()[0] != '/')
        NANDGetHomeDir(home);
    // Prints the root directory, then the home folder and a slash, then the name. With home "H"
    // and name "save.dat" the file reads as root + "H/save.dat".
    FxReportError("Save file \"%s%s%s%s\" refused: %s", NANDGetRootDirectory(), home,
                  home[0] != '\0' ? "/" : "", context.mName.getCStr(), why);
    return kStepDamaged;
}

// A read: the full count is success (the data's also needs the checksum),
// any other count damage.
int readCode(const sLoadSaveContext& context, std::int32_t result, int size)
{
    // A non-negative result is a byte count. A short one, such as 300 of 512, is damage; negative
    // results are mapped.
    if (result >= 0)
        return result == size ? kStepSuccess : refuseDamaged(context, "it is cut short");
    return mapResult(result, kTransferCodes);
}

int openFile(sLoadSaveContext& context)
{
    if (context.mFileOpen)
    {
        // Only a save started again after a delete can get here; the file
        // record is reused, so the old one is closed first.
        NANDClose(&context.mFile);
        context.mFileOpen = false;
    }
    const std::int32_t result = NANDOpen(context.mName.getCStr(), &context.mFile, kOpenMode);
    // mFileOpen is set only on success, so closeFile, deleteFile and freeContext never close a
    // handle that was never opened.
    if (result == 0)
        context.mFileOpen = true;
    return mapResult(result, kOpenCodes);
}

int closeFile(sLoadSaveContext& context)
{
    const std::int32_t result = NANDClose(&context.mFile);
    if (result == 0)
        context.mFileOpen = false;
    return mapResult(result, kCloseCodes);
}

int deleteFile(sLoadSaveContext& context)
{
    // A save that met damage on writing still has the file open.
    if (context.mFileOpen)
    {
        NANDClose(&context.mFile);
        context.mFileOpen = false;
    }
    return mapResult(NANDDelete(context.mName.getCStr()), kDeleteCodes);
}

int doLoadNandOpenFile(sLoadSaveContext& context)
{
    return openFile(context);
}

int doLoadNandReadHeader(sLoadSaveContext& context)
{
    // The header goes into its own buffer first. The next state reads the data into the caller's
    // buffer, and validateChecksum compares the two.
    return readCode(context,
                    NANDRead(&context.mFile, context.mHeaderBuffer, std::uint32_t(context.mHeaderSize)),
                    context.mHeaderSize);
}

int doLoadNandReadData(sLoadSaveContext& context)
{
    const int code = readCode(
        context, NANDRead(&context.mFile, context.mBuffer, std::uint32_t(context.mSize)), context.mSize);
    // The checksum is tested only after a full read, so a short file is reported as cut short, not
    // as a checksum mismatch.
    if (code == kStepSuccess && !context.validateChecksum())
        return refuseDamaged(context, "its checksum does not match its contents");
    return code;
}

int doLoadNandClose(sLoadSaveContext& context)
{
    return closeFile(context);
}

int doLoadNandDelete(sLoadSaveContext& context)
{
    return deleteFile(context);
}

int doSaveNandGetStatus(sLoadSaveContext& context)
{
    NANDStatus status;
    // Status results use the delete table. An existing file maps 0 to 12 and goes straight to
    // opening; -12 maps to 3, which kSaveBegin sends to the space check and creation.
    return mapResult(NANDGetStatus(context.mName.getCStr(), &status), kDeleteCodes);
}

int doSaveNandCheckStep(sLoadSaveContext& context)
{
    // mBlocksNeeded comes from the buffer size in the constructor; the file-entry count is taken
    // as the context holds it.
    return doSaveNandCheck(context.mBlocksNeeded, context.mFileEntriesNeeded);
}

int doSaveNandCreateFile(sLoadSaveContext& context)
{
    // internalSaveDo passes permissions 0x30 and attributes 0; both are narrowed to a byte.
    return mapResult(NANDCreate(context.mName.getCStr(), std::uint8_t(context.mPermissions),
                                std::uint8_t(context.mAttributes)),
                     kCreateCodes);
}

int doSaveNandOpenFile(sLoadSaveContext& context)
{
    return openFile(context);
}

int doSaveNandWriteData(sLoadSaveContext& context)
{
    // The checksum is made just before each write, so a save restarted after a delete writes a
    // fresh one.
    if (context.mWithHeader)
        context.generateChecksum();
    const std::int32_t result = NANDWrite(&context.mFile, context.mBuffer, std::uint32_t(context.mSize));
    // A short write gives kStepOther rather than a damage code.
    if (result >= 0)
        return result == context.mSize ? kStepSuccess : kStepOther;
    return mapResult(result, kWriteCodes);
}

int doSaveNandClose(sLoadSaveContext& context)
{
    return closeFile(context);
}

int doSaveNandDelete(sLoadSaveContext& context)
{
    return deleteFile(context);
}

// --- The machines ---

extern const sState_function load_begin, load_readHeader, load_readData, load_end, load_closeCorruptFile,
    load_delete;
// The states are declared first because the transition tables below point at them before they are
// defined.
extern const sState_requestUserInput load_gameFileCorrupt;
extern const sState_end load_SuccessAndStartApp, load_FileDoesNotExist, load_startAppNoLoading,
    load_CannotLoadCorruptFileError, load_ProgrammingError, load_WiiFatalHardWareError;

extern const sState_function save_begin, save_check, save_createFile, save_openSaveFile, save_writeData,
    save_end, save_delete;
extern const sState_requestUserInput save_gameFileCorrupt, save_notEnoughMemory, save_notEnoughINodes;
extern const sState_end save_SuccessAndStartApp, save_StartAppNoSaves, save_ProgrammingError,
    save_WiiFatalHardWareError, save_ReturnToWiiMenu;

// Outcomes a list does not name go to the machine's programming-error end
// state, code 13 (the flash memory damaged) to its fatal one.
#define NEXT(state) (&(state).mBase)

// Each list ends at its terminating entry, which lookUp stops at and never returns.
constexpr sTransition kLoadBegin[] = {{12, NEXT(load_readHeader)}, {3, NEXT(load_FileDoesNotExist)}, {16, nullptr}};
constexpr sTransition kLoadReadHeader[] = {
    {12, NEXT(load_readData)}, {11, NEXT(load_closeCorruptFile)}, {16, nullptr}};
constexpr sTransition kLoadReadData[] = {{12, NEXT(load_end)}, {11, NEXT(load_closeCorruptFile)}, {16, nullptr}};
constexpr sTransition kLoadEnd[] = {{12, NEXT(load_SuccessAndStartApp)}, {16, nullptr}};
constexpr sTransition kLoadCloseCorrupt[] = {{12, NEXT(load_gameFileCorrupt)}, {16, nullptr}};
// The player's answer either deletes the damaged file or starts without loading.
constexpr sTransition kLoadCorruptPrompt[] = {
    {4, NEXT(load_delete)}, {5, NEXT(load_startAppNoLoading)}, {8, nullptr}};
// After the delete, success ends with corruptFileDeleted, while a file already gone ends as if it
// never existed.
constexpr sTransition kLoadDelete[] = {
    {12, NEXT(load_CannotLoadCorruptFileError)}, {3, NEXT(load_FileDoesNotExist)}, {16, nullptr}};

constexpr sTransition kSaveBegin[] = {{12, NEXT(save_openSaveFile)}, {3, NEXT(save_check)}, {16, nullptr}};
// A successful check leads to creating the file; a lack of space or of file entries leads to the
// matching prompt.
constexpr sTransition kSaveCheck[] = {{12, NEXT(save_createFile)},
                                      {6, NEXT(save_notEnoughMemory)},
                                      {7, NEXT(save_notEnoughINodes)},
                                      {16, nullptr}};
constexpr sTransition kSaveCreate[] = {{12, NEXT(save_openSaveFile)}, {16, nullptr}};
constexpr sTransition kSaveOpen[] = {{12, NEXT(save_writeData)}, {16, nullptr}};
constexpr sTransition kSaveWrite[] = {{12, NEXT(save_end)}, {11, NEXT(save_gameFileCorrupt)}, {16, nullptr}};
constexpr sTransition kSaveEnd[] = {{12, NEXT(save_SuccessAndStartApp)}, {16, nullptr}};
// After the delete the save restarts at save_begin, where the missing file leads on to the check
// and creation.
constexpr sTransition kSaveDelete[] = {{12, NEXT(save_begin)}, {16, nullptr}};
constexpr sTransition kSaveCorruptPrompt[] = {
    {6, NEXT(save_delete)}, {7, NEXT(save_StartAppNoSaves)}, {8, nullptr}};
// Both space prompts share this list; one answer ends as fatal through save_ReturnToWiiMenu.
constexpr sTransition kSaveSpacePrompt[] = {
    {1, NEXT(save_ReturnToWiiMenu)}, {0, NEXT(save_StartAppNoSaves)}, {8, nullptr}};

// The first field picks the kind that processStates switches on: 0 for a function, 1 for a prompt,
// 2 for an end. The text is printed by processFunction.
const sState_function load_begin{{0, "load_begin calls NAND_open"}, doLoadNandOpenFile, kLoadBegin};
const sState_function load_readHeader{{0, "load_readData calls NAND_Read"}, doLoadNandReadHeader, kLoadReadHeader};
const sState_function load_readData{{0, "load_readData calls NAND_Read"}, doLoadNandReadData, kLoadReadData};
const sState_function load_end{{0, "load_end calls NAND_close"}, doLoadNandClose, kLoadEnd};
const sState_function load_closeCorruptFile{
    {0, "load_closeCorruptFile calls NAND_close"}, doLoadNandClose, kLoadCloseCorrupt};
const sState_requestUserInput load_gameFileCorrupt{
    {1, "load_gameFileCorrupt is a user request"}, eUserResult_promptCorruptOnLoad, kLoadCorruptPrompt};
const sState_function load_delete{{0, "load_delete calls NAND_delete"}, doLoadNandDelete, kLoadDelete};
// The result of an end state is returned to the caller and kept in mLastResult.
const sState_end load_SuccessAndStartApp{{2, "scucess!"}, eUserResult_success};
const sState_end load_FileDoesNotExist{{2, "File did not exist"}, eUserResult_fileDoesNotExist};
const sState_end load_startAppNoLoading{{2, "continued without Loading"}, eUserResult_continuedWithoutLoading};
const sState_end load_CannotLoadCorruptFileError{
    {2, "Could not load the file is corrupted, and the file has been deleted"}, eUserResult_corruptFileDeleted};
const sState_end load_ProgrammingError{{2, "Programming Error please trace and fix me."},
                                       eUserResult_programmingError};
const sState_end load_WiiFatalHardWareError{
    {2, "Wii's system memory has been corrupted/damaged, unrecoverable error see hardware manual"},
    eUserResult_fatal};

const sState_function save_begin{{0, "save_begin calls NAND_GetStatus"}, doSaveNandGetStatus, kSaveBegin};
const sState_function save_check{{0, "save_check calls NAND_check"}, doSaveNandCheckStep, kSaveCheck};
const sState_function save_createFile{{0, "save_createFile calls NAND_create"}, doSaveNandCreateFile, kSaveCreate};
const sState_function save_openSaveFile{{0, "save_openSaveFile calls NAND_open"}, doSaveNandOpenFile, kSaveOpen};
const sState_function save_writeData{{0, "save_writeData calls NAND_Write"}, doSaveNandWriteData, kSaveWrite};
const sState_function save_end{{0, "save_end calls NAND_close"}, doSaveNandClose, kSaveEnd};
const sState_function save_delete{{0, "save_delete calls NAND_delete"}, doSaveNandDelete, kSaveDelete};
const sState_requestUserInput save_gameFileCorrupt{
    {1, "save_gameFileCorrupt is a user request"}, eUserResult_promptCorruptOnSave, kSaveCorruptPrompt};
const sState_requestUserInput save_notEnoughMemory{
    {1, "save_notEnoughMemory is a user request"}, eUserResult_promptNotEnoughSpace, kSaveSpacePrompt};
const sState_requestUserInput save_notEnoughINodes{
    {1, "save_notEnoughINodes is a user request"}, eUserResult_promptNotEnoughINodes, kSaveSpacePrompt};
const sState_end save_SuccessAndStartApp{{2, "success!"}, eUserResult_success};
const sState_end save_StartAppNoSaves{{2, "continued without save"}, eUserResult_continuedWithoutSaving};
const sState_end save_ProgrammingError{{2, "Programming Error"}, eUserResult_programmingError};
const sState_end save_WiiFatalHardWareError{
    {2, "Wii's system memory has been corrupt/damaged, unrecoverable error see hardware manual"}, eUserResult_fatal};
const sState_end save_ReturnToWiiMenu{
    {2, "Not enough memory user should have already been returned to the wii menu"}, eUserResult_fatal};

#undef NEXT

bool isLoadState(const sState* state)
{
    // Only function and prompt states are listed, because errorState and internalContinue receive
    // no other kind.
    for (const sState* s : {&load_begin.mBase, &load_readHeader.mBase, &load_readData.mBase, &load_end.mBase,
                            &load_closeCorruptFile.mBase, &load_delete.mBase, &load_gameFileCorrupt.mBase})
        if (s == state)
            return true;
    return false;
}

const sState* errorState(const sState* from, int outcome)
{
    const bool load = isLoadState(from);
    // Flash damage leads to the fatal end of the same machine; every other unlisted code leads to
    // its programming-error end.
    if (outcome == kStepFlashDamaged)
        return load ? &load_WiiFatalHardWareError.mBase : &save_WiiFatalHardWareError.mBase;
    return load ? &load_ProgrammingError.mBase : &save_ProgrammingError.mBase;
}

const sState* lookUp(const sState* from, const sTransition* list, int end, int outcome)
{
    // Stops at the terminating entry, so an outcome equal to the terminator's value is treated as
    // unlisted.
    for (const sTransition* t = list; t->mOutcome != end; ++t)
        if (t->mOutcome == outcome)
            return t->mNext;
    return errorState(from, outcome);
}

void freeContext()
{
    sLoadSaveContext* context = gLoadSave.mContext;
    // Cleared first, so the global never points at a context being torn down.
    gLoadSave.mContext = nullptr;
    if (context != nullptr)
    {
        if (context->mFileOpen)
            NANDClose(&context->mFile);
        // The header is freed from the heap it came from, the caller's heap in internalLoadDo.
        if (context->mHeaderBuffer != nullptr)
            context->mHeaderHeap->freeAligned(context->mHeaderBuffer, context->mHeaderSize);
        // The destructor is run by hand because the context was built with placement new in main
        // memory.
        context->~sLoadSaveContext();
        gHcMainMemory->freeAligned(context, sizeof(sLoadSaveContext));
    }
    // The save's write buffer belongs to gLoadSave, not the context, so it is freed even when no
    // context was made; a load has none.
    if (gLoadSave.mWriteBuffer != nullptr)
        gLoadSave.mWriteHeap->freeAligned(gLoadSave.mWriteBuffer, gLoadSave.mWriteSize);
    gLoadSave.mWriteBuffer = nullptr;
    gLoadSave.mWriteHeap = nullptr;
    // -1 marks that no write buffer is held.
    gLoadSave.mWriteSize = -1;
}

sLoadSaveContext* newContext(bool load, const cFxString<char>& name, void* buffer, int size, int permissions,
                             bool withHeader)
{
    void* memory = gHcMainMemory->allocAligned(sizeof(sLoadSaveContext), alignof(sLoadSaveContext));
    if (memory == nullptr)
        return nullptr;
    // Attributes are always 0 here.
    return new (memory) sLoadSaveContext(load, name, buffer, size, permissions, 0, withHeader);
}

// Status 2 null buffer, 3 not aligned to 32, 4 size 0 or not a multiple of
// 32; false for each.
bool validateClientData(sInternal& request)
{
    // Checks run in order and only the first failure is recorded. For example, an aligned buffer
    // of size 100 gets status 4, and size 96 passes.
    if (request.mBuffer == nullptr)
        request.mDiagnostic.mStatus = 2;
    else if ((reinterpret_cast<std::uintptr_t>(request.mBuffer) & 31u) != 0)
        request.mDiagnostic.mStatus = 3;
    else if (request.mSize <= 0 || (request.mSize & 31) != 0)
        request.mDiagnostic.mStatus = 4;
    else
        return true;
    return false;
}

// Nothing is freed or changed; the waiting machine stays as it was.
eUserResult refuseWhileBusy()
{
    // Another machine waits at a prompt: starting a second one would lose its
    // file, context and buffer.
    return eUserResult_programmingError;
}

} // namespace

sLoadSaveContext::sLoadSaveContext(bool load, const cFxString<char>& name, void* buffer, int size,
                                   int permissions, int attributes, bool withHeader)
    : mName(name), mBlocksNeeded((size - 1) / int(kNandBlockSize) + 1), mBuffer(buffer), mSize(size),
      mPermissions(permissions), mAttributes(attributes), mWithHeader(load || withHeader)
{
    mCrc.Initialize();
}

void sLoadSaveContext::generateChecksum()
{
    auto* bytes = static_cast<std::uint8_t*>(mBuffer);
    // fileChecksum gets the header and the data after it, and the result is stored big-endian in
    // the header's first four bytes.
    storeBig32(bytes, fileChecksum(mCrc, bytes, bytes + kHeaderSize, mSize - kHeaderSize));
}

bool sLoadSaveContext::validateChecksum() const
{
    if (mHeaderBuffer == nullptr)
        return false;
    const auto* header = static_cast<const std::uint8_t*>(mHeaderBuffer);
    // On load, mSize is the caller's data only, and the header was read into its own buffer. The
    // stored first word is compared with a checksum over both.
    return loadBig32(header) == fileChecksum(mCrc, header, static_cast<const std::uint8_t*>(mBuffer), mSize);
}

int processNandCheckAnswer(unsigned long answer)
{
    if (answer == 0)
        return kStepSuccess;
    // Home blocks are tested before home entries, so a report short of both gives kStepNoSpace.
    if (answer & kNandCheckHomeBlocks)
        return kStepNoSpace;
    if (answer & kNandCheckHomeInodes)
        return kStepNoINodes;
    // A shortage in the system area, not the title's, is fatal.
    if (answer & (kNandCheckSystemBlocks | kNandCheckSystemInodes))
        return kStepFatal;
    return kStepOther;
}

int doSaveNandCheck(int blocks, int entries)
{
    std::uint32_t answer = 0;
    const std::int32_t result = NANDCheck(std::uint32_t(blocks), std::uint32_t(entries), &answer);
    if (result == 0)
        return processNandCheckAnswer(answer);
    // Only a failed call is mapped; a successful one is judged by its answer bits.
    return mapResult(result, kCheckCodes);
}

const sState* getLoadBegin()
{
    return &load_begin.mBase;
}

const sState* getSaveBegin()
{
    return &save_begin.mBase;
}

const sState* processFunction(const sState_function* state)
{
    cDebugStream::outputDebug("LoadSave: %s", state->mBase.mText);
    // Starting at busy makes the loop run at least once. A step is tried at most six times while
    // it keeps reporting busy, then its last code is looked up like any other.
    int code = kStepBusy;
    for (int attempt = 0; attempt < 6 && (code == kStepBusy || code == kStepBusy2); ++attempt)
        code = state->mStep(*gLoadSave.mContext);
    return lookUp(&state->mBase, state->mTransitions, kStepEndOfList, code);
}

eUserResult processEndState(const sState_end* state)
{
    // mCurrent is cleared before freeing so that a new load or save can start at once.
    gLoadSave.mCurrent = nullptr;
    freeContext();
    gLoadSave.mLastResult = state->mResult;
    return state->mResult;
}

eUserResult processStates()
{
    while (const sState* state = gLoadSave.mCurrent)
    {
        switch (state->mKind)
        {
        case 0:
            gLoadSave.mCurrent = processFunction(reinterpret_cast<const sState_function*>(state));
            break;
        case 1:
            // A prompt returns without moving on, leaving mCurrent at the prompt for
            // internalContinue.
            return reinterpret_cast<const sState_requestUserInput*>(state)->mPrompt;
        default:
            return processEndState(reinterpret_cast<const sState_end*>(state));
        }
    }
    // Reached only when the loop starts with no current state.
    return eUserResult_programmingError;
}

eUserResult internalLoadDo(cFxString<char> name, sInternal& request, cFxMemoryHeap& heap)
{
    clearVersionAndTimeStampStruct(request.mDiagnostic);
    // The buffer is validated before the busy check, so a refused buffer leaves a waiting machine
    // untouched.
    if (!validateClientData(request))
        return eUserResult_bufferRefused;
    if (gLoadSave.mCurrent != nullptr)
        return refuseWhileBusy();
    // No buffer is copied for a load: the data is read straight into the caller's buffer.
    gLoadSave.mContext = newContext(true, name, request.mBuffer, request.mSize, 0, true);
    if (gLoadSave.mContext == nullptr)
        return eUserResult_programmingError;
    sLoadSaveContext& context = *gLoadSave.mContext;
    context.mHeaderHeap = &heap;
    // The header buffer is 32-aligned on the caller's heap; if that allocation fails, the context
    // is freed so that no machine is left half-built.
    context.mHeaderBuffer = heap.allocAligned(kHeaderSize, 32);
    if (context.mHeaderBuffer == nullptr)
    {
        freeContext();
        return eUserResult_programmingError;
    }
    context.mHeaderSize = kHeaderSize;
    gLoadSave.mCurrent = getLoadBegin();
    return processStates();
}

eUserResult internalSaveDo(cFxString<char> name, sInternal& request, cFxMemoryHeap& heap, bool withHeader)
{
    clearVersionAndTimeStampStruct(request.mDiagnostic);
    if (!validateClientData(request))
        return eUserResult_bufferRefused;
    if (gLoadSave.mCurrent != nullptr)
        return refuseWhileBusy();
    // With a header the file is larger than the data; for example, 4096 bytes of data are written
    // as 4096 plus kHeaderSize.
    const int size = request.mSize + (withHeader ? kHeaderSize : 0);
    auto* buffer = static_cast<std::uint8_t*>(heap.allocAligned(size, 32));
    if (buffer == nullptr)
        return eUserResult_programmingError;
    if (withHeader)
    {
        // The version and time stamp go into the diagnostic, then into the zeroed header ahead of
        // a copy of the caller's data. The checksum is added later, in the write step.
        getVersionAndTimeStamp(request.mDiagnostic);
        std::memset(buffer, 0, kHeaderSize);
        writeAlignedHeader(buffer, kHeaderSize, request.mDiagnostic);
        std::memcpy(buffer + kHeaderSize, request.mBuffer, std::size_t(request.mSize));
    }
    else
        std::memcpy(buffer, request.mBuffer, std::size_t(request.mSize));
    // Recorded before the context is made, so freeContext releases the buffer if making the
    // context fails.
    gLoadSave.mWriteHeap = &heap;
    gLoadSave.mWriteBuffer = buffer;
    gLoadSave.mWriteSize = size;
    gLoadSave.mContext = newContext(false, name, buffer, size, 0x30, withHeader);
    if (gLoadSave.mContext == nullptr)
    {
        freeContext();
        return eUserResult_programmingError;
    }
    gLoadSave.mCurrent = getSaveBegin();
    return processStates();
}

eUserResult internalContinue(eUserResponse response)
{
    const sState* state = gLoadSave.mCurrent;
    // Only a machine waiting at a prompt can be continued.
    if (state == nullptr || state->mKind != 1)
        return eUserResult_programmingError;
    const auto* prompt = reinterpret_cast<const sState_requestUserInput*>(state);
    // An answer that no list names leads to the machine's programming-error end.
    const sState* next = isLoadState(state) ? &load_ProgrammingError.mBase : &save_ProgrammingError.mBase;
    for (const sTransition* t = prompt->mResponses; t->mOutcome != eUserResponse_endOfList; ++t)
        if (t->mOutcome == response)
            next = t->mNext;
    gLoadSave.mCurrent = next;
    // Runs on from the chosen state until the next prompt or end.
    return processStates();
}

} // namespace LoadSave
