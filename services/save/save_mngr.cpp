#include "services/save/save_mngr.h"

#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "game/heap_table.h"
#include "platform/os/os.h"
#include "services/named_heap.h"
#include "services/save/load_save.h"

namespace Session
{

namespace
{

cFxMemoryHeap& saveHeap()
{
    return Services::heapOrMain(Mem::save);
}

LoadSave::sInternal requestFor(const cFxString<char>& name, void* buffer, int size)
{
    LoadSave::sInternal request;
    request.mName = name;
    request.mBuffer = buffer;
    request.mSize = size;
    return request;
}

} // namespace

sSession& getSession()
{
    // Never destroyed: its strings live in the compacting heap.
    static sSession* session =
        new sSession{cFxString<char>("@app:savegame_moonvelle.dumaro"), cFxString<char>("moonv.bin")};
    return *session;
}

cSaveMngr::cSaveMngr()
{
    mBuffer = saveHeap().allocAligned(mBufferSize, mBufferAlignment);
    if (mBuffer == nullptr)
        cDebugStream::stopMsg("Session::cSaveMngr: the Save heap has no room for the %d-byte save buffer",
                              mBufferSize);
    // Zero without touching its pages: start-up does not use the buffer, and
    // the profile's load fills it.
    OSHostZeroPages(mBuffer, std::size_t(mBufferSize));
}

cSaveMngr::~cSaveMngr()
{
    saveHeap().freeAligned(mBuffer, mBufferSize);
    mBuffer = nullptr;
}

sProfileSave* cSaveMngr::getProfileSave(int index) const
{
    return index == 0 ? mProfiles[0] : nullptr;
}

void cSaveMngr::load()
{
    mSaveOrLoadInProgress.store(true);
    const sSession& session = getSession();
    LoadSave::sInternal request = requestFor(session.mDevelopmentPath, mBuffer, mBufferSize);
    const LoadSave::eUserResult result = LoadSave::internalLoadDo(session.mNandFileName, request, saveHeap());
    LoadSave::processLoadResult(LoadSave::processLoadingUserResult(result));
    LoadSave::runNandErrorLoop();
    mProfiles[0] = static_cast<sProfileSave*>(mBuffer);
    // A flash without room to rewrite the save says so now, before a round
    // whose result could not be kept.
    LoadSave::setCheckSpace(true);
    if (result == LoadSave::eUserResult_success && mProfiles[0]->isUsed())
        save();
    else
    {
        // Whatever a failed load left in the buffer goes, the last 16 bytes
        // included.
        std::memset(mBuffer, 0, std::size_t(mBufferSize));
        mProfiles[0]->init();
        save();
    }
    mSaveOrLoadInProgress.store(false);
}

void cSaveMngr::save()
{
    mSaveOrLoadInProgress.store(true);
    const sSession& session = getSession();
    LoadSave::sInternal request = requestFor(session.mNandFileName, mBuffer, mBufferSize);
    LoadSave::SaveRequested(session.mNandFileName, request, saveHeap());
    mSaveOrLoadInProgress.store(false);
}

void cSaveMngr::useProfileSaveSlot(int index, const cFxString<char>& name)
{
    setProfileIdx(index);
    sProfileSave* profile = getProfileSave();
    if (profile == nullptr || profile->isUsed())
        return;
    char text[sProfileSave::kPlayerNameSize + 8] = {};
    std::strncpy(text, name.length() ? name.getCStr() : "", sizeof text - 1);
    profile->setPlayerName(text);
    profile->setIsUsed();
    save();
}

} // namespace Session
