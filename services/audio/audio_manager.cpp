#include "services/audio/audio_manager.h"

namespace Audio
{

namespace
{
cAudioManager sManager;
bool sInited = false;
bool sPaused = false;
} // namespace

void cAudioManager::audioManager_init()
{
    sInited = true;
}

void cAudioManager::audioManager_deinit()
{
    sInited = false;
}

cAudioManager* cAudioManager::get()
{
    return sInited ? &sManager : nullptr;
}

bool cAudioManager::isInited()
{
    return sInited;
}

void cAudioManager::pauseAllAudio()
{
    sPaused = true;
}

void cAudioManager::unPauseAllAudio()
{
    sPaused = false;
}

void cAudioManager::stopAllAudio() {}

bool cAudioManager::testIsPaused()
{
    return sPaused;
}

} // namespace Audio
