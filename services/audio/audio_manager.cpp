#include "services/audio/audio_manager.h"

namespace Audio
{

namespace
{
bool sPaused = false;
int sStopAllCount = 0;
} // namespace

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
