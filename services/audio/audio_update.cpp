#include <atomic>

#include "services/audio/audio_manager.h"

namespace Audio
{

namespace
{
// Called from the worker and the main thread alike.
std::atomic<int> sUpdates{0};
std::atomic<Level::cNewLevel*> sLevel{nullptr};
} // namespace

void cAudioManager::update(float)
{
    sUpdates.fetch_add(1);
}

void cAudioManager::setCurrentLevel(Level::cNewLevel* level)
{
    sLevel.store(level);
}

void cAudioManager::setScript(Script::cScript*) {}

int cAudioManager::testUpdateCount()
{
    return sUpdates.load();
}

Level::cNewLevel* cAudioManager::testCurrentLevel()
{
    return sLevel.load();
}

} // namespace Audio
