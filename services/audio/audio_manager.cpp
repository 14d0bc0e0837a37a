#include "services/audio/audio_manager.h"

namespace Audio
{

namespace
{
bool sPaused = false;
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

bool cAudioManager::testIsPaused()
{
    return sPaused;
}

} // namespace Audio
