#include "services/audio/audio_manager.h"

#include <mutex>

namespace Audio
{

namespace
{
bool sPaused = false;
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

void cAudioManager::audioManager_deinit()
{
    sPaused = false;
}

void cAudioManager::pauseAllAudio()
{
    sPaused = true;
}

void cAudioManager::unPauseAllAudio()
{
    sPaused = false;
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
    return sPaused;
}

} // namespace Audio
