#include "services/audio/audio_manager.h"

#include <atomic>
#include <mutex>

namespace Audio
{

namespace
{
// Paused by the error screens from whichever thread shows them.
std::atomic<bool> sPaused{false};
std::atomic<int> sInitCount{0};
std::atomic<bool> sInited{false};
std::atomic<int> sFmodDiscError{0};
std::atomic<int> sPrintMemoryCount{0};
int sStopAllCount = 0;
std::mutex sPlayedMutex;
std::vector<cAudioManager::sPlayed3D> sPlayed;
} // namespace

void cAudioManager::event_play3D(cFxString<char> path, cFxString<char> name, float volume,
                                 const cFxVector4& position, const cFxVector4& velocity,
                                 const cFxVector4& orientation, float range1, float range2)
{
    const std::lock_guard<std::mutex> lock(sPlayedMutex);
    sPlayed.push_back({path.getCStr(), name.getCStr(), volume, position, velocity, orientation, range1, range2});
}

std::vector<cAudioManager::sPlayed3D> cAudioManager::testPlayed3D()
{
    const std::lock_guard<std::mutex> lock(sPlayedMutex);
    return sPlayed;
}

void cAudioManager::testClearPlayed3D()
{
    const std::lock_guard<std::mutex> lock(sPlayedMutex);
    sPlayed.clear();
}

void cAudioManager::audioManager_init()
{
    sInitCount.fetch_add(1);
    sInited.store(true);
}

void cAudioManager::audioManager_deinit()
{
    sPaused.store(false);
    sInited.store(false);
}

bool cAudioManager::isInited()
{
    return sInited.load();
}

int cAudioManager::getFmodDiscError()
{
    return sFmodDiscError.load();
}

void cAudioManager::debug_printMemory()
{
    sPrintMemoryCount.fetch_add(1);
}

int cAudioManager::testInitCount()
{
    return sInitCount.load();
}

void cAudioManager::testSetFmodDiscError(int status)
{
    sFmodDiscError.store(status);
}

int cAudioManager::testPrintMemoryCount()
{
    return sPrintMemoryCount.load();
}

void cAudioManager::pauseAllAudio()
{
    sPaused.store(true);
}

void cAudioManager::unPauseAllAudio()
{
    sPaused.store(false);
}

void cAudioManager::stopAllAudio()
{
    ++sStopAllCount;
}

int cAudioManager::testStopAllCount()
{
    return sStopAllCount;
}

bool cAudioManager::testIsPaused()
{
    return sPaused.load();
}

} // namespace Audio
